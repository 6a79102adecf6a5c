'use strict';
// The start of the page: boot once the document is ready. Loaded last.

function startPage() { boot().catch(bootFailed); }
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startPage);
else startPage();
