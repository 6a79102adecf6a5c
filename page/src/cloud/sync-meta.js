'use strict';
// What this device knows of the company's cloud documents: per document path the update time
// and revision it last wrote or took (the precondition of its next write) and the versions it
// sent since whose answers it has not heard, and per company the pull cursor, the time of the
// last full listing and the settings as last agreed with the cloud. Held in memory; kept in an
// IndexedDB database of its own, written before a push sends, once the push and the pull are
// done and when the page is hidden, only what changed.

import { SYNC_KEY, lsGet, lsRemove } from '../core/state.js';
import { flushLocal } from '../core/store.js';
import { idbOpen, idbRequest } from '../core/store-indexeddb.js';
import { nowISO } from '../core/values.js';
import { companyId } from './endpoints.js';

const SYNC_IDB_NAME = 'zelta-sync';
const SYNC_IDB_VERSION = 1;
const SYNC_SAVE_FAILED = 'تعذر حفظ بيانات المزامنة على الجهاز';

const SYNC_META = {
  company: null,        // the company whose entries are in memory
  map: new Map(),       // path -> { updateTime, rev, at, unanswered: [{ rev, updatedAt }] }
  changed: new Set(),   // paths written since the last save
  state: null,          // { cursor, fullAt, base } of the company
  stateChanged: false,
  idb: null,            // the open database, null where IndexedDB is not offered
  opening: null,
};

function metaPrefix(company) { return 'companies/' + company + '/'; }

function openSyncIDB() {
  if (SYNC_META.opening) return SYNC_META.opening;
  const opened = typeof indexedDB === 'undefined' ? Promise.resolve(null) : idbOpen(SYNC_IDB_NAME, SYNC_IDB_VERSION, (db) => {
    if (!db.objectStoreNames.contains('docs')) db.createObjectStore('docs');
    if (!db.objectStoreNames.contains('state')) db.createObjectStore('state');
  });
  SYNC_META.opening = opened.then((db) => {
    if (db) db.onversionchange = () => db.close();
    SYNC_META.idb = db;
    return db;
  }, (err) => { SYNC_META.opening = null; throw err; });
  return SYNC_META.opening;
}

// Entries of an older build kept whole in local storage, for the paths of this company.
function legacyMetaEntries(prefix) {
  let old;
  try { old = JSON.parse(lsGet(SYNC_KEY) || 'null'); } catch (e) { return []; }
  if (!old || typeof old !== 'object') return [];
  return Object.keys(old).filter((p) => p.startsWith(prefix) && old[p] && typeof old[p] === 'object')
    .map((p) => [p, { updateTime: old[p].updateTime, rev: old[p].rev, at: old[p].at }]);
}

// Brings the current company's entries into memory (once per company).
export async function loadSyncMeta() {
  const company = companyId();
  if (SYNC_META.company === company) return SYNC_META.map;
  if (SYNC_META.company !== null) await saveSyncMeta().catch(() => {});
  const prefix = metaPrefix(company);
  const map = new Map();
  let state = null;
  const db = await openSyncIDB().catch((e) => { console.warn('sync store unavailable', e); return null; });
  if (db) {
    const tx = db.transaction(['docs', 'state'], 'readonly');
    const range = IDBKeyRange.bound(prefix, prefix + '\uffff');
    const [keys, values, st] = await Promise.all([
      idbRequest(tx.objectStore('docs').getAllKeys(range)), idbRequest(tx.objectStore('docs').getAll(range)),
      idbRequest(tx.objectStore('state').get(company))]);
    for (let i = 0; i < keys.length; i++) map.set(keys[i], values[i]);
    state = st || null;
  }
  SYNC_META.company = company;
  SYNC_META.map = map;
  SYNC_META.changed = new Set();
  SYNC_META.state = state || { cursor: null, fullAt: 0, base: null };
  SYNC_META.stateChanged = false;
  if (!map.size) {
    for (const [p, e] of legacyMetaEntries(prefix)) { map.set(p, e); SYNC_META.changed.add(p); }
  }
  return map;
}

// The entry of what the device knows of the path's cloud copy; null for none (an entry holding
// only versions sent unanswered knows nothing of the cloud).
export function metaFor(path) {
  const e = SYNC_META.map.get(path);
  return e && 'updateTime' in e ? e : null;
}

// Writing what the device learnt of the cloud copy ends what it remembered as unanswered.
export function setMeta(path, updateTime, rev) {
  SYNC_META.map.set(path, { updateTime, rev, at: nowISO() });
  SYNC_META.changed.add(path);
}

// The versions of the path's document sent since the last answer heard, oldest first: any of
// them may be what the cloud holds.
export function unansweredFor(path) {
  const e = SYNC_META.map.get(path);
  return (e && e.unanswered) || [];
}

const UNANSWERED_KEPT = 3;

// A version about to be sent is remembered until its answer is heard (`answered`, or an entry
// written by `setMeta`); the last few are kept.
export function markSent(path, rev, updatedAt) {
  const e = SYNC_META.map.get(path) || {};
  const same = (v) => Number(v.rev) === Number(rev) && String(v.updatedAt) === String(updatedAt);
  const earlier = unansweredFor(path).filter((v) => !same(v));
  const unanswered = earlier.concat([{ rev, updatedAt }]).slice(-UNANSWERED_KEPT);
  SYNC_META.map.set(path, { ...e, unanswered });
  SYNC_META.changed.add(path);
}

export function answered(path) {
  const e = SYNC_META.map.get(path);
  if (!e || !e.unanswered) return;
  const rest = { ...e };
  delete rest.unanswered;
  if (Object.keys(rest).length) SYNC_META.map.set(path, rest); else SYNC_META.map.delete(path);
  SYNC_META.changed.add(path);
}

export function dropMeta(path) {
  SYNC_META.map.delete(path);
  SYNC_META.changed.add(path);
}

export function syncState() { return SYNC_META.state || { cursor: null, fullAt: 0, base: null }; }

export function setSyncStateFields(fields) {
  SYNC_META.state = Object.assign({}, syncState(), fields);
  SYNC_META.stateChanged = true;
}

// Writes what changed since the last save; a failed write keeps it for the next save and
// raises SYNC_SAVE_FAILED.
export async function saveSyncMeta() { await writeHeld(SYNC_META); }

// Writes what changed in `held` (the entries in memory, or those let go of at a sign-out), once
// the dataset holds what they say: the pull cursor and the versions taken are never stored ahead
// of the records they stand for (a kill between the two writes would leave those records behind
// the cursor), so what changed is taken first and written after the dataset's writes committed.
async function writeHeld(held) {
  if (!held.changed.size && !held.stateChanged) return;
  const db = await openSyncIDB().catch(() => null);
  if (!db || held.company === null) return;
  const paths = Array.from(held.changed);
  const entries = paths.map((p) => held.map.get(p));
  const withState = held.stateChanged;
  const state = held.state;
  held.changed = new Set();
  held.stateChanged = false;
  const keep = () => { for (const p of paths) held.changed.add(p); if (withState) held.stateChanged = true; };
  // A dataset that cannot be written now (it says so itself): what changed waits for the next save.
  try { await flushLocal(); } catch (e) { keep(); return; }
  try {
    await new Promise((resolve, reject) => {
      const tx = db.transaction(['docs', 'state'], 'readwrite');
      const docs = tx.objectStore('docs');
      paths.forEach((p, i) => { if (entries[i]) docs.put(entries[i], p); else docs.delete(p); });
      if (withState) tx.objectStore('state').put(state, held.company);
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('aborted'));
    });
  } catch (err) {
    keep();
    console.error('sync metadata not saved', err);
    throw new Error(SYNC_SAVE_FAILED);
  }
  lsRemove(SYNC_KEY);
}

// Lets go of the entries in memory and writes what changed of them (sign-out). The entries
// stay stored under the company `left`: a queue that outlives the sign-out is sent, after the
// next entry into the same company, with the preconditions of the versions this device last
// saw. Another company's entries are never loaded (they live under its own paths and id). The
// dataset may be set aside before that entry, so the company's next pull lists everything.
export async function closeSyncMeta(left) {
  let held = { company: SYNC_META.company, map: SYNC_META.map, changed: SYNC_META.changed,
    state: SYNC_META.state, stateChanged: SYNC_META.stateChanged };
  // An older build's entries in local storage are not carried past a sign-out (those of the
  // company in memory were taken in when it was loaded).
  lsRemove(SYNC_KEY);
  SYNC_META.company = null;
  SYNC_META.map = new Map();
  SYNC_META.changed = new Set();
  SYNC_META.state = null;
  SYNC_META.stateChanged = false;
  try {
    if (left && held.company !== left) {
      await writeHeld(held);
      held = { company: left, map: new Map(), changed: new Set(), state: await storedState(left), stateChanged: false };
    }
    if (left) {
      held.state = Object.assign({ fullAt: 0, base: null }, held.state, { cursor: null });
      held.stateChanged = true;
    }
    await writeHeld(held);
  } catch (e) { console.warn('sync metadata', e); }
}

async function storedState(company) {
  const db = await openSyncIDB().catch(() => null);
  if (!db) return null;
  return (await idbRequest(db.transaction(['state'], 'readonly').objectStore('state').get(company))) || null;
}

// Forgets every entry of every company, in memory and stored.
async function clearSyncMeta() {
  SYNC_META.company = null;
  SYNC_META.map = new Map();
  SYNC_META.changed = new Set();
  SYNC_META.state = null;
  SYNC_META.stateChanged = false;
  lsRemove(SYNC_KEY);
  const db = await openSyncIDB().catch(() => null);
  if (!db) return;
  await new Promise((resolve, reject) => {
    const tx = db.transaction(['docs', 'state'], 'readwrite');
    tx.objectStore('docs').clear();
    tx.objectStore('state').clear();
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
}

if (typeof document !== 'undefined' && document && document.addEventListener) {
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveSyncMeta().catch(() => {});
  });
}
