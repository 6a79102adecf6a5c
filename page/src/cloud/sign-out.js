'use strict';
// Signing out: the session and the cloud state of this device end; the dataset, its queue and
// the company it belongs to stay, so nothing waiting to be sent is lost and nothing of it is
// sent into another company.

function signOut() {
  clearSession();
  S.conflicts = [];
  S.pendingInvite = null;
  S.accountState = 'signedout';
  LIFE.entered = null;
  ACCOUNT_SEEN.fromMemory = false;
  AUTH_MODE = 'signin'; // the sign-in view opens on signing in
  setSyncState('signedout');
  clearSyncMeta().catch((e) => console.warn('sync metadata', e));
  saveNow();
  render();
}

registerCalls({ signOut });
