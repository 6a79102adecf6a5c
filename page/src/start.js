'use strict';
// The start of the page: boot once the document is ready. Loaded last.

import { boot, bootFailed } from './shell/boot.js';

function startPage() { boot().catch(bootFailed); }
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startPage);
else startPage();
