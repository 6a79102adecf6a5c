'use strict';
// Sending what changed on the device: the settings (from the owner's devices only) and every
// queued record, each written with the precondition of the version this device last saw, in
// batches; then each write's outcome settled.

import { isOwnerRole } from '../core/member-roles.js';
import { recordProblem } from '../core/record-checks.js';
import {
  endTakeIn, recordIndex, replaceSettings, settingsSent, takeInRecord,
} from '../core/records.js';
import { S } from '../core/state.js';
import { persistQueue } from '../core/store.js';
import { unqueue } from '../core/store-state.js';
import { nowISO } from '../core/values.js';
import {
  hasConflict, listConflict, localCopy, mergeSettings, settingsPending, takeCloudSettings,
} from './conflicts.js';
import { cloudWrite, readDocs, sendWrites } from './doc-batches.js';
import { docPath, settingsPath } from './endpoints.js';
import { dropMeta, metaFor, setMeta, setSyncStateFields, syncState } from './sync-meta.js';
import { sameUndo } from './undo-match.js';
import { canRoleWrite } from './write-roles.js';

// Records the cloud refused as invalid, by key: { rev, message }. They keep their key and are
// sent again once they change, or by a cycle the person starts.
export const PUSH_FAILED = new Map();

function splitKey(key) {
  const cut = key.indexOf('/');
  return { coll: key.slice(0, cut), id: key.slice(cut + 1) };
}

export function markFailed(key, rev, message) {
  PUSH_FAILED.set(key, { rev, message });
  console.warn('sync: record refused', key, message);
}

// The settings are sent by the owner's devices only, when they changed or the cloud has not
// confirmed any version of them yet.
function settingsDue(retryFailed) {
  if (!isOwnerRole() || hasConflict('settings', 'main')) return false;
  if (!settingsPending() && metaFor(settingsPath())) return false;
  const failed = PUSH_FAILED.get('settings/main');
  return !(failed && failed.rev === S.db.settings.rev && !retryFailed);
}

export function sameVersion(a, b) {
  return !!a && !!b && Number(a.rev) === Number(b.rev) && String(a.updatedAt) === String(b.updatedAt);
}

// A write of one record, with what is needed to settle its answer.
function recordItem(coll, record, index) {
  const path = docPath(coll, record.id);
  const known = metaFor(path);
  return {
    key: coll + '/' + record.id, coll, id: record.id, path, rev: record.rev, updatedAt: record.updatedAt,
    write: cloudWrite(path, record, coll, known && known.updateTime),
    current: () => index.find(coll, record.id),
    settle: settleRecord,
  };
}

function settingsItem() {
  const path = settingsPath();
  const known = metaFor(path);
  const sent = JSON.parse(JSON.stringify(S.db.settings));
  return {
    key: 'settings/main', coll: 'settings', id: 'main', path, rev: sent.rev, updatedAt: sent.updatedAt, sent,
    write: cloudWrite(path, S.db.settings, 'settings', known && known.updateTime),
    current: () => S.db.settings,
    settle: settleSettings,
  };
}

// The record is still the version that was sent (a change made meanwhile keeps it queued).
function unchangedSince(item) { return sameVersion(item.current(), item); }

// Settles one record's answer; `cloud` is the document read back after a refused precondition.
// Answers ok, conflict, denied, failed or retry.
function settleRecord(item, answer, cloud) {
  switch (answer.outcome) {
    case 'ok':
      setMeta(item.path, answer.updateTime, item.rev);
      PUSH_FAILED.delete(item.key);
      if (unchangedSince(item)) unqueue(item.key);
      return 'ok';
    case 'denied':
      unqueue(item.key);
      return 'denied';
    case 'invalid':
      markFailed(item.key, item.rev, answer.message);
      return 'failed';
    case 'stale':
      if (cloud === null) { dropMeta(item.path); return 'retry'; }
      if (sameVersion(cloud, item)) return settleRecord(item, { outcome: 'ok', updateTime: cloud.__updateTime });
      if (sameUndo(item.coll, item.current(), localCopy(cloud, item.coll))) return takeSameUndo(item, cloud);
      listConflict({ coll: item.coll, id: item.id, local: item.current(), remote: { ...cloud, id: item.id } });
      return 'conflict';
  }
}

// Another device wrote the same undo first: its copy replaces the device's, which is no longer
// sent, and the figures count the undo once.
function takeSameUndo(item, cloud) {
  takeInRecord(item.coll, localCopy(cloud, item.coll), item.current());
  setMeta(item.path, cloud.__updateTime, Number(cloud.rev) || 0);
  PUSH_FAILED.delete(item.key);
  unqueue(item.key);
  endTakeIn(new Set([item.coll]), false);
  return 'taken';
}

function settleSettings(item, answer, cloud) {
  const st = S.db.settings;
  switch (answer.outcome) {
    case 'ok':
      setMeta(item.path, answer.updateTime, item.rev);
      setSyncStateFields({ base: localCopy(item.sent, 'settings') });
      PUSH_FAILED.delete(item.key);
      if (unchangedSince(item)) settingsSent(st);
      return 'ok';
    case 'denied':
      settingsSent(st);
      return 'denied';
    case 'invalid':
      markFailed(item.key, item.rev, answer.message);
      return 'failed';
    case 'stale': {
      if (cloud === null) { dropMeta(item.path); return 'retry'; }
      if (sameVersion(cloud, item)) return settleSettings(item, { outcome: 'ok', updateTime: cloud.__updateTime });
      // A device that never saw the cloud's settings takes them (counters merged).
      if (!item.write.currentDocument.updateTime) { takeCloudSettings(cloud); return 'taken'; }
      const { merged, clashes } = mergeSettings(st, localCopy(cloud, 'settings'), syncState().base);
      if (clashes.length) {
        listConflict({ coll: 'settings', id: 'main', local: JSON.parse(JSON.stringify(st)), remote: cloud });
        return 'conflict';
      }
      replaceSettings(Object.assign(merged, {
        rev: Math.max(Number(st.rev) || 0, Number(cloud.rev) || 0) + 1, updatedAt: nowISO(), dirty: true,
      }));
      setMeta(item.path, cloud.__updateTime, Number(cloud.rev) || 0);
      setSyncStateFields({ base: localCopy(cloud, 'settings') });
      return 'merged';
    }
  }
}

// The settings as an item to send, unless the cloud would refuse them.
function settingsItems() {
  const problem = recordProblem('settings', S.db.settings);
  if (!problem) return [settingsItem()];
  markFailed('settings/main', S.db.settings.rev, problem);
  return [];
}

// Sends the items and settles every answer, with the documents whose precondition failed read
// back in one go. Answers the outcome of each item, in order.
async function sendItems(items) {
  if (!items.length) return [];
  const cloud = new Map();
  const answers = await sendWrites(items.map((it) => it.write), cloud);
  const unread = items.filter((it, i) => answers[i].outcome === 'stale' && !cloud.has(it.path));
  if (unread.length) for (const [path, doc] of await readDocs(unread.map((it) => it.path))) cloud.set(path, doc);
  return items.map((it, i) => it.settle(it, answers[i], cloud.get(it.path) ?? null));
}

// The queued records that may be sent now, as items; keys that will never be sent are dropped.
function queuedItems(index, retryFailed) {
  const items = [];
  for (const key of Array.from(S.dirty)) {
    const { coll, id } = splitKey(key);
    if (hasConflict(coll, id)) continue;
    const record = index.find(coll, id);
    if (!record || !canRoleWrite(coll, record)) { unqueue(key); continue; }
    const failed = PUSH_FAILED.get(key);
    if (failed && failed.rev === record.rev && !retryFailed) continue;
    const problem = recordProblem(coll, record);
    if (problem) { markFailed(key, record.rev, problem); continue; }
    items.push(recordItem(coll, record, index));
  }
  return items;
}

// Pushes the settings, then every queued record, over the sync metadata in memory (the cycle
// loads and saves it); answers the number of documents written.
export async function pushAll(retryFailed = false) {
  const index = recordIndex();
  const items = settingsDue(retryFailed) ? settingsItems() : [];
  items.push(...queuedItems(index, retryFailed));
  const outcomes = await sendItems(items);
  let pushed = outcomes.filter((o) => o === 'ok').length;
  if (outcomes[0] === 'merged') {
    const again = await sendItems(settingsItems());
    if (again[0] === 'ok') pushed++;
  }
  persistQueue();
  return pushed;
}
