'use strict';
// What the device keeps of its account across restarts: the remembered session and the company
// last entered. Local storage reaches the disk seconds after it is written, so a browser killed
// meanwhile started signed out; these live in an IndexedDB database of their own instead, every
// write awaited to its commit. Where IndexedDB is not offered they stay in local storage. A key
// that an older build kept in local storage is moved in at its first read.

import { lsGet, lsRemove, lsSet } from '../core/state.js';
import { idbOpen, idbRequest } from '../core/store-indexeddb.js';

const KEEP_IDB_NAME = 'zelta-device';
const KEEP_IDB_VERSION = 1;

// The open database (null where IndexedDB is not offered or cannot be opened), and the writes in
// the order they were asked for: a removal asked after a write is never overtaken by it.
const KEEP = { opening: null, chain: Promise.resolve() };

function openKeep() {
  if (KEEP.opening) return KEEP.opening;
  const opened = typeof indexedDB === 'undefined' ? Promise.resolve(null) : idbOpen(KEEP_IDB_NAME, KEEP_IDB_VERSION, (db) => {
    if (!db.objectStoreNames.contains('keep')) db.createObjectStore('keep');
  });
  KEEP.opening = opened.then((db) => {
    if (db) db.onversionchange = () => { db.close(); KEEP.opening = null; };
    return db;
  }, (e) => { console.warn('device store unavailable, using local storage', e); return null; });
  return KEEP.opening;
}

function inLocalStorage(key, value) {
  try {
    if (value === undefined) lsRemove(key); else lsSet(key, JSON.stringify(value));
  } catch (e) { /* storage refused: the value still lives in memory */ }
}

function commitKeep(db, key, value) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(['keep'], 'readwrite', { durability: 'strict' });
    if (value === undefined) tx.objectStore('keep').delete(key); else tx.objectStore('keep').put(value, key);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('aborted'));
  });
}

// Stores `value` under `key` (removes it for undefined); settles once the write has committed.
// The value is copied when this is called: later changes of it in memory are not stored.
export function keepWrite(key, value) {
  const copy = value === undefined ? undefined : JSON.parse(JSON.stringify(value));
  const step = KEEP.chain.then(async () => {
    const db = await openKeep();
    if (!db) { inLocalStorage(key, copy); return; }
    try {
      await commitKeep(db, key, copy);
    } catch (e) {
      // A store that refuses the write (a full disk): local storage is better than nothing, and
      // a removal still removes the copy there.
      console.warn('device store write failed', e);
      inLocalStorage(key, copy);
      return;
    }
    // The copy an older build kept in local storage is gone once the store holds what replaces it.
    lsRemove(key);
  });
  KEEP.chain = step.catch(() => {});
  return step;
}

// The value an older build kept under `key` in local storage; unreadable text counts as none.
function fromLocalStorage(key) {
  const text = lsGet(key);
  if (text === null) return undefined;
  try { return JSON.parse(text); } catch (e) { lsRemove(key); return undefined; }
}

// The value stored under `key`, or undefined; read after every write asked before it.
export async function keepRead(key) {
  await KEEP.chain;
  const db = await openKeep();
  if (!db) return fromLocalStorage(key);
  let value;
  try {
    value = await idbRequest(db.transaction(['keep'], 'readonly').objectStore('keep').get(key));
  } catch (e) {
    console.warn('device store read failed', e);
    return fromLocalStorage(key);
  }
  if (value !== undefined) return value;
  const old = fromLocalStorage(key);
  if (old !== undefined) await keepWrite(key, old).catch(() => {});
  return old;
}
