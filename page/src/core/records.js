'use strict';
// Records and their stamps (insert, update), the change notice and save of every write, document
// numbers (with the reserved number source) and the audit row of a write.

import { addAuditRow, trimAudit } from './audit.js';
import { localWriteDone, recordChanged } from './changes.js';
import { byId } from './collections.js';
import { highestSeq, seqHeld } from './seq-scan.js';
import { S } from './state.js';
import { replaceDataset, saveLocal, saveNow } from './store.js';
import { noteChange, queueKey } from './store-state.js';
import { nowISO } from './values.js';

// The collection a write appends to, put in place when the dataset lacks it.
export function listFor(name) {
  if (!Array.isArray(S.db[name])) S.db[name] = [];
  return S.db[name];
}

export function stamp(record, isNew) {
  const at = nowISO();
  record.rev = (Number(record.rev) || 0) + 1;
  record.updatedAt = at;
  if (isNew) {
    record.createdAt = at;
    record.createdBy = S.actorId || null;
  }
  return record;
}

function recordLabel(r) { return (r && (r.code || r.name || r.number)) || ''; }

function markDirty(name, id) {
  recordChanged(name, id);
  queueKey(name, id);
  settingsPendingNow();
  saveLocal();
  localWriteDone();
}

// A whole dataset in place of the device's (a restore, its undoing, a company's fresh dataset):
// the queue given, every figure worked out again, everything written at the next save. The
// caller writes its own audit row.
export function putDataset(db, queue) {
  replaceDataset(db, queue);
  recordChanged();
}

// A record taken in from elsewhere (the merge of a pull): a record new to the device is
// appended (the store sees appended records by itself), a known one takes the fields given and
// is noted. No stamp, no queue entry, no audit row, no push: it is the cloud's version already.
export function takeInRecord(name, record, local) {
  if (!local) { listFor(name).push(record); return record; }
  // The record as its writer held it, whole: a field it no longer has (a `reversedBy` taken
  // away by cancelling a reversal) goes here too; a null one, which no document holds, stays.
  for (const k of Object.keys(local)) if (!(k in record) && local[k] !== null) delete local[k];
  Object.assign(local, record);
  noteChange(name, record.id);
  return local;
}

// Records of the dataset by id (the first copy of a repeated id, as `byId` finds it), built per
// collection on first use and kept up as records are appended; rebuilt when the collection
// changed length behind its back.
export function recordIndex() {
  const maps = new Map();
  const build = (coll) => {
    const list = S.db[coll] || [];
    const map = new Map();
    for (const r of list) if (r && r.id !== undefined && !map.has(r.id)) map.set(r.id, r);
    const entry = { map, len: list.length };
    maps.set(coll, entry);
    return entry;
  };
  return {
    find(coll, id) {
      let entry = maps.get(coll) || build(coll);
      let r = entry.map.get(id);
      if (!r && entry.len !== (S.db[coll] || []).length) { entry = build(coll); r = entry.map.get(id); }
      return r || null;
    },
    append(coll, record) {
      const entry = maps.get(coll) || build(coll);
      takeInRecord(coll, record, null);
      entry.map.set(record.id, record);
      entry.len = S.db[coll].length;
    },
  };
}

// The end of a take-in: the trail kept to its cap, the figures of the collections touched
// worked out again and, when anything was taken, the dataset written now.
export function endTakeIn(touched, took) {
  if (touched.has('audit')) trimAudit();
  for (const name of touched) recordChanged(name);
  if (took) saveNow();
}

// The settings record in place of the device's (the cloud's, or merged with it).
export function replaceSettings(next) {
  S.db.settings = next;
  noteChange('settings');
}

// The settings record waits to be sent (a record changed with it, or the settings themselves).
export function settingsPendingNow() {
  S.db.settings.dirty = true;
  noteChange('settings');
}

// A settings record no longer waits to be sent (the cloud holds it, or will not take it).
export function settingsSent(settings) {
  delete settings.dirty;
  noteChange('settings');
}

// Facts kept beside the collections on this device and never sent (`dataCompany`,
// `migratedInto`), with those the settings record carries (`migratedTo`); noted with the settings.
export function markDataset(marks, settingsMarks) {
  Object.assign(S.db, marks);
  if (settingsMarks) Object.assign(S.db.settings, settingsMarks);
  noteChange('settings');
}

export function insert(name, record) {
  stamp(record, true);
  listFor(name).push(record);
  markDirty(name, record.id);
  audit('create', name, record.id, recordLabel(record), null);
  return record;
}

export function update(name, id, patch) {
  const r = byId(name, id);
  if (!r) return null;
  Object.assign(r, patch);
  stamp(r, false);
  markDirty(name, id);
  audit('update', name, id, recordLabel(r), null);
  return r;
}

// Where each kind's numbers live, so that the scan can see them.
const CODE_COLL = {
  customer: { coll: 'customers', field: 'code' },
  supplier: { coll: 'suppliers', field: 'code' },
  product: { coll: 'products', field: 'code' },
  warehouse: { coll: 'warehouses', field: 'code' },
  receipt: { coll: 'vouchers', field: 'number' },
  payment: { coll: 'vouchers', field: 'number' },
  expense: { coll: 'vouchers', field: 'number' },
  income: { coll: 'vouchers', field: 'number' },
  returns: { coll: 'returns', field: 'number' },
};

// Where reserved document numbers come from: `reserved(kind)` gives the next one from the
// device's blocks, `{ mark, n }` past them (the n-th number the device gives under its own mark),
// or null where the core runs alone.
const NUMBER_SOURCE = { reserved: null };
export function useReservedNumbers(take) { NUMBER_SOURCE.reserved = take; }

// A source that keeps giving numbers the device holds is given up after this many.
const HELD_SKIPS_MAX = 100000;

function settingsNumbered(st) {
  st.rev = (Number(st.rev) || 0) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  noteChange('settings');
  saveLocal();
}

// The next number of a kind as { prefix, n }: the prefix given, or past the device's blocks that
// prefix with the device's mark ("S-2025-D7-"). A number a document of the collection already
// holds (one that came from another device, or one given before a kill whose block position
// was not stored) is never given again.
function takeSeq(kind, collection, field, prefix) {
  const st = S.db.settings;
  if (!st.counters || typeof st.counters !== 'object') st.counters = {};
  const cur = Number.isFinite(Number(st.counters[kind])) ? Number(st.counters[kind]) : 0;
  const take = NUMBER_SOURCE.reserved;
  for (let i = 0; take && i < HELD_SKIPS_MAX; i++) {
    const got = take(kind);
    if (got === null || got === undefined) break;
    if (typeof got === 'number') {
      if (seqHeld(collection, field, prefix, got)) continue;
      st.counters[kind] = Math.max(cur, got);
      settingsNumbered(st);
      return { prefix, n: got };
    }
    const marked = prefix + got.mark + '-';
    if (seqHeld(collection, field, marked, got.n)) continue;
    settingsNumbered(st);
    return { prefix: marked, n: got.n };
  }
  // Alone (or a source that gave up): after the highest number the device knows.
  const next = Math.max(cur, highestSeq(collection, field, prefix)) + 1;
  st.counters[kind] = next;
  settingsNumbered(st);
  return { prefix, n: next };
}

export function nextCode(kind, prefix) {
  const where = CODE_COLL[kind];
  const t = takeSeq(kind, where ? where.coll : null, where ? where.field : null, prefix);
  return t.prefix + String(t.n).padStart(4, '0');
}

export function nextInvoiceNo(type) {
  const kind = type === 'sale' ? 'sales' : 'purchase';
  const prefix = (type === 'sale' ? 'S-' : 'P-') + new Date().getFullYear() + '-';
  const t = takeSeq(kind, 'invoices', 'number', prefix);
  return t.prefix + String(t.n).padStart(5, '0');
}

export function audit(action, collection, refId, label, detail) {
  listFor('audit');
  const row = addAuditRow(action, collection, refId, label, detail);
  saveLocal();
  return row;
}
