'use strict';
// Records and their stamps (insert, update), the change notice and save of every write, document
// numbers (with the reserved number source) and the audit row of a write.

import { addAuditRow } from './audit.js';
import { localWriteDone, recordChanged } from './changes.js';
import { byId } from './collections.js';
import { highestSeq } from './seq-scan.js';
import { S } from './state.js';
import { saveLocal } from './store.js';
import { noteChange, queueKey } from './store-state.js';
import { nowISO } from './values.js';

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
  S.db.settings.dirty = true;
  noteChange('settings');
  saveLocal();
  localWriteDone();
}

export function insert(name, record) {
  if (!Array.isArray(S.db[name])) S.db[name] = [];
  stamp(record, true);
  S.db[name].push(record);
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

// Where reserved document numbers come from: `reserved(kind)` gives the next one or null.
const NUMBER_SOURCE = { reserved: null };
export function useReservedNumbers(take) { NUMBER_SOURCE.reserved = take; }

function takeSeq(kind, collection, field, prefix) {
  const st = S.db.settings;
  if (!st.counters || typeof st.counters !== 'object') st.counters = {};
  const cur = Number.isFinite(Number(st.counters[kind])) ? Number(st.counters[kind]) : 0;
  // In a company the device numbers from the blocks it reserved (the source the cloud unit
  // registers; none where the core runs alone); otherwise, and past its blocks, after the highest
  // number it knows.
  const reserved = NUMBER_SOURCE.reserved ? NUMBER_SOURCE.reserved(kind) : null;
  const next = reserved !== null ? reserved : Math.max(cur, highestSeq(collection, field, prefix)) + 1;
  st.counters[kind] = Math.max(cur, next);
  st.rev = (Number(st.rev) || 0) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  noteChange('settings');
  saveLocal();
  return next;
}

export function nextCode(kind, prefix) {
  const where = CODE_COLL[kind];
  const n = takeSeq(kind, where ? where.coll : null, where ? where.field : null, prefix);
  return prefix + String(n).padStart(4, '0');
}

export function nextInvoiceNo(type) {
  const kind = type === 'sale' ? 'sales' : 'purchase';
  const prefix = (type === 'sale' ? 'S-' : 'P-') + new Date().getFullYear() + '-';
  return prefix + String(takeSeq(kind, 'invoices', 'number', prefix)).padStart(5, '0');
}

export function audit(action, collection, refId, label, detail) {
  const row = addAuditRow(action, collection, refId, label, detail);
  saveLocal();
  return row;
}
