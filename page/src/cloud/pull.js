'use strict';
// Taking in what others wrote: the settings, then the documents written since this device's
// cursor (or, on a first entry, after a restore and once a day, a full listing), merged into the
// dataset by revision.

import { auditRowsToTake } from '../core/audit.js';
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
import { SYNCED_AT, readDocs, runQuery } from './doc-batches.js';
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
// moment they become visible (a write still under way when a pull reads is stamped before that
// reading). A write is taken to become visible within this time of its stamp.
const LATE_WRITE_MS = 30000;
// Most writes under way at a reading show within this time of their stamp.
const QUICK_LATE_MS = 3000;
const FULL_PULL_EVERY_MS = 86400000;
// Up to this many documents a pull does not hold are read by name (one request per hundred).
const FEW_UNHELD = 300;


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

// `from`: the position (stamp and name) to start at, or after when `after` is set.
function changesQuery(since, from, select) {
  const q = {
    from: [{ collectionId: 'data' }],
    where: { fieldFilter: { field: { fieldPath: SYNCED_AT }, op: 'GREATER_THAN', value: { timestampValue: since } } },
    orderBy: [{ field: { fieldPath: SYNCED_AT }, direction: 'ASCENDING' },
      { field: { fieldPath: '__name__' }, direction: 'ASCENDING' }],
    limit: PULL_PAGE,
  };
  if (from) q.startAt = { values: [{ timestampValue: from.at }, { referenceValue: from.name }], before: !from.after };
  if (select) q.select = { fields: [{ fieldPath: SYNCED_AT }] };
  return q;
}

// Reads the documents stamped after `since`, in stamp order, page by page from `from` (the
// first document) on; each page's records go to `take`. Answers the service's time of the first
// reading.
async function fetchChanges(since, take, from = null) {
  let at = from;
  let firstRead = null;
  for (;;) {
    const { docs, readTime } = await runQuery('companies/' + companyId(), changesQuery(since, at));
    if (!firstRead) firstRead = readTime;
    take(docs.map(docRecord).filter(Boolean));
    if (docs.length < PULL_PAGE) return firstRead;
    at = stampPosition(docs[docs.length - 1], true);
  }
}

function stampPosition(doc, after) { return { at: doc.fields[SYNCED_AT].timestampValue, name: doc.name, after }; }

// An update time as the service writes it, without trailing zeros of its fraction.
function updateTimeText(t) { return String(t || '').replace(/(\.\d*?)0+Z$/, '$1Z').replace(/\.Z$/, 'Z'); }

// Whether this device holds the version of the document named (its update time is the one the
// device last wrote or took). The settings are read on their own.
function held(doc) {
  const where = splitDocName(doc.name);
  if (!where) return true;
  const known = metaFor(docPath(where.coll, where.id));
  return !!known && updateTimeText(known.updateTime) === updateTimeText(doc.updateTime);
}

// The documents stamped after `since` that this device does not hold, by the stamp and the name
// of each (no fields are read): their names, and the position of the first. Answers the
// reading's time too.
async function unheldSince(since) {
  let at = null;
  let firstRead = null;
  const names = [];
  let from = null;
  for (;;) {
    const { docs, readTime } = await runQuery('companies/' + companyId(), changesQuery(since, at, true));
    if (!firstRead) firstRead = readTime;
    for (const d of docs) {
      if (held(d)) continue;
      if (!from) from = stampPosition(d, false);
      names.push(d.name);
    }
    if (docs.length < PULL_PAGE) return { names, from, readTime: firstRead };
    at = stampPosition(docs[docs.length - 1], true);
  }
}

// Reads the documents named, in one request per hundred; their records go to `take`.
async function fetchNamed(names, take) {
  const paths = names.map((n) => n.slice(n.indexOf('/documents/') + '/documents/'.length));
  const recs = [];
  for (const [path, doc] of await readDocs(paths)) {
    const where = doc && splitDocName(path);
    if (!where) continue;
    doc.id = where.id;
    doc.__coll = where.coll;
    recs.push(doc);
  }
  take(recs);
}

function stampBefore(readTime, ms) { return new Date(Date.parse(readTime) - ms).toISOString(); }

// A full listing is due on the first entry into a company, after a restore or a sign-out, and
// once a day.
function fullPullDue() {
  const st = syncState();
  return !st.cursor || Date.now() - (Number(st.fullAt) || 0) > FULL_PULL_EVERY_MS;
}

// The next pull lists everything again (after a restore).
export function requestFullPull() { setSyncStateFields({ cursor: null }); }

// What a pull after a listing asks for. The cursor is the time of the last reading, but a write
// under way at a reading is stamped before it and shows later. Most such writes show within
// moments: each pull reads in full what is stamped after a moment before its cursor
// (QUICK_LATE_MS), where what it already holds is only passed over. A write may show later still:
// every document stamped before `settled` has been read in its last version, and once
// LATE_WRITE_MS has passed since the last look (`checkAt`), the pull looks from there instead, by
// stamp and name only, and reads what it does not hold: by name when they are few, else in full
// from the first of them on. So a burst the device holds is never read in full again.
async function fetchSinceCursor(take) {
  const st = syncState();
  const settled = st.settled || st.cursor;
  if (Date.now() < (Number(st.checkAt) || 0) || settled >= st.cursor) {
    const quick = stampBefore(st.cursor, QUICK_LATE_MS);
    return { cursor: await fetchChanges(quick > settled ? quick : settled, take), settled };
  }
  const look = await unheldSince(settled);
  let readTime = look.readTime;
  if (look.names.length > FEW_UNHELD) readTime = await fetchChanges(settled, take, look.from);
  else if (look.names.length) await fetchNamed(look.names, take);
  const next = stampBefore(look.readTime, LATE_WRITE_MS);
  return { cursor: readTime, settled: next > settled ? next : settled, checkAt: Date.now() + LATE_WRITE_MS };
}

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
    if (coll === 'audit') rows = auditRowsToTake(rows, (r) => !!index.find('audit', r.id));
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
  let next = null;
  try {
    if (fullPullDue()) {
      const { readTime } = await fetchAllDocs(take);
      next = { cursor: readTime, settled: stampBefore(readTime, LATE_WRITE_MS), checkAt: Date.now() + LATE_WRITE_MS, fullAt: Date.now() };
    } else {
      next = await fetchSinceCursor(take);
    }
  } finally {
    // What was taken before a failed page stays taken, and the figures follow it.
    endTakeIn(touched, counts.applied > 0);
  }
  if (next && next.cursor) setSyncStateFields(next);
  listOverReturns();
  S.lastSyncAt = nowISO();
  counts.conflicts = S.conflicts.length - before;
  return counts;
}
