'use strict';
// The local store: what is noted for the next save, the throttled save, the queue, flushing,
// and loading the dataset at start-up (IndexedDB, the legacy import, the journal). Where
// IndexedDB cannot be opened the whole dataset is written to local storage instead.

const IDB_NAME = 'zelta';
const IDB_VERSION = 1;
const CHUNK = 256;

const STORE = {
  mode: 'local',        // 'idb' or 'local'
  idb: null,
  notes: new Map(),     // collection -> Set of ids changed since the last write ('settings' too)
  all: true,            // the next write rewrites everything
  rewrite: new Set(),   // collections the next write rewrites whole
  rows: {},             // row-stored collection -> Map id -> row number, as last written
  rowTop: {},           // row-stored collection -> highest row number used
  saved: {},            // collection -> { len, bounds: [[firstId, lastId], ...] } as last written
  pos: {},              // collection -> Map id -> position, built on demand
  inflight: new Set(),  // promises of transactions not yet committed
  batches: new Set(),   // what each of those transactions covers (see coveredIds)
  lastWrite: 0,
  timer: null,
  failed: false,
};

function noteChange(name, id) {
  if (SEQ_SCAN.size) forgetSeqScans(name, id);
  let set = STORE.notes.get(name);
  if (!set) { set = new Set(); STORE.notes.set(name, set); }
  set.add(id === undefined ? '' : id);
}

function noteAllChanged() { STORE.all = true; STORE.pos = {}; SEQ_SCAN.clear(); }

// A write that failed: what it covered is noted again, so the next write carries it.
function renote(covered) {
  for (const [c, ids] of covered) {
    if (ids === null || ROW_COLLS.has(c)) { STORE.rewrite.add(c); continue; }
    for (const id of ids) noteChange(c, id);
  }
}

function queueKey(name, id) {
  S.dirty.add(name + '/' + id);
  noteChange(name, id);
}

function restoreQueue() {
  S.dirty = parseQueueText(lsGet(DIRTY_KEY));
  return S.dirty;
}

function reportSaveFailure(err) {
  console.error('local save failed', err);
  if (typeof toast === 'function') toast('تعذر حفظ البيانات محلياً. المساحة على الجهاز ممتلئة.', 'bad');
}

function track(p) {
  const t = p.then(() => { STORE.failed = false; }, (err) => { STORE.failed = true; throw err; });
  STORE.inflight.add(t);
  t.then(() => STORE.inflight.delete(t), () => STORE.inflight.delete(t));
  return t;
}

function writeLocal() {
  STORE.lastWrite = Date.now();
  if (!S.db) return Promise.resolve();
  if (STORE.mode === 'idb' && STORE.idb) {
    const p = track(writeIDB(true));
    p.then(clearJournal, reportSaveFailure);
    return p;
  }
  try {
    lsSet(DB_KEY, JSON.stringify(S.db));
    STORE.notes = new Map(); STORE.all = false;
  } catch (err) {
    reportSaveFailure(err);
    return Promise.reject(err);
  }
  try { persistQueue(); } catch (e) { /* the dataset write above reports a full store */ }
  return Promise.resolve();
}

function persistQueue() {
  if (STORE.mode === 'idb' && STORE.idb) {
    const tx = STORE.idb.transaction(['meta'], 'readwrite');
    tx.objectStore('meta').put(Array.from(S.dirty), 'dirty');
    track(new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve(); tx.onerror = () => reject(tx.error); tx.onabort = () => reject(tx.error);
    })).catch((e) => console.warn('queue save failed', e));
    return;
  }
  try { lsSet(DIRTY_KEY, JSON.stringify(Array.from(S.dirty))); } catch (e) { /* ignored */ }
}

function saveLocal() {
  const t = Date.now() - STORE.lastWrite;
  clearTimeout(STORE.timer);
  STORE.timer = null;
  if (t > 250) { writeLocal().catch(() => {}); return; }
  STORE.timer = setTimeout(() => { STORE.timer = null; writeLocal().catch(() => {}); }, 250 - t + 10);
}

function saveNow() {
  if (!S.db) return Promise.resolve();
  let p;
  if (STORE.mode === 'idb' && STORE.idb) {
    p = track(writeIDB(true));
  } else {
    try { lsSet(DB_KEY, JSON.stringify(S.db)); STORE.notes = new Map(); STORE.all = false; p = Promise.resolve(); } catch (e) { p = Promise.reject(e); }
  }
  p.catch((e) => console.error('saveNow failed', e));
  return p;
}

function hasUnsaved() { return STORE.all || STORE.rewrite.size > 0 || STORE.notes.size > 0 || STORE.timer !== null; }

// Settles when everything changed so far is committed; rejects when a write failed.
function flushLocal() {
  if (!S.db) return Promise.resolve();
  if (hasUnsaved()) {
    clearTimeout(STORE.timer); STORE.timer = null;
    writeLocal().catch(() => {});
  }
  return Promise.all(Array.from(STORE.inflight)).then(() => undefined);
}

// The ids a write covers, per collection: the noted ones and those appended since the last
// write; null for a collection rewritten whole.
function coveredIds(all, notes) {
  const out = new Map();
  for (const c of COLLECTIONS) {
    if (all) { out.set(c, null); continue; }
    const ids = new Set(notes.get(c) || []);
    const saved = STORE.saved[c];
    const list = S.db[c];
    if (!saved) { out.set(c, null); continue; }
    for (let i = saved.len; i < list.length; i++) if (list[i]) ids.add(list[i].id);
    if (ids.size) out.set(c, ids);
  }
  return out;
}

// Asks the browser to keep this origin's data under storage pressure; not waited for.
function askPersistentStorage() {
  try {
    if (typeof navigator !== 'undefined' && navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().catch(() => {});
    }
  } catch (e) { /* not offered */ }
}

async function loadDB() {
  S.storeReady = false;
  askPersistentStorage();
  let idb = null;
  try { if (typeof indexedDB !== 'undefined') idb = await openIDB(); } catch (e) {
    console.warn('IndexedDB unavailable, using local storage', e);
  }
  if (!idb) {
    STORE.mode = 'local';
    const legacy = readLegacy();
    if (!legacy || legacy.unreadable !== undefined) {
      if (legacy) keepAside(legacy.unreadable);
      S.db = defaultDB();
    } else {
      S.db = legacy.db;
      S.dirty = legacy.dirty;
    }
    STORE.all = false; STORE.notes = new Map();
    S.storeReady = true;
    return S.db;
  }
  STORE.mode = 'idb';
  STORE.idb = idb;
  idb.onversionchange = () => idb.close();
  const found = await readIDB(idb);
  if (found) {
    S.db = mergeStored(found.stored);
    S.dirty = filterQueue(found.dirty);
    rememberLayout(S.db);
    STORE.notes = new Map(); STORE.all = false;
    if (applyJournal(S.db, S.dirty)) {
      noteAllChanged();
      try {
        await track(writeIDB(true));
        lsRemove(JOURNAL_KEY);
      } catch (err) {
        reportSaveFailure(err);
      }
    }
  } else {
    const legacy = readLegacy();
    if (legacy && legacy.unreadable === undefined) {
      S.db = legacy.db;
      S.dirty = legacy.dirty;
      noteAllChanged();
      try {
        await track(writeIDB(true));
        // Only once the imported copy is committed do the old keys go.
        lsRemove(DB_KEY);
        lsRemove(DIRTY_KEY);
      } catch (err) {
        reportSaveFailure(err);
      }
    } else {
      if (legacy) keepAside(legacy.unreadable);
      S.db = defaultDB();
      S.dirty = new Set();
      noteAllChanged();
      await track(writeIDB(true)).catch(reportSaveFailure);
    }
  }
  STORE.lastWrite = 0;
  S.storeReady = true;
  return S.db;
}

if (typeof addEventListener === 'function') {
  addEventListener('beforeunload', () => { try { writeJournal(); writeLocal().catch(() => {}); } catch (e) { /* swallowed */ } });
  addEventListener('pagehide', () => { try { writeJournal(); } catch (e) { /* swallowed */ } });
}
if (typeof document !== 'undefined' && document && document.addEventListener) {
  document.addEventListener('visibilitychange', () => {
    try {
      if (document.visibilityState === 'hidden') { writeJournal(); writeLocal().catch(() => {}); }
    } catch (e) { /* swallowed */ }
  });
}
