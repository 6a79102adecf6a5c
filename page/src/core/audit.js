'use strict';
// The audit trail: a row per change (who, what, which record), kept to its newest rows.

import { S } from './state.js';
import { queueKey } from './store-state.js';
import { nowISO, uid } from './values.js';

export const AUDIT_CAP = 2000;

function auditActor() {
  if (S.actorId) return S.actorId;
  if (S.session && S.session.email) return S.session.email;
  return 'system';
}

// Appends a row to the audit trail (which the dataset holds) and queues it; the caller saves.
export function addAuditRow(action, collection, refId, label, detail) {
  const at = nowISO();
  const row = { id: uid('a_'), ts: at, actor: auditActor(), action, coll: collection, refId,
    label: label || '', detail: detail === undefined ? null : detail, rev: 1, updatedAt: at };
  // The signed-in account that acted: the cloud takes a member's row only under that member's own.
  if (S.session && S.session.uid) row.actorUid = S.session.uid;
  S.db.audit.push(row);
  queueKey('audit', row.id);
  trimAudit();
  return row;
}

// Keeps the newest AUDIT_CAP rows; in a company, a row still waiting to be sent stays.
export function trimAudit() {
  const trail = S.db.audit;
  let over = trail.length - AUDIT_CAP;
  if (over <= 0) return;
  const waiting = S.company ? (r) => S.dirty.has('audit/' + r.id) : () => false;
  const kept = [];
  for (const r of trail) {
    if (over > 0 && !waiting(r)) over--; else kept.push(r);
  }
  trail.splice(0, trail.length, ...kept);
}
