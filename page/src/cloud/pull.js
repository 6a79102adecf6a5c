'use strict';
// Taking in what others wrote: the settings, then the documents written since this device's
// cursor (or, on a first entry, after a restore and once a day, a full listing), merged into the
// dataset by revision.

import { AUDIT_CAP } from '../core/audit.js';
import { isOwnerRole } from '../core/member-roles.js';
import {
  endTakeIn, recordIndex, replaceSettings, settingsSent, takeInRecord,
} from '../core/records.js';
import { COLLECTIONS, S } from '../core/state.js';
import { unqueue } from '../core/store-state.js';
import { nowISO } from '../core/values.js';
import {
  listConflict, localCopy, mergeSettings, settingsPending, takeCloudSettings,
} from './conflicts.js';
import { SYNCED_AT, runQuery } from './doc-batches.js';
import { decodeDoc, fsError } from './documents.js';
import { companyId, docPath, settingsPath, splitDocName } from './endpoints.js';
import { listOverReturns } from './over-returns.js';
import { fsFetch } from './session.js';
import { metaFor, setMeta, setSyncStateFields, syncState } from './sync-meta.js';
import { sameUndo } from './undo-match.js';

// Documents per request of a listing or a query of changes. Large pages: the request count,
// not the size of an answer, is what a long listing costs.
const PULL_PAGE = 5000;
// Writes are stamped with the time their request arrived, which can be a little earlier than the
// moment they become visible: each pull reads again this much before its cursor.
const CURSOR_OVERLAP_MS = 30000;
const FULL_PULL_EVERY_MS = 86400000;


async function fetchSettings() {
  const ans = await fsFetch(settingsPath());
  if (ans.status === 404 || ans.status === 403) return null;
  if (!ans.ok) throw new Error(fsError(ans));
  return decodeDoc(ans.body);
}

// A listed or queried document as a record with `__coll` and `__updateTime`, or null for one
// that is not a record of the dataset (the settings).
function docRecord(doc) {
  const where = splitDocName(doc.name);
  if (!where) return null;
  const rec = decodeDoc(doc);
  rec.id = where.id;
  rec.__coll = where.coll;
  return rec;
}

// Reads the whole data collection, in document-name order, page by page to its end; each page's
// records go to `take` when given. Answers every record when no `take` is given, and the
// service's time of the first reading as `readTime` of the list.
async function fetchAllDocs(take) {
  const all = [];
  let after = null;
  let firstRead = null;
  for (;;) {
    const q = { from: [{ collectionId: 'data' }], orderBy: [{ field: { fieldPath: '__name__' }, direction: 'ASCENDING' }], limit: PULL_PAGE };
    if (after) q.startAt = { values: [{ referenceValue: after }], before: false };
    const { docs, readTime } = await runQuery('companies/' + companyId(), q);
    if (!firstRead) firstRead = readTime;
    const recs = docs.map(docRecord).filter(Boolean);
    if (take) take(recs); else all.push(...recs);
    if (docs.length < PULL_PAGE) break;
    after = docs[docs.length - 1].name;
  }
  all.readTime = firstRead;
  return all;
}

function changesQuery(since, after) {
  const q = {
    from: [{ collectionId: 'data' }],
    where: { fieldFilter: { field: { fieldPath: SYNCED_AT }, op: 'GREATER_THAN', value: { timestampValue: since } } },
    orderBy: [{ field: { fieldPath: SYNCED_AT }, direction: 'ASCENDING' },
      { field: { fieldPath: '__name__' }, direction: 'ASCENDING' }],
    limit: PULL_PAGE,
  };
  if (after) q.startAt = { values: [{ timestampValue: after.at }, { referenceValue: after.name }], before: false };
  return q;
}

// Reads the documents stamped after `since`, in stamp order, page by page; each page's records go
// to `take`. Answers the service's time of the first reading.
async function fetchChanges(since, take) {
  let after = null;
  let firstRead = null;
  for (;;) {
    const { docs, readTime } = await runQuery('companies/' + companyId(), changesQuery(since, after));
    if (!firstRead) firstRead = readTime;
    take(docs.map(docRecord).filter(Boolean));
    if (docs.length < PULL_PAGE) return firstRead;
    const last = docs[docs.length - 1];
    after = { at: last.fields[SYNCED_AT].timestampValue, name: last.name };
  }
}

function cursorFrom(readTime) {
  return new Date(Date.parse(readTime) - CURSOR_OVERLAP_MS).toISOString();
}

// A full listing is due on the first entry into a company, after a restore, and once a day.
function fullPullDue() {
  const st = syncState();
  return !st.cursor || Date.now() - (Number(st.fullAt) || 0) > FULL_PULL_EVERY_MS;
}

// The next pull lists everything again (after a restore).
export function requestFullPull() { setSyncStateFields({ cursor: null }); }

// Settings merge: a member that is not the owner always takes the cloud's (counters merged); the
// owner's device takes them unless its own are pending, and merges a cloud copy changed since.
function mergeCloudSettings(cloud) {
  const known = metaFor(settingsPath());
  if (known && known.updateTime === cloud.__updateTime) {
    if (!isOwnerRole() && settingsPending()) settingsSent(S.db.settings);
    return 0;
  }
  if (!isOwnerRole() || !known || !settingsPending()) { takeCloudSettings(cloud); return 1; }
  const { merged, clashes } = mergeSettings(S.db.settings, localCopy(cloud, 'settings'), syncState().base);
  if (clashes.length) {
    listConflict({ coll: 'settings', id: 'main', local: JSON.parse(JSON.stringify(S.db.settings)), remote: cloud });
    return 0;
  }
  replaceSettings(Object.assign(merged, {
    rev: Math.max(Number(S.db.settings.rev) || 0, Number(cloud.rev) || 0) + 1, updatedAt: nowISO(), dirty: true,
  }));
  setMeta(settingsPath(), cloud.__updateTime, Number(cloud.rev) || 0);
  setSyncStateFields({ base: localCopy(cloud, 'settings') });
  return 1;
}

// The audit rows of a page that may join the trail: at the cap, a row older than every row the
// trail keeps is not taken back.
function auditRowsToTake(rows, index) {
  const trail = S.db.audit;
  const fresh = rows.filter((r) => !index.find('audit', r.id));
  if (trail.length + fresh.length <= AUDIT_CAP) return rows;
  const times = trail.map((r) => String(r.ts || '')).concat(fresh.map((r) => String(r.ts || ''))).sort();
  const oldestKept = times[times.length - AUDIT_CAP];
  return rows.filter((r) => index.find('audit', r.id) || String(r.ts || '') >= oldestKept);
}

// Merges one cloud record; answers 1 when the dataset took it.
function mergeRecord(coll, cloud, index, touched) {
  const updateTime = cloud.__updateTime;
  const rec = localCopy(cloud, coll);
  const path = docPath(coll, rec.id);
  const local = index.find(coll, rec.id);
  const cloudRev = Number(rec.rev) || 0;
  if (!local) {
    index.append(coll, rec);
    setMeta(path, updateTime, cloudRev);
    touched.add(coll);
    return 1;
  }
  const differs = String(rec.updatedAt) !== String(local.updatedAt);
  if (!S.dirty.has(coll + '/' + rec.id)) {
    let took = 0;
    if (cloudRev >= (Number(local.rev) || 0) && differs) {
      takeInRecord(coll, rec, local);
      touched.add(coll);
      took = 1;
    }
    setMeta(path, updateTime, cloudRev);
    return took;
  }
  if (differs && sameUndo(coll, local, rec)) {
    takeInRecord(coll, rec, local);
    unqueue(coll + '/' + rec.id);
    setMeta(path, updateTime, cloudRev);
    touched.add(coll);
    return 1;
  }
  if (cloudRev > (Number(local.rev) || 0) && differs) {
    listConflict({ coll, id: rec.id, local: JSON.parse(JSON.stringify(local)), remote: cloud });
  }
  return 0;
}

// Merges a page of cloud records, collection by collection in dataset order.
function mergeRecords(recs, index, touched) {
  let applied = 0;
  for (const coll of COLLECTIONS) {
    let rows = recs.filter((r) => r.__coll === coll);
    if (!rows.length) continue;
    if (coll === 'audit') rows = auditRowsToTake(rows, index);
    for (const r of rows) applied += mergeRecord(coll, r, index, touched);
  }
  return applied;
}

// Takes in the cloud's changes over the sync metadata in memory (the cycle loads and saves it).
export async function pullAll() {
  const counts = { applied: 0, conflicts: 0 };
  const before = S.conflicts.length;
  const cloudSettings = await fetchSettings();
  if (cloudSettings) counts.applied += mergeCloudSettings(cloudSettings);
  const index = recordIndex();
  const touched = new Set();
  const take = (recs) => { counts.applied += mergeRecords(recs, index, touched); };
  let readTime;
  try {
    if (fullPullDue()) {
      readTime = (await fetchAllDocs(take)).readTime;
      setSyncStateFields({ fullAt: Date.now() });
    } else {
      readTime = await fetchChanges(syncState().cursor, take);
    }
  } finally {
    // What was taken before a failed page stays taken, and the figures follow it.
    endTakeIn(touched, counts.applied > 0);
  }
  if (readTime) setSyncStateFields({ cursor: cursorFrom(readTime) });
  listOverReturns();
  S.lastSyncAt = nowISO();
  counts.conflicts = S.conflicts.length - before;
  return counts;
}
