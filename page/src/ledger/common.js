'use strict';
// Pieces every part of the ledger uses: live records, the end of every ledger write, sums.
// Nothing financial is stored as a running total: every figure is worked out from the
// documents and memoised until the dataset changes.

function ledgerError(message) { return new Error(message); }

// A document that exists and is not flagged deleted.
function liveRecord(name, id) {
  if (id === undefined || id === null || id === '') return null;
  const r = byId(name, id);
  return r && !r.deleted ? r : null;
}

function isApproved(r) { return !!r && !r.deleted && r.status === 'approved'; }

function creatorFields() {
  const s = S.session;
  return { createdByUid: (s && s.uid) || null, createdByEmail: (s && s.email) || null };
}

// The end of every ledger write: the dataset is marked changed, the document figures are
// brought up to date (by `apply`, when they were current before the write), the dataset is saved
// locally and, when an account is signed in, a push is scheduled.
function ledgerCommit(live, apply) {
  if (S.db && S.db.settings) settingsPendingNow();
  if (live && LEDGER.docs === live) {
    if (apply) apply(live);
    derivedChanged();
    LEDGER.docsStamp = docsStamp();
  } else {
    docsChanged();
  }
  saveLocal();
  if (S.session && typeof schedulePush === 'function') schedulePush();
}

function sum(list, f) {
  let t = 0;
  for (const x of list || []) t += num(f ? f(x) : x);
  return t;
}

function asText(v) { return typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v); }
