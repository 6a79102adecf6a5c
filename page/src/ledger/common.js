'use strict';
// Pieces every part of the ledger uses: live records, the end of every ledger write, sums.
// Nothing financial is stored as a running total: every figure is worked out from the
// documents and memoised until the dataset changes.

import { localWriteDone } from '../core/changes.js';
import { byId } from '../core/collections.js';
import { settingsPendingNow } from '../core/records.js';
import { S } from '../core/state.js';
import { saveLocal } from '../core/store.js';
import { num } from '../core/values.js';
import { LEDGER, derivedChanged, docsChanged, docsStamp } from './memo.js';

export function ledgerError(message) { return new Error(message); }

// A document that exists and is not flagged deleted.
export function liveRecord(name, id) {
  if (id === undefined || id === null || id === '') return null;
  const r = byId(name, id);
  return r && r.deleted !== true ? r : null;
}

export function isApproved(r) { return !!r && r.deleted !== true && r.status === 'approved'; }

export function creatorFields() {
  const s = S.session;
  return { createdByUid: (s && s.uid) || null, createdByEmail: (s && s.email) || null };
}

// The end of every ledger write: the dataset is marked changed, the document figures are
// brought up to date (by `apply`, when they were current before the write), the dataset is saved
// locally and, when an account is signed in, a push is scheduled.
export function ledgerCommit(live, apply) {
  if (S.db && S.db.settings) settingsPendingNow();
  if (live && LEDGER.docs === live) {
    if (apply) apply(live);
    derivedChanged();
    LEDGER.docsStamp = docsStamp();
  } else {
    docsChanged();
  }
  saveLocal();
  localWriteDone();
}

export function sum(list, f) {
  let t = 0;
  for (const x of list || []) t += num(f ? f(x) : x);
  return t;
}

export function asText(v) { return typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v); }

// A second press of the same voucher or return within this time records nothing.
export const GUARD_MS = 4000;
