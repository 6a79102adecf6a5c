'use strict';
// Sending what changed on the device: the settings (from the owner's devices only) and every
// queued record, each written with the precondition of the version this device last saw, in
// batches; then each write's outcome settled. A record that cannot be sent now (the cloud calls
// it invalid, refuses it to this account, or the member's role may not send it) keeps its key
// and is listed with the reason (`unsentList`), until it can be sent.

import { ROLE_LABEL, isOwnerRole, myRole } from '../core/member-roles.js';
import { OWNER_ID } from '../core/profiles.js';
import { recordProblem } from '../core/record-checks.js';
import {
  endTakeIn, recordIndex, replaceSettings, settingsSent, takeInRecord,
} from '../core/records.js';
import { S } from '../core/state.js';
import { persistQueue } from '../core/store.js';
import { unqueue } from '../core/store-state.js';
import { nowISO } from '../core/values.js';
import { refreshMemberRole } from './companies.js';
import {
  hasConflict, listConflict, localCopy, mergeSettings, settingsPending, takeCloudSettings,
} from './conflicts.js';
import { cloudWrite, readDocs, sendWrites } from './doc-batches.js';
import { docPath, settingsPath } from './endpoints.js';
import {
  answered, dropMeta, markSent, metaFor, saveSyncMeta, setMeta, setSyncStateFields, syncState,
  unansweredFor,
} from './sync-meta.js';
import { sameUndo } from './undo-match.js';
import { canRoleWrite } from './write-roles.js';

// Records that could not be sent, by key: { rev, why, role, message }. `why` is `invalid` (the
// cloud refused the record itself; sent again once it changes, or by a cycle the person starts),
// `denied` (the cloud refused it to this account; sent again once the role or the record changes,
// or by a cycle the person starts) or `role` (the member's role may not send it; not sent until
// a role that may is signed in). Every one keeps its key.
export const PUSH_FAILED = new Map();

function splitKey(key) {
  const cut = key.indexOf('/');
  return { coll: key.slice(0, cut), id: key.slice(cut + 1) };
}

export function markFailed(key, rev, message) {
  PUSH_FAILED.set(key, { rev, why: 'invalid', role: myRole(), message });
  console.warn('sync: record refused', key, message);
}

const DENIED_MESSAGE = 'رفضت السحابة هذا التغيير لهذا الحساب';

function roleMessage() {
  const role = myRole();
  return 'دور هذا الحساب (' + (ROLE_LABEL[role] || role || '') + ') لا يسمح بإرسال هذا التغيير؛ يُرسل عند الدخول بحساب يسمح به';
}

function markHeld(key, rev, why) {
  PUSH_FAILED.set(key, { rev, why, role: myRole(), message: why === 'role' ? roleMessage() : DENIED_MESSAGE });
}

// What waits unsent with a reason, in queue order: { key, coll, id, why, message }.
export function unsentList() {
  const out = [];
  for (const [key, held] of PUSH_FAILED) {
    const waiting = key === 'settings/main' ? settingsPending() : S.dirty.has(key);
    if (waiting) out.push({ key, ...splitKey(key), why: held.why, message: held.message });
  }
  return out;
}

// Whether a held record is left out of this push: refused before in the same state.
function heldBack(held, rev, retryFailed) {
  if (!held || held.rev !== rev || retryFailed) return false;
  return held.why === 'invalid' || held.role === myRole();
}

// The settings are sent by the owner's devices only, when they changed or the cloud has not
// confirmed any version of them yet.
function settingsDue(retryFailed) {
  if (!isOwnerRole() || hasConflict('settings', 'main')) return false;
  if (!settingsPending() && metaFor(settingsPath())) return false;
  return !heldBack(PUSH_FAILED.get('settings/main'), S.db.settings.rev, retryFailed);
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

// The cloud holds a version this device sent before whose answer was lost: its own write, the
// base of the version it holds now, which is sent again over it.
function ownEarlierWrite(item, cloud) {
  return item.sentBefore.some((v) => sameVersion(cloud, v));
}

// Settles one record's answer; `cloud` is the document read back after a refused precondition.
// Answers ok, conflict, denied, failed, retry or resend.
function settleRecord(item, answer, cloud) {
  switch (answer.outcome) {
    case 'ok':
      setMeta(item.path, answer.updateTime, item.rev);
      PUSH_FAILED.delete(item.key);
      if (unchangedSince(item)) unqueue(item.key);
      return 'ok';
    case 'denied':
      answered(item.path);
      markHeld(item.key, item.rev, 'denied');
      return 'denied';
    case 'invalid':
      answered(item.path);
      markFailed(item.key, item.rev, answer.message);
      return 'failed';
    case 'stale':
      if (cloud === null) { dropMeta(item.path); return 'retry'; }
      if (sameVersion(cloud, item)) return settleRecord(item, { outcome: 'ok', updateTime: cloud.__updateTime });
      if (ownEarlierWrite(item, cloud)) {
        setMeta(item.path, cloud.__updateTime, Number(cloud.rev) || 0);
        return 'resend';
      }
      if (sameUndo(item.coll, item.current(), localCopy(cloud, item.coll))) return takeSameUndo(item, cloud);
      answered(item.path);
      listConflict({ coll: item.coll, id: item.id, local: item.current(), remote: { ...cloud, id: item.id } });
      return 'conflict';
  }
}

// Another device wrote the same undo first: its copy replaces the device's, which is no longer
// sent, and the figures count the undo once.
function takeSameUndo(item, cloud) {
  // A document read back carries its id in its path only.
  takeInRecord(item.coll, { ...localCopy(cloud, item.coll), id: item.id }, item.current());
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
      answered(item.path);
      markHeld(item.key, item.rev, 'denied');
      return 'denied';
    case 'invalid':
      answered(item.path);
      markFailed(item.key, item.rev, answer.message);
      return 'failed';
    case 'stale': {
      if (cloud === null) { dropMeta(item.path); return 'retry'; }
      if (sameVersion(cloud, item)) return settleSettings(item, { outcome: 'ok', updateTime: cloud.__updateTime });
      if (ownEarlierWrite(item, cloud)) {
        setMeta(item.path, cloud.__updateTime, Number(cloud.rev) || 0);
        setSyncStateFields({ base: localCopy(cloud, 'settings') });
        return 'resend';
      }
      // A device that never saw the cloud's settings takes them (counters merged).
      if (!item.write.currentDocument.updateTime) { takeCloudSettings(cloud); return 'taken'; }
      const { merged, clashes } = mergeSettings(st, localCopy(cloud, 'settings'), syncState().base);
      if (clashes.length) {
        answered(item.path);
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

// Each item's version is remembered as sent, with the versions sent before it whose answers
// were not heard, and the sync metadata stored before the commit goes: an answer lost to a
// reload or a kill is still settled against what was sent. Storing is local (no request); when
// it fails, this page's memory still holds them.
async function rememberSent(items) {
  for (const it of items) {
    it.sentBefore = unansweredFor(it.path);
    markSent(it.path, it.rev, it.updatedAt);
  }
  await saveSyncMeta().catch((e) => console.warn('sync: versions sent not stored', e));
}

// Sends the items and settles every answer, with the documents whose precondition failed read
// back in one go. Answers the outcome of each item, in order.
async function sendItems(items) {
  if (!items.length) return [];
  await rememberSent(items);
  const cloud = new Map();
  const answers = await sendWrites(items.map((it) => it.write), cloud);
  const unread = items.filter((it, i) => answers[i].outcome === 'stale' && !cloud.has(it.path));
  if (unread.length) for (const [path, doc] of await readDocs(unread.map((it) => it.path))) cloud.set(path, doc);
  return items.map((it, i) => it.settle(it, answers[i], cloud.get(it.path) ?? null));
}

// The device's own owner profile as it was seeded at its first start, never changed: nothing of
// the company's (each device seeds one; the company's comes in with the pull).
function untouchedOwnerSeed(coll, record) {
  return coll === 'appusers' && record.id === OWNER_ID && Number(record.rev) === 1;
}

// The queued records that may be sent now, as items. A key whose record is gone is dropped; one
// the member's role may not send stays queued and is listed.
function queuedItems(index, retryFailed) {
  const items = [];
  for (const key of Array.from(S.dirty)) {
    const { coll, id } = splitKey(key);
    if (hasConflict(coll, id)) continue;
    const record = index.find(coll, id);
    if (!record) { unqueue(key); PUSH_FAILED.delete(key); continue; }
    if (!canRoleWrite(coll, record)) {
      if (untouchedOwnerSeed(coll, record)) { unqueue(key); PUSH_FAILED.delete(key); } else markHeld(key, record.rev, 'role');
      continue;
    }
    const failed = PUSH_FAILED.get(key);
    if (failed && failed.why === 'role') PUSH_FAILED.delete(key);
    else if (heldBack(failed, record.rev, retryFailed)) continue;
    const problem = recordProblem(coll, record);
    if (problem) { markFailed(key, record.rev, problem); continue; }
    items.push(recordItem(coll, record, index));
  }
  return items;
}

// The role changed since the cloud refused these records: they are sent again.
function forgetDenied() {
  for (const [key, held] of PUSH_FAILED) if (held.why === 'denied') PUSH_FAILED.delete(key);
}

// Something waits for a role: the member's role is read again first, since the owner may have
// changed it since this device entered.
function waitsForRole() {
  for (const held of PUSH_FAILED.values()) if (held.why === 'role' || held.why === 'denied') return true;
  return false;
}

// Outcomes after which the item's newer version goes in a second commit of the same push.
const SEND_AGAIN = ['resend', 'merged'];

// Pushes the settings, then every queued record, over the sync metadata in memory (the cycle
// loads and saves it; what is about to be sent is stored before it goes); answers the number of
// documents written.
export async function pushAll(retryFailed = false) {
  if (waitsForRole() && await refreshMemberRole()) forgetDenied();
  const index = recordIndex();
  const items = settingsDue(retryFailed) ? settingsItems() : [];
  items.push(...queuedItems(index, retryFailed));
  const outcomes = await sendItems(items);
  let pushed = outcomes.filter((o) => o === 'ok').length;
  const again = [];
  items.forEach((it, i) => {
    if (!SEND_AGAIN.includes(outcomes[i])) return;
    if (it.coll === 'settings') { again.push(...settingsItems()); return; }
    const record = it.current();
    if (record) again.push(recordItem(it.coll, record, index));
  });
  if (again.length) pushed += (await sendItems(again)).filter((o) => o === 'ok').length;
  // A refusal may come from a role changed since this device entered: it is read again, so that
  // the list of what waits names the reason as it stands.
  if (outcomes.includes('denied')) await refreshMemberRole();
  persistQueue();
  return pushed;
}
