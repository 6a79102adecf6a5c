'use strict';
// Reports, device users and audit, settings, backup and restore, export and printing; and the
// start of the page.

// ---------- start of the page (keep last in this unit) ----------
function startPage() { boot().catch(bootFailed); }
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startPage);
else startPage();
