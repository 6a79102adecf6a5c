'use strict';
// Copying the device's records into the company its owner enters: create-only writes committed
// in batches, no sync cycle meanwhile, a progress line while it runs. A record the cloud holds
// already keeps its key when the device's copy is newer, so that an edit made after an
// interrupted copy still arrives; a refused record counts as failed and stays queued.

import { myRole } from '../core/member-roles.js';
import { recordProblem } from '../core/record-checks.js';
import { markDataset, settingsSent, takeInRecord } from '../core/records.js';
import { COLLECTIONS, S } from '../core/state.js';
import { persistQueue, saveNow } from '../core/store.js';
import { keepQueued, unqueue } from '../core/store-state.js';
import { fmtNum } from '../core/values.js';
import { readOrNull } from './companies.js';
import { localCopy } from './conflicts.js';
import { cloudWrite, commitWrites, readDocs, sendWrites } from './doc-batches.js';
import { companyId, docPath, settingsPath } from './endpoints.js';
import { markFailed, sameVersion } from './push.js';
import { setSyncing } from './sync.js';
import { loadSyncMeta, saveSyncMeta, setMeta, setSyncStateFields } from './sync-meta.js';
import { canRoleWrite } from './write-roles.js';

const MIGRATION_BATCH = 500;
const MIGRATION_LANES = 3;
const MIGRATION = { running: false, readFirst: false };

export function hasLocalRecords() {
  return COLLECTIONS.some((c) => (S.db[c] || []).length > 0) || S.db.settings.setupDone === true;
}

function migrationLine(done, total) {
  return 'نقل ' + fmtNum(done, 0) + ' من ' + fmtNum(total, 0);
}

function showMigrationLine(done, total) {
  let el = document.getElementById('migration-line');
  if (!el) {
    el = document.createElement('div');
    el.id = 'migration-line';
    el.className = 'box info migration-line';
    el.setAttribute('role', 'status');
    document.body.appendChild(el);
  }
  el.textContent = migrationLine(done, total);
}

function hideMigrationLine() {
  const el = document.getElementById('migration-line');
  if (el) el.remove();
}

// The records to copy, as { coll, rec } in dataset order; the counts of the ones not sent.
function migrationItems(counts) {
  const items = [];
  for (const coll of COLLECTIONS) {
    for (const rec of S.db[coll] || []) {
      if (!rec || rec.id === undefined) continue;
      if (!canRoleWrite(coll, rec)) { counts.skipped++; continue; }
      const problem = recordProblem(coll, rec);
      if (problem) { counts.failed++; markFailed(coll + '/' + rec.id, rec.rev, problem); continue; }
      items.push({ coll, rec, path: docPath(coll, rec.id), key: coll + '/' + rec.id });
    }
  }
  return items;
}

// Commits the writes together; a commit refused for one of them is split in halves until each
// refused write answers for itself. Answers one outcome per write (see `commitWrites`).
async function commitSplit(writes) {
  const together = await commitWrites(writes);
  if (together) return together;
  const mid = writes.length >> 1;
  return (await commitSplit(writes.slice(0, mid))).concat(await commitSplit(writes.slice(mid)));
}

// Fields that say when and by whom a record was made: the cloud keeps them as first written.
const CREATION_FIELDS = ['createdAt', 'createdBy', 'createdByUid'];

// The device's copy of a record the cloud holds already takes the cloud's creation fields, so
// that sending it over the cloud's version changes the record, not its history (the device's
// own owner profile, seeded at its first start, meets the company's this way).
function takeCreation(it, cloud) {
  const differs = CREATION_FIELDS.filter((f) => f in cloud && cloud[f] !== it.rec[f]);
  if (!differs.length) return;
  const next = { ...it.rec };
  for (const f of differs) next[f] = cloud[f];
  takeInRecord(it.coll, next, it.rec);
}

// A record the cloud holds already: the same version is confirmed; a newer copy on the device
// stays queued and is sent over the cloud's version; an older or other one is left to the pull.
function settleExisting(it, cloud, counts) {
  if (!cloud) { counts.failed++; return; }
  counts.skipped++;
  const cloudRev = Number(cloud.rev) || 0;
  if (sameVersion(cloud, it.sent)) {
    setMeta(it.path, cloud.__updateTime, it.sent.rev);
    if (sameVersion(it.rec, it.sent)) unqueue(it.key);
  } else if ((Number(it.rec.rev) || 0) > cloudRev) {
    takeCreation(it, cloud);
    setMeta(it.path, cloud.__updateTime, cloudRev);
    keepQueued(it.key);
  } else {
    unqueue(it.key);
  }
}

// One batch, written create only in one commit. When the cloud holds some of its documents
// already (a copy run again after an interruption) the commit is refused: the batch's documents
// are read, the ones held settled, the others written; the batches that follow are read first
// until one holds none. Each item keeps the version it sent.
async function migrateBatch(items, counts) {
  for (const it of items) it.sent = { rev: it.rec.rev, updatedAt: it.rec.updatedAt };
  const writes = (list) => list.map((it) => cloudWrite(it.path, it.rec, it.coll, null));
  let fresh = items;
  let answers = MIGRATION.readFirst ? null : await commitWrites(writes(items));
  if (!answers) {
    const cloud = await readDocs(items.map((it) => it.path));
    fresh = [];
    for (const it of items) {
      const doc = cloud.get(it.path);
      if (doc) settleExisting(it, doc, counts); else fresh.push(it);
    }
    MIGRATION.readFirst = fresh.length < items.length;
    answers = fresh.length ? await commitSplit(writes(fresh)) : [];
  }
  const raced = [];
  answers.forEach((a, i) => {
    const it = fresh[i];
    if (a.outcome === 'ok') {
      counts.copied++;
      setMeta(it.path, a.updateTime, it.sent.rev);
      if (sameVersion(it.rec, it.sent)) unqueue(it.key);
    } else if (a.outcome === 'stale') raced.push(it);
    else {
      // Refused: counted, and a record the cloud calls invalid keeps the reason, as a push does.
      counts.failed++;
      if (a.outcome === 'invalid') markFailed(it.key, it.sent.rev, a.message);
    }
  });
  if (raced.length) {
    const again = await readDocs(raced.map((it) => it.path));
    for (const it of raced) settleExisting(it, again.get(it.path) || null, counts);
  }
  persistQueue();
  await saveSyncMeta();
}

// The owner's settings: written when the cloud has none, else the cloud's are taken at the pull.
async function migrateSettings(counts) {
  if (myRole() !== 'owner') return;
  const cloud = await readOrNull(settingsPath(), 'settings');
  const st = S.db.settings;
  if (cloud) {
    counts.skipped++;
    settingsSent(st);
    return;
  }
  const sent = { rev: st.rev, updatedAt: st.updatedAt };
  const [answer] = await sendWrites([cloudWrite(settingsPath(), st, 'settings', null)]);
  if (answer.outcome !== 'ok') return;
  counts.copied++;
  setMeta(settingsPath(), answer.updateTime, sent.rev);
  setSyncStateFields({ base: localCopy(JSON.parse(JSON.stringify(st)), 'settings') });
  if (sameVersion(st, sent)) settingsSent(st);
}

export async function migrateLocalData() {
  const counts = { copied: 0, skipped: 0, failed: 0 };
  const id = companyId();
  if (!id) return { ...counts, ok: false, error: 'no company' };
  while (S.syncing) await new Promise((r) => setTimeout(r, 50));
  setSyncing(true);
  MIGRATION.running = true;
  MIGRATION.readFirst = false;
  try {
    await loadSyncMeta();
    const items = migrationItems(counts);
    showMigrationLine(0, items.length);
    let next = 0;
    let done = 0;
    let failure = null;
    // A few batches under way at once, each lane taking the next until none is left; a failed
    // request stops them all, and the copy raises once none is under way.
    const lane = async () => {
      while (next < items.length && !failure) {
        const part = items.slice(next, next + MIGRATION_BATCH);
        next += part.length;
        try { await migrateBatch(part, counts); } catch (e) { failure = failure || e; return; }
        done += part.length;
        showMigrationLine(done, items.length);
      }
    };
    await Promise.all(Array.from({ length: MIGRATION_LANES }, lane));
    if (failure) throw failure;
    await migrateSettings(counts);
    await saveSyncMeta();
  } finally {
    setSyncing(false);
    MIGRATION.running = false;
    hideMigrationLine();
  }
  markDataset({ migratedInto: id }, { migratedTo: id });
  await saveNow();
  persistQueue();
  return { ...counts, ok: counts.failed === 0 };
}
