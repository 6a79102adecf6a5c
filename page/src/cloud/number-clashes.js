'use strict';
// Numbers that two documents share: possible only when a device past its reserved numbers
// numbered offline. Found after each cycle, listed with both documents for the settings screen.

import { S } from '../core/state.js';

// The fields that carry a document number or a code, per collection.
const NUMBERED_FIELDS = [
  ['invoices', 'number'], ['vouchers', 'number'], ['returns', 'number'],
  ['customers', 'code'], ['suppliers', 'code'], ['products', 'code'], ['warehouses', 'code'],
];

const NUMBER_CLASHES = { list: [] };

// Every number held by more than one live document: { coll, field, value, docs }.
export function findNumberClashes() {
  const out = [];
  for (const [coll, field] of NUMBERED_FIELDS) {
    const seen = new Map();
    for (const r of S.db[coll] || []) {
      if (!r || r.deleted === true) continue;
      const v = r[field];
      if (v === undefined || v === null || v === '') continue;
      const key = String(v);
      const docs = seen.get(key);
      if (docs) docs.push(r); else seen.set(key, [r]);
    }
    for (const [value, docs] of seen) if (docs.length > 1) out.push({ coll, field, value, docs });
  }
  NUMBER_CLASHES.list = out;
  return out;
}

export function numberClashes() { return NUMBER_CLASHES.list; }
