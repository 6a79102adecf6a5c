'use strict';
// Boot: the start-up order of the page and the screen shown when it fails.

import { ensureOwnerActor, resumeActor } from '../core/profiles.js';
import { DEVICE_KEY, EMULATOR_KEY, S } from '../core/state.js';
import { loadDB } from '../core/store.js';
import { esc, uid } from '../core/values.js';
import { invalidateLedger } from '../ledger/memo.js';
import { warmLedger } from '../ledger/warm-up.js';
import { setAccountState, setCompany, setPendingInvite } from '../cloud/account-state.js';
import { bootAuth, lookUpAccount } from '../cloud/boot-auth.js';
import { useEmulator } from '../cloud/endpoints.js';
import { enterCompany } from '../cloud/enter-company.js';
import { startSyncLoop } from '../cloud/sync-loop.js';
import { maybeFirstRun } from './first-run.js';
import { fitHomeGrid } from './home.js';
import { ROUTES_ORDER } from './navigation.js';
import { render } from './render.js';
import { routeFromHash, setRoute } from './router.js';
import { REFIT_DELAY, UPDATE_CHECK_DELAY, uiTry } from './screens.js';
import { checkForUpdate } from './update-notice.js';

let refitTimer = null;
let booted = false;

// The start-up, in its order: the dataset loaded and the device known, then the account signed
// in and its company entered, then what runs on its own (the sync loop, the first-run setup,
// the ledger's warm-up and the update check).
export async function boot() {
  if (booted) return;
  booted = true;
  useEmulatorWhenAsked();
  refitHomeOnResize();
  await loadDB();
  invalidateLedger();
  startSignedOut();
  rememberDevice();
  ensureOwnerActor();
  resumeActor();
  setRoute(startRoute());
  const entryFailed = await signInAndEnter();
  uiTry('sync loop', () => startSyncLoop());
  if (!entryFailed) maybeFirstRun();
  setTimeout(() => warmLedger(), 0);
  setTimeout(checkForUpdateQuietly, UPDATE_CHECK_DELAY);
  refitHomeWhenFontsLoad();
}

// The page talks to the local emulators when the device was told to (see README).
function useEmulatorWhenAsked() {
  try { if (localStorage.getItem(EMULATOR_KEY) === '1') useEmulator(); } catch (e) { /* no storage */ }
}

function refitHomeOnResize() {
  window.addEventListener('resize', () => {
    clearTimeout(refitTimer);
    refitTimer = setTimeout(() => { if (S.route === 'home') uiTry('home grid', () => fitHomeGrid()); }, REFIT_DELAY);
  });
}

function startSignedOut() {
  if (!S.ui) S.ui = {};
  setCompany(null, null);
  setPendingInvite(null);
  setAccountState('signedout');
}

// The device's id, kept in local storage from its first start.
function rememberDevice() {
  if (S.deviceId) return;
  let id = null;
  try { id = localStorage.getItem(DEVICE_KEY); } catch (e) { /* no storage */ }
  if (!id) id = uid('dev_');
  S.deviceId = id;
  try { localStorage.setItem(DEVICE_KEY, id); } catch (e) { /* no storage */ }
}

function startRoute() {
  const r = routeFromHash(location.hash || '#/home');
  return ROUTES_ORDER.includes(r) ? r : 'home';
}

// A remembered session is restored and its account looked up; a ready account enters its
// company. Draws the page in every case; true when entering the company failed.
async function signInAndEnter() {
  let restored = false;
  try { restored = !!(await bootAuth()); } catch (e) { console.warn('auth', e); }
  if (!restored) { render(); return false; }
  setAccountState('loading');
  render();
  let state = 'new';
  // Without network the account is taken as this device last saw it (never as one without a
  // company), or stays loading until the network returns.
  try { state = (await lookUpAccount()) || 'new'; } catch (e) { console.warn('bootstrap', e); }
  setAccountState(state);
  if (state !== 'ready') { render(); return false; }
  try { await enterCompany(); } catch (e) { console.warn('enter company', e); render(); return true; }
  return false;
}

function checkForUpdateQuietly() {
  try { Promise.resolve(checkForUpdate()).catch(() => {}); } catch (e) { /* silent */ }
}

// Fonts finish loading after the first drawing and change the height above the home grid.
function refitHomeWhenFontsLoad() {
  if (!document.fonts || !document.fonts.ready) return;
  document.fonts.ready.then(() => { if (S.route === 'home') uiTry('home grid', () => fitHomeGrid()); });
}

// Boot failed before anything could be drawn: say so inside the page instead of a blank window.
export function bootFailed(e) {
  console.error('boot', e);
  const root = document.getElementById('root');
  if (root && !root.innerHTML.trim()) {
    root.innerHTML = '<div class="content"><div class="box bad">تعذر تشغيل البرنامج: ' + esc(e && e.message) + '</div></div>';
  }
}
