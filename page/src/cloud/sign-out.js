'use strict';
// Signing out: the session and the cloud state of this device end; the dataset, its queue and
// the company it belongs to stay, so nothing waiting to be sent is lost and nothing of it is
// sent into another company. The sync metadata stays stored under its company, so that a queued
// edit sent after signing back in names the version it was made on.

import { registerCalls } from '../core/actions.js';
import { DRAWING } from '../core/drawing.js';
import { saveNow } from '../core/store.js';
import { setAccountState, setPendingInvite } from './account-state.js';
import { setConflicts } from './conflicts.js';
import { ACCOUNT_SEEN, LIFE } from './device-life.js';
import { companyId } from './endpoints.js';
import { clearSession } from './session.js';
import { setSyncState } from './sync.js';
import { closeSyncMeta } from './sync-meta.js';

// What a view of the account sets back on signing out, registered by the view.
const SIGN_OUT_RESETS = [];
export function onSignOut(fn) { SIGN_OUT_RESETS.push(fn); }

// Answers once the stored session is removed.
export function signOut() {
  const left = companyId();
  const removed = clearSession();
  setConflicts([]);
  setPendingInvite(null);
  setAccountState('signedout');
  LIFE.entered = null;
  ACCOUNT_SEEN.fromMemory = false;
  for (const reset of SIGN_OUT_RESETS) reset();
  setSyncState('signedout');
  closeSyncMeta(left);
  saveNow();
  DRAWING.render();
  return removed;
}

registerCalls({ signOut });
