'use strict';
// The background life of a signed-in device: a cycle every minute while the page is visible,
// one when the network returns and one when the window gains focus; number blocks refilled and
// shared numbers looked for around each.

import { S } from '../core/state.js';
import { confirmAccount } from './boot-auth.js';
import { LIFE, companyCycle } from './device-life.js';
import { companyId } from './endpoints.js';
import { setSyncState } from './sync.js';

const SYNC_LOOP_MS = 60000;

// Signed in, and the company entered (its dataset settled), so that cycles may run.
function inCompany() { return !!S.session && companyId() !== '' && LIFE.entered === companyId(); }

function minuteTick() {
  if (inCompany() && S.online && document.visibilityState !== 'hidden') companyCycle();
}

async function networkUp() {
  S.online = true;
  setSyncState(S.session ? 'idle' : 'signedout');
  if (!S.session) return;
  const before = LIFE.entered;
  await confirmAccount();
  if (inCompany() && LIFE.entered === before) companyCycle();
}

function networkDown() {
  S.online = false;
  setSyncState('offline');
}

function gainedFocus() {
  if (inCompany() && S.online && !S.syncing) companyCycle();
}

export function startSyncLoop() {
  if (LIFE.timer) clearInterval(LIFE.timer);
  LIFE.timer = setInterval(minuteTick, SYNC_LOOP_MS);
  if (LIFE.listening) return;
  LIFE.listening = true;
  window.addEventListener('online', networkUp);
  window.addEventListener('offline', networkDown);
  window.addEventListener('focus', gainedFocus);
}
