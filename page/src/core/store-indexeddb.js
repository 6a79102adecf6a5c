'use strict';
// The IndexedDB side of the store: the dataset kept in chunks of records per collection (the
// audit trail row by row), so that a save writes only the chunks that hold changed records,
// together with the settings record and the dirty queue, in one transaction.

import { COLLECTIONS, S } from './state.js';
import {
  CHUNK, IDB_NAME, IDB_VERSION, ROW_COLLS, STORE, connectionLost, renote,
} from './store-state.js';

export function idbRequest(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

// Opens a database, creating what `upgrade(db)` creates when it is new or older; rejects
// when another connection blocks the upgrade.
export function idbOpen(name, version, upgrade) {
  return new Promise((resolve, reject) => {
    let req;
    try { req = indexedDB.open(name, version); } catch (e) { reject(e); return; }
    req.onupgradeneeded = () => upgrade(req.result);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error(name + ' blocked'));
  });
}

export function openIDB() {
  return idbOpen(IDB_NAME, IDB_VERSION, (db) => {
    if (!db.objectStoreNames.contains('meta')) db.createObjectStore('meta');
    if (!db.objectStoreNames.contains('chunks')) db.createObjectStore('chunks');
  });
}

function chunkKey(name, i) { return name + '#' + String(i).padStart(7, '0'); }

function rowKey(name, n) { return name + '@' + String(n).padStart(12, '0'); }

function rememberRows(name, rows) {
  const map = new Map();
  let top = 0;
  for (const [id, n] of rows) { map.set(id, n); if (n > top) top = n; }
  STORE.rows[name] = map;
  STORE.rowTop[name] = top;
}

// Puts the rows of a row-stored collection that are new or noted, and deletes the rows that
// have left the list.
function writeRows(store, name, list, ids, whole) {
  if (whole) {
    store.delete(IDBKeyRange.bound(name + '@', name + '@\uffff'));
    STORE.rows[name] = new Map();
    STORE.rowTop[name] = 0;
  }
  const map = STORE.rows[name] || (STORE.rows[name] = new Map());
  const present = new Set();
  for (const r of list) {
    // A later copy of a repeated id is not the record its row holds (the first copy is).
    if (!r || r.id === undefined || present.has(r.id)) continue;
    present.add(r.id);
    let n = map.get(r.id);
    if (n === undefined) {
      n = STORE.rowTop[name] = (STORE.rowTop[name] || 0) + 1;
      map.set(r.id, n);
      store.put({ coll: name, n, rec: r }, rowKey(name, n));
    } else if (ids && ids.has(r.id)) {
      store.put({ coll: name, n, rec: r }, rowKey(name, n));
    }
  }
  for (const [id, n] of map) if (!present.has(id)) { store.delete(rowKey(name, n)); map.delete(id); }
}

// Reads what IndexedDB holds: null when it holds no dataset yet.
export async function readIDB(idb) {
  const tx = idb.transaction(['meta', 'chunks'], 'readonly');
  const meta = tx.objectStore('meta');
  const [settings, top, dirty, gen, legacyImported, numbers] = await Promise.all([
    idbRequest(meta.get('settings')), idbRequest(meta.get('top')), idbRequest(meta.get('dirty')),
    idbRequest(meta.get('gen')), idbRequest(meta.get('legacyImported')), idbRequest(meta.get('numbers'))]);
  if (!settings) return null;
  const chunks = await idbRequest(tx.objectStore('chunks').getAll());
  const stored = Object.assign({}, top || {}, { settings });
  const parts = {};
  const rows = {};
  for (const ch of chunks) {
    if (ch.rec !== undefined) (rows[ch.coll] ||= []).push(ch);
    else (parts[ch.coll] ||= []).push(ch);
  }
  for (const name of Object.keys(rows)) {
    rows[name].sort((a, b) => a.n - b.n);
    stored[name] = rows[name].map((x) => x.rec);
    rememberRows(name, rows[name].map((x) => [x.rec && x.rec.id, x.n]));
  }
  for (const name of Object.keys(parts)) {
    parts[name].sort((a, b) => a.i - b.i);
    const list = [];
    for (const ch of parts[name]) for (const r of ch.recs) list.push(r);
    stored[name] = list;
  }
  for (const c of COLLECTIONS) if (!(c in stored)) stored[c] = [];
  return { stored, dirty: dirty || [], gen: Number.isFinite(gen) ? gen : 0, legacyImported: legacyImported === true,
    numbers: numbers && typeof numbers === 'object' ? numbers : null };
}

// Records each collection's layout as it now stands in the store: its length and the ids at
// both ends, enough to see that records were inserted or removed before the end.
export function rememberLayout(db) {
  STORE.saved = {};
  for (const c of COLLECTIONS) {
    const list = db[c];
    STORE.saved[c] = { len: list.length, first: list.length ? list[0] && list[0].id : undefined,
      last: list.length ? list[list.length - 1] && list[list.length - 1].id : undefined };
  }
}

// The position of the record an id names: its first copy, the one every lookup by id finds and
// changes (a later copy of a repeated id is given an id of its own when the dataset is read, so
// it is the first copy's chunk that must hold the change). The positions are kept per
// collection, followed as records are appended and built again when the list changed before
// its end.
export function positionOf(name, id) {
  const list = S.db[name];
  let at = STORE.pos[name];
  let built = false;
  if (!at || at.len > list.length || (at.len && !(list[at.len - 1] && list[at.len - 1].id === at.lastId))) {
    at = positionsFrom(name, null);
    built = true;
  } else if (at.len < list.length) {
    positionsFrom(name, at);
  }
  let p = at.map.get(id);
  if (!built && !(p !== undefined && list[p] && list[p].id === id)) p = positionsFrom(name, null).map.get(id);
  return p === undefined ? -1 : p;
}

// The first position of every id in a collection, from `at`'s end on (all of it without `at`).
function positionsFrom(name, at) {
  const list = S.db[name];
  if (!at) at = STORE.pos[name] = { map: new Map(), len: 0, lastId: undefined };
  for (let i = at.len; i < list.length; i++) {
    const r = list[i];
    if (r && r.id !== undefined && !at.map.has(r.id)) at.map.set(r.id, i);
  }
  at.len = list.length;
  at.lastId = list.length ? list[list.length - 1] && list[list.length - 1].id : undefined;
  return at;
}

// The chunks of one collection that must be written: those holding noted or appended records,
// or every chunk when the records have moved since the last write.
function changedChunks(name, ids) {
  const list = S.db[name];
  const saved = STORE.saved[name];
  const count = Math.ceil(list.length / CHUNK);
  const all = () => ({ rewrite: true, chunks: Array.from({ length: count }, (_, i) => i) });
  if (!saved || list.length < saved.len) return all();
  if (saved.len && (!list[0] || list[0].id !== saved.first || !list[saved.len - 1] || list[saved.len - 1].id !== saved.last)) return all();
  const out = new Set();
  for (let i = saved.len; i < list.length; i += 1) out.add(Math.floor(i / CHUNK));
  if (ids) {
    for (const id of ids) {
      const p = positionOf(name, id);
      if (p >= 0) out.add(Math.floor(p / CHUNK));
    }
  }
  return { rewrite: false, chunks: Array.from(out) };
}

export function topFields(db) {
  const top = {};
  for (const k of Object.keys(db)) if (k !== 'settings' && !COLLECTIONS.includes(k)) top[k] = db[k];
  return top;
}

// Puts the changes noted since the last write, and the queue, into one IndexedDB transaction.
export function writeIDB(withQueue) {
  const db = S.db;
  const all = STORE.all;
  const notes = STORE.notes;
  const plan = [];
  const rewrite = STORE.rewrite;
  for (const c of COLLECTIONS) {
    if (ROW_COLLS.has(c)) { plan.push([c, { rows: true, rewrite: all || rewrite.has(c) }]); continue; }
    if (all || rewrite.has(c)) { plan.push([c, { rewrite: true, chunks: null }]); continue; }
    const ids = notes.get(c);
    const ch = changedChunks(c, ids);
    if (ch.rewrite || ch.chunks.length) plan.push([c, ch]);
  }
  const covered = coveredIds(all, notes, rewrite);
  let tx;
  try {
    tx = STORE.idb.transaction(['meta', 'chunks'], 'readwrite', { durability: 'strict' });
  } catch (err) {
    // The connection is closing or closed: nothing was written, and nothing is forgotten.
    connectionLost(err);
    return Promise.reject(err);
  }
  const meta = tx.objectStore('meta');
  const chunks = tx.objectStore('chunks');
  try {
    meta.put(db.settings, 'settings');
    meta.put(topFields(db), 'top');
    // A store written whole may be a new one (after its files were lost): it takes the
    // generation the page holds.
    if (all) meta.put(STORE.gen, 'gen');
    for (const [k, v] of Object.entries(STORE.meta)) meta.put(v, k);
    if (withQueue) meta.put(Array.from(S.dirty), 'dirty');
    // The number blocks go with every write, so that a document is never stored without the
    // block position past its number.
    if (STORE.numbers) meta.put(STORE.numbers, 'numbers');
    for (const [c, ch] of plan) {
      const list = db[c];
      const count = Math.ceil(list.length / CHUNK);
      if (ch.rows) {
        writeRows(chunks, c, list, notes.get(c), ch.rewrite);
      } else if (ch.rewrite) {
        chunks.delete(IDBKeyRange.bound(c + '#', c + '#\uffff'));
        for (let i = 0; i < count; i++) chunks.put({ coll: c, i, recs: list.slice(i * CHUNK, (i + 1) * CHUNK) }, chunkKey(c, i));
      } else {
        for (const i of ch.chunks) chunks.put({ coll: c, i, recs: list.slice(i * CHUNK, (i + 1) * CHUNK) }, chunkKey(c, i));
      }
    }
  } catch (err) {
    // A value that cannot be cloned, or a closed connection: nothing was written.
    try { tx.abort(); } catch (e) { /* already finished */ }
    return Promise.reject(err);
  }
  // The values are cloned by put() above, so later changes in memory do not reach this write.
  const numbersNoted = STORE.numbersNoted;
  STORE.numbersNoted = false;
  STORE.notes = new Map();
  STORE.all = false;
  STORE.rewrite = new Set();
  rememberLayout(db);
  STORE.batches.add(covered);
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => { STORE.batches.delete(covered); resolve(); };
    tx.onerror = () => reject(tx.error || new Error('write failed'));
    tx.onabort = () => reject(tx.error || new Error('write aborted'));
  }).catch((err) => {
    // Everything of this write is written again by the next one.
    STORE.batches.delete(covered);
    renote(covered);
    if (numbersNoted) STORE.numbersNoted = true;
    throw err;
  });
}

// What a write covers, per collection: the ids noted and those added since the last write, and
// whether the collection is written whole. A failed write notes them again (renote); the journal
// names the records they stand for.
export function coveredIds(all, notes, rewrite) {
  const out = new Map();
  for (const c of COLLECTIONS) {
    const list = S.db[c];
    const saved = STORE.saved[c];
    const ids = new Set(notes.get(c) || []);
    if (ROW_COLLS.has(c)) {
      const rows = STORE.rows[c];
      for (const r of list) if (r && r.id !== undefined && !(rows && rows.has(r.id))) ids.add(r.id);
    } else if (saved) {
      for (let i = saved.len; i < list.length; i++) if (list[i]) ids.add(list[i].id);
    }
    const whole = all || !saved || (rewrite ? rewrite.has(c) : false);
    if (whole || ids.size) out.set(c, { whole, ids });
  }
  return out;
}
