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

// The trim and the pull's take-in agree on a row's age, its time: a row the trim let go is one a
// pull does not take back.
function auditTs(r) { return String(r.ts || ''); }

// Keeps the newest AUDIT_CAP rows by time, the first written first let go among rows of one
// moment (the others keep their order); in a company, a row still waiting to be sent stays.
export function trimAudit() {
  const trail = S.db.audit;
  const over = trail.length - AUDIT_CAP;
  if (over <= 0) return;
  const waiting = S.company ? (r) => S.dirty.has('audit/' + r.id) : () => false;
  const byAge = trail.filter((r) => !waiting(r)).sort((a, b) => (auditTs(a) < auditTs(b) ? -1 : auditTs(a) > auditTs(b) ? 1 : 0));
  const oldest = new Set(byAge.slice(0, over));
  trail.splice(0, trail.length, ...trail.filter((r) => !oldest.has(r)));
}

// The rows of a pull that may join the trail (`held` tells a row the trail has): at the cap, the
// new rows are taken only as far as they are among the newest AUDIT_CAP of the trail and the
// new rows together; of one moment at that edge, only as many as the rows of the trail leave
// room for. So a row the trim let go is not taken back.
export function auditRowsToTake(rows, held) {
  const trail = S.db.audit;
  const fresh = rows.filter((r) => !held(r));
  if (trail.length + fresh.length <= AUDIT_CAP) return rows;
  const times = trail.map(auditTs).concat(fresh.map(auditTs)).sort();
  const edge = times[times.length - AUDIT_CAP];
  let room = AUDIT_CAP - times.filter((t) => t > edge).length - trail.filter((r) => auditTs(r) === edge).length;
  return rows.filter((r) => {
    if (held(r) || auditTs(r) > edge) return true;
    if (auditTs(r) < edge || room <= 0) return false;
    room--;
    return true;
  });
}
