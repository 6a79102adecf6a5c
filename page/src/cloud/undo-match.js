'use strict';
// Whether the cloud's copy of a record is the same undo as the device's: two devices that
// cancelled, returned against or reversed the same document between syncs wrote records of the
// same id (ledger/undo-ids.js) and changed the undone document alike. The device then takes the
// cloud's copy without asking, and the undo counts once; any other difference stays a conflict.

import { isUndoId } from '../ledger/undo-ids.js';
import { SYNCED_AT } from './doc-batches.js';

// Fields that say when, by whom and under which number and words an undo was written, not
// what it undid: two devices' copies of the same undo differ in them.
const INCIDENTAL = ['rev', 'updatedAt', 'createdAt', 'createdBy', 'createdByUid', 'createdByEmail', 'number', 'date', 'note',
  'notes', 'reason', 'cancelReason', 'cancelledAt', 'reversedAt', '__updateTime', '__coll', SYNCED_AT];

// What an undone document shows of its undo, by collection: both copies must show it.
const UNDONE = {
  invoices: (r) => r.status === 'cancelled',
  vouchers: (r) => r.status === 'cancelled' || !!r.reversedBy,
  returns: (r) => !!r.reversedBy,
};

// A value as text with the keys of every map in order (the cloud hands maps back in its own).
function inOrder(v) {
  if (Array.isArray(v)) return '[' + v.map(inOrder).join(',') + ']';
  if (v && typeof v === 'object') return '{' + Object.keys(v).sort().map((k) => JSON.stringify(k) + ':' + inOrder(v[k])).join(',') + '}';
  return JSON.stringify(v === undefined ? null : v);
}

function meaning(record) {
  const out = {};
  for (const k of Object.keys(record)) {
    if (!INCIDENTAL.includes(k) && record[k] !== undefined && record[k] !== null) out[k] = record[k];
  }
  return inOrder(out);
}

// `cloud`: the cloud's copy as a local record (cloud/conflicts.js's localCopy).
export function sameUndo(coll, local, cloud) {
  if (!local || !cloud || local.deleted === true || cloud.deleted === true) return false;
  const undone = UNDONE[coll];
  const isUndo = isUndoId(local.id);
  if (!isUndo && !(undone && undone(local) && undone(cloud))) return false;
  return meaning({ ...cloud, id: local.id }) === meaning(local);
}
