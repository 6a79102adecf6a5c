'use strict';
// The journal: when the page is hidden or unloaded, the records not yet committed are written
// synchronously to local storage, and laid over the stored dataset at the next load. Local
// storage commits lazily, so a journal already laid over the store can come back after a kill:
// it carries the generation of the store it was written against, the store's generation is
// raised when a journal was laid over it, and a journal from an older generation is dropped.
// Within its generation a journal record wins only when it is newer than the stored one.

import { AUDIT_CAP } from './audit.js';
import {
  COLLECTIONS, JOURNAL_KEY, JOURNAL_UNREADABLE_KEY, S, filterQueue, lsGet, lsRemove, lsSet,
  mergeCounters,
} from './state.js';
import { coveredIds, positionOf, topFields } from './store-indexeddb.js';
import { keepAside } from './store-legacy.js';
import { storeLockHeld } from './store-lock.js';
import { STORE, hasUnsaved, noteChange, noteRewrite } from './store-state.js';
import { nowISO, num } from './values.js';

// The synchronous safety net for hidden and unload: the records changed since the last write
// and those of writes still in flight, which may not complete once the page is gone.
export function writeJournal() {
  if (STORE.mode !== 'idb' || !S.db || !storeLockHeld()) return;
  if (!hasUnsaved() && STORE.batches.size === 0) return;
  try {
    const wanted = new Map();
    const add = (cov) => {
      for (const [c, { ids }] of cov) {
        const set = wanted.get(c) || new Set();
        for (const id of ids) set.add(id);
        wanted.set(c, set);
      }
    };
    for (const b of STORE.batches) add(b);
    add(coveredIds(STORE.all, STORE.notes, STORE.rewrite));
    const recs = {};
    for (const [c, ids] of wanted) {
      for (const id of ids) {
        const p = positionOf(c, id);
        if (p >= 0) (recs[c] ||= []).push(S.db[c][p]);
      }
    }
    const journal = { at: nowISO(), gen: STORE.gen, settings: S.db.settings, top: topFields(S.db), recs, dirty: Array.from(S.dirty) };
    lsSet(JOURNAL_KEY, JSON.stringify(journal));
  } catch (e) { /* the store is full or refused: the IndexedDB write still runs */ }
}

export function clearJournal() {
  if (!hasUnsaved() && STORE.batches.size === 0) lsRemove(JOURNAL_KEY);
}

// A record is newer than another when its revision is higher, or equal with a later change.
function isNewer(r, than) {
  const a = num(r.rev), b = num(than.rev);
  if (a !== b) return a > b;
  return String(r.updatedAt || '') > String(than.updatedAt || '');
}

// The settings of a journal laid over the stored ones: the journal's fields when its settings
// are newer, the stored ones otherwise; counters always by their larger value.
function mergeJournalSettings(stored, journal) {
  const out = isNewer(journal, stored) ? Object.assign({}, stored, journal) : Object.assign({}, stored);
  out.counters = mergeCounters(stored.counters, journal.counters);
  return out;
}

// Lays a journal left by an earlier page over the dataset read from IndexedDB, noting what it
// changed for the next write. { applied } when it was laid, { stale } when it was dropped for
// its generation; an unreadable journal is kept aside.
export function applyJournal(db, dirty, gen) {
  const text = lsGet(JOURNAL_KEY);
  if (!text) return {};
  let j = null;
  try { j = JSON.parse(text); } catch (e) { /* kept aside below */ }
  if (!j || typeof j !== 'object' || Array.isArray(j)) {
    keepAside(text, JOURNAL_KEY, JOURNAL_UNREADABLE_KEY);
    return {};
  }
  if (num(j.gen) < gen) return { stale: true };
  if (j.settings && typeof j.settings === 'object' && !Array.isArray(j.settings)) {
    db.settings = mergeJournalSettings(db.settings, j.settings);
    noteChange('settings');
  }
  if (j.top && typeof j.top === 'object') {
    for (const [k, v] of Object.entries(j.top)) if (k !== 'settings' && !COLLECTIONS.includes(k)) db[k] = v;
  }
  const recs = j.recs && typeof j.recs === 'object' ? j.recs : {};
  for (const [name, list] of Object.entries(recs)) {
    if (!COLLECTIONS.includes(name) || !Array.isArray(db[name]) || !Array.isArray(list)) continue;
    const idx = new Map();
    db[name].forEach((r, i) => { if (r && !idx.has(r.id)) idx.set(r.id, i); });
    for (const r of list) {
      if (!r || typeof r !== 'object' || typeof r.id !== 'string') continue;
      const i = idx.get(r.id);
      if (i === undefined) {
        idx.set(r.id, db[name].length);
        db[name].push(r);
      } else if (isNewer(r, db[name][i])) {
        db[name][i] = r;
        noteChange(name, r.id);
      }
    }
  }
  if (Array.isArray(j.dirty)) for (const k of filterQueue(j.dirty)) dirty.add(k);
  // Audit rows of the journal that are older than stored ones go to their place in time; the
  // rows are then stored again in that order.
  if (recs.audit && db.audit.some((r, i) => i > 0 && String(r && r.ts) < String(db.audit[i - 1] && db.audit[i - 1].ts))) {
    db.audit.sort((a, b) => (String(a && a.ts) < String(b && b.ts) ? -1 : String(a && a.ts) > String(b && b.ts) ? 1 : 0));
    noteRewrite('audit');
  }
  if (db.audit.length > AUDIT_CAP) db.audit.splice(0, db.audit.length - AUDIT_CAP);
  return { applied: true };
}
