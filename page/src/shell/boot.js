'use strict';
// Boot: the start-up order of the page and the screen shown when it fails.

let refitTimer = null;
let booted = false;

async function boot() {
  if (booted) return;
  booted = true;
  try { if (localStorage.getItem(EMULATOR_KEY) === '1' && typeof useEmulator === 'function') useEmulator(); } catch (e) { /* no storage */ }
  window.addEventListener('resize', () => {
    clearTimeout(refitTimer);
    refitTimer = setTimeout(() => { if (S.route === 'home') uiTry('home grid', () => typeof fitHomeGrid === 'function' && fitHomeGrid()); }, REFIT_DELAY);
  });
  await loadDB();
  if (typeof invalidateLedger === 'function') invalidateLedger();
  if (!S.ui) S.ui = {};
  S.company = null; S.member = null; S.pendingInvite = null; S.accountState = 'signedout';
  if (!S.deviceId) {
    let id = null;
    try { id = localStorage.getItem(DEVICE_KEY); } catch (e) { /* no storage */ }
    if (!id) id = uid('dev_');
    S.deviceId = id;
    try { localStorage.setItem(DEVICE_KEY, id); } catch (e) { /* no storage */ }
  }
  ensureOwnerActor();
  resumeActor();
  const r = routeFromHash(location.hash || '#/home');
  S.route = ROUTES_ORDER.includes(r) ? r : 'home';

  let restored = false;
  let entryFailed = false;
  if (typeof bootAuth === 'function') {
    try { restored = !!(await bootAuth()); } catch (e) { console.warn('auth', e); }
  }
  if (restored) {
    S.accountState = 'loading';
    render();
    let state = 'new';
    // Without network the account is taken as this device last saw it (never as one without a
    // company), or stays loading until the network returns.
    try { state = (await lookUpAccount()) || 'new'; } catch (e) { console.warn('bootstrap', e); }
    S.accountState = state;
    if (state === 'ready' && typeof enterCompany === 'function') {
      try { await enterCompany(); } catch (e) { entryFailed = true; console.warn('enter company', e); render(); }
    } else render();
  } else render();

  if (typeof startSyncLoop === 'function') uiTry('sync loop', startSyncLoop);
  if (!entryFailed) maybeFirstRun();
  setTimeout(() => { if (typeof warmLedger === 'function') warmLedger(); }, 0);
  setTimeout(() => {
    if (typeof checkForUpdate !== 'function') return;
    try { Promise.resolve(checkForUpdate()).catch(() => {}); } catch (e) { /* silent */ }
  }, UPDATE_CHECK_DELAY);
  // Fonts finish loading after the first drawing and change the height above the home grid.
  if (document.fonts && document.fonts.ready) {
    document.fonts.ready.then(() => { if (S.route === 'home' && typeof fitHomeGrid === 'function') uiTry('home grid', fitHomeGrid); });
  }
  if (S.storeReady !== true) S.storeReady = true;
}

// Boot failed before anything could be drawn: say so inside the page instead of a blank window.
function bootFailed(e) {
  console.error('boot', e);
  const root = document.getElementById('root');
  if (root && !root.innerHTML.trim()) {
    root.innerHTML = '<div class="content"><div class="box bad">تعذر تشغيل البرنامج: ' + esc(e && e.message) + '</div></div>';
  }
}
