'use strict';
// Ids that stored data of any age may lack or repeat: one id stands for one record in the store
// (its chunk position, its journal entry, its cloud document), so a record without an id, or a
// later copy of a repeated one, is given a new id when the dataset is read, and the change is
// noted in the audit trail.

import { addAuditRow } from './audit.js';
import { COLLECTIONS } from './state.js';
import { noteRewrite, queueKey } from './store-state.js';
import { uid } from './values.js';

const ID_PREFIX = { customers: 'c_', suppliers: 's_', products: 'p_', warehouses: 'w_', invoices: 'inv_',
  vouchers: 'v_', stockmoves: 'm_', returns: 'ret_', appusers: 'u_', audit: 'a_', categories: 'cat_' };

function hasId(r) { return r.id !== undefined && r.id !== null && r.id !== ''; }

// A new id in the record's own kind: its old id's prefix, or the collection's.
function freshId(name, old) {
  const m = typeof old === 'string' ? /^[A-Za-z]+_/.exec(old) : null;
  return uid(m ? m[0] : (ID_PREFIX[name] || 'r_'));
}

// Gives every record of the dataset an id of its own; the first copy of a repeated id keeps it.
// Returns what was changed: [{ coll, from, to }].
export function repairIds(db) {
  const changed = [];
  for (const name of COLLECTIONS) {
    const list = db[name];
    const seen = new Set();
    for (const r of list) {
      if (!r || typeof r !== 'object') continue;
      if (hasId(r) && !seen.has(r.id)) { seen.add(r.id); continue; }
      let id = freshId(name, r.id);
      while (seen.has(id)) id = freshId(name, r.id);
      changed.push({ coll: name, from: hasId(r) ? r.id : null, to: id });
      r.id = id;
      seen.add(id);
    }
  }
  return changed;
}

// Queues the records that were given new ids and notes them in the audit trail, one row per
// collection (with the first hundred changes).
export function noteRepairs(changed) {
  const byColl = new Map();
  for (const c of changed) {
    (byColl.get(c.coll) || byColl.set(c.coll, []).get(c.coll)).push(c);
    queueKey(c.coll, c.to);
  }
  for (const [name, list] of byColl) {
    addAuditRow('repair_ids', name, null, String(list.length),
      { count: list.length, ids: list.slice(0, 100).map((c) => [c.from, c.to]) });
  }
  // The repaired audit rows are written again whole, in their order.
  if (byColl.has('audit')) noteRewrite('audit');
}
