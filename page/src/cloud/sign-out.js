'use strict';
// Signing out: the session and the cloud state of this device end; the dataset, its queue and
// the company it belongs to stay, so nothing waiting to be sent is lost and nothing of it is
// sent into another company.

function signOut() {
  clearSession();
  setConflicts([]);
  setPendingInvite(null);
  setAccountState('signedout');
  LIFE.entered = null;
  ACCOUNT_SEEN.fromMemory = false;
  resetAuthMode();
  setSyncState('signedout');
  clearSyncMeta().catch((e) => console.warn('sync metadata', e));
  saveNow();
  render();
}
