'use strict';
// The local store: what is noted for the next save, the throttled save, the queue, flushing,
// and loading the dataset at start-up (IndexedDB, the legacy import, the journal). Where
// IndexedDB cannot be opened the whole dataset is written to local storage instead.

const IDB_NAME = 'zelta';
const IDB_VERSION = 1;
const CHUNK = 256;
// Waits before opening the store again after its connection was lost: doubled per failed
// attempt up to the last figure.
const REOPEN_DELAYS = [250, 1000, 2000, 5000, 10000, 30000];

// The store's state, written by this file and by its IndexedDB half (core/store-indexeddb.js:
// the row numbers, the layout as last written and the batches under way); the other files of
// the store call them.
const STORE = {
  mode: 'local',        // 'idb' or 'local'
  idb: null,            // the open connection; null while it is lost
  lost: false,          // the connection was closed under the page: reopening
  reopenTry: 0,
  reopenTimer: null,
  gen: 0,               // the store's generation (raised when a journal was laid over it)
  meta: {},             // further meta entries the next write puts (for example legacyImported)
  notes: new Map(),     // collection -> Set of ids changed since the last write ('settings' too)
  all: true,            // the next write rewrites everything
  rewrite: new Set(),   // collections the next write rewrites whole
  rows: {},             // row-stored collection -> Map id -> row number, as last written
  rowTop: {},           // row-stored collection -> highest row number used
  saved: {},            // collection -> { len, first, last } as last written
  pos: {},              // collection -> Map id -> position, built on demand
  inflight: new Set(),  // promises of transactions not yet committed
  batches: new Set(),   // what each of those transactions covers (see coveredIds)
  lastWrite: 0,
  timer: null,
  holds: 0,             // oneSave calls under way: saves asked for meanwhile wait for their end
  held: false,          // a save was asked for while held
  failed: false,
};

function noteChange(name, id) {
  if (SEQ_SCAN.size) forgetSeqScans(name, id);
  let set = STORE.notes.get(name);
  if (!set) { set = new Set(); STORE.notes.set(name, set); }
  set.add(id === undefined ? '' : id);
}

// The next write rewrites this collection whole (its stored order changed).
function noteRewrite(name) { STORE.rewrite.add(name); }

// The next write rewrites everything. The notes stay: the journal still names the records
// changed since the last write that committed.
function noteAllChanged() { STORE.all = true; STORE.pos = {}; SEQ_SCAN.clear(); }

// A write that failed: what it covered is noted again, so the next write carries it (and the
// journal names it).
function renote(covered) {
  for (const [c, cov] of covered) {
    // Rows deleted by the failed write are still stored: the row-stored ones are written whole.
    if (cov.whole || ROW_COLLS.has(c)) STORE.rewrite.add(c);
    for (const id of cov.ids) noteChange(c, id);
  }
}

function queueKey(name, id) {
  S.dirty.add(name + '/' + id);
  noteChange(name, id);
}

// A key stays in the queue (the record is sent again over the cloud's version).
function keepQueued(key) { S.dirty.add(key); }

// A key leaves the queue: the cloud confirmed the record, or it is never to be sent.
function unqueue(key) { S.dirty.delete(key); }

// A whole dataset and its queue in place of the ones in memory; the next write rewrites
// everything.
function replaceDataset(db, queue) {
  S.db = db;
  S.dirty = queue;
  noteAllChanged();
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

// Writes what changed: to IndexedDB, or the whole dataset to local storage where there is no
// IndexedDB. Nothing is written by a window that does not hold the store (another window does).
function writeLocal() {
  STORE.lastWrite = Date.now();
  if (!S.db || !storeLockHeld()) return Promise.resolve();
  if (STORE.mode === 'idb') {
    if (!STORE.idb) return Promise.reject(new Error('the local store is being reopened'));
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
  if (!storeLockHeld()) return;
  if (STORE.mode === 'idb') {
    if (!STORE.idb) return; // the rewrite after reopening carries the queue
    let tx;
    try { tx = STORE.idb.transaction(['meta'], 'readwrite'); } catch (err) { storeLost(err); return; }
    tx.objectStore('meta').put(Array.from(S.dirty), 'dirty');
    track(new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve(); tx.onerror = () => reject(tx.error); tx.onabort = () => reject(tx.error);
    })).catch((e) => console.warn('queue save failed', e));
    return;
  }
  try { lsSet(DIRTY_KEY, JSON.stringify(Array.from(S.dirty))); } catch (e) { /* ignored */ }
}

// Writes at most once per quarter second, and never in the middle of a change: a record and
// its audit row, noted by the same piece of code, always go into one transaction.
function saveLocal() {
  if (STORE.holds) { STORE.held = true; return; }
  const t = Date.now() - STORE.lastWrite;
  clearTimeout(STORE.timer);
  const wait = t > 250 ? 0 : 250 - t + 10;
  STORE.timer = setTimeout(() => { STORE.timer = null; writeLocal().catch(() => {}); }, wait);
}

// Runs fn with the saves it asks for made one, scheduled when it ends (also when it throws: a
// number taken by a refused document stays taken).
function oneSave(fn) {
  STORE.holds++;
  try {
    return fn();
  } finally {
    STORE.holds--;
    if (!STORE.holds && STORE.held) { STORE.held = false; saveLocal(); }
  }
}

function saveNow() {
  if (!S.db) return Promise.resolve();
  clearTimeout(STORE.timer); STORE.timer = null;
  const p = writeLocal();
  p.catch((e) => console.error('saveNow failed', e));
  return p;
}

function hasUnsaved() { return STORE.all || STORE.rewrite.size > 0 || STORE.notes.size > 0 || STORE.timer !== null; }

// Settles when everything changed so far is committed; rejects when a write failed or the
// store cannot be written now.
function flushLocal() {
  if (!S.db) return Promise.resolve();
  const waits = Array.from(STORE.inflight);
  if (hasUnsaved()) {
    clearTimeout(STORE.timer); STORE.timer = null;
    waits.push(writeLocal());
  }
  return Promise.all(waits).then(() => undefined);
}

// The connection was closed under the page (the browser gave up the origin's files, another
// window deleted the database) or cannot start a transaction: the page goes on from memory,
// says that it cannot save, and opens the store again to rewrite everything from memory.
function storeLost(err) {
  if (STORE.mode !== 'idb' || STORE.lost) return;
  console.error('local store connection lost', err);
  STORE.lost = true;
  try { if (STORE.idb) STORE.idb.close(); } catch (e) { /* already closed */ }
  STORE.idb = null;
  noteAllChanged();
  reportSaveFailure(err);
  scheduleReopen();
}

// The wait before the next try to open or write the store again, each longer than the last.
function nextReopenWait() {
  clearTimeout(STORE.reopenTimer);
  const wait = REOPEN_DELAYS[Math.min(STORE.reopenTry, REOPEN_DELAYS.length - 1)];
  STORE.reopenTry += 1;
  return wait;
}

function scheduleReopen() {
  STORE.reopenTimer = setTimeout(reopenStore, nextReopenWait());
}

// Opens the store again. A connection is lost when the browser gives up the origin's files (a
// full disk, a damaged file) or the database is deleted. The browser's database may then go on
// writing to a log file that holds a write the full disk tore (see startNewStoreLog), so a new
// log is started before the store is opened and again once it was written; everything is
// written again from memory, the dataset's truth.
async function reopenStore() {
  let idb;
  try {
    await startNewStoreLog();
    idb = await openIDB();
  } catch (err) {
    console.warn('local store still closed', err);
    scheduleReopen();
    return;
  }
  attachConnection(idb);
  STORE.lost = false;
  // What the store held may be gone: everything is written again.
  noteAllChanged();
  try {
    await writeLocal();
    rewritten();
  } catch (err) {
    // Still no room: the next change, or the next try, writes everything again.
    if (!STORE.lost) { STORE.all = true; scheduleReopenWrite(); }
  }
}

// While the store is open but refuses writes (a full disk), a write of everything is tried
// again from time to time even when nothing changes.
function scheduleReopenWrite() {
  STORE.reopenTimer = setTimeout(() => {
    if (STORE.lost || !STORE.all) return;
    writeLocal().then(rewritten, () => { if (!STORE.lost) scheduleReopenWrite(); });
  }, nextReopenWait());
}

// Everything was written again, so there is room again: the store starts a new log file.
function rewritten() {
  STORE.reopenTry = 0;
  startNewStoreLog();
}

// After a write torn by a full disk, the browser's database goes on appending to the log file
// that holds the torn write as long as it cannot start a new one (while the disk is full); at
// its next start it finds that log damaged and throws the whole store away, with everything
// written since. Creating and deleting a small database makes the browser compact the store,
// which first moves what the log holds into a table and starts a new log, and the old log goes
// with the torn write in it.
// Never rejects: a log that cannot be renewed now is renewed at the next rewrite.
const IDB_ROLL_NAME = 'zelta-roll';
async function startNewStoreLog() {
  try {
    (await idbOpen(IDB_ROLL_NAME, 1, (db) => db.createObjectStore('roll'))).close();
    await idbRequest(indexedDB.deleteDatabase(IDB_ROLL_NAME));
  } catch (e) { console.warn('store log not renewed', e); }
}

function attachConnection(idb) {
  STORE.idb = idb;
  idb.onclose = () => { if (STORE.idb === idb) storeLost(new Error('the local store was closed')); };
  idb.onversionchange = () => {
    idb.close();
    if (STORE.idb === idb) storeLost(new Error('the local store was replaced'));
  };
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
  await takeStoreLock();
  askPersistentStorage();
  let idb = null;
  try { if (typeof indexedDB !== 'undefined') idb = await openIDB(); } catch (e) {
    console.warn('IndexedDB unavailable, using local storage', e);
  }
  if (!idb) loadFromLocalStorage();
  else await loadFromIDB(idb);
  STORE.lastWrite = 0;
  S.storeReady = true;
  return S.db;
}

function loadFromLocalStorage() {
  STORE.mode = 'local';
  const legacy = readLegacy();
  if (!legacy || legacy.unreadable !== undefined) {
    if (legacy) keepAside(legacy.unreadable, DB_KEY, UNREADABLE_KEY);
    S.db = defaultDB();
  } else {
    S.db = legacy.db;
    S.dirty = legacy.dirty;
  }
  STORE.all = false; STORE.notes = new Map();
  const repaired = repairIds(S.db);
  if (repaired.length) { noteRepairs(repaired); saveLocal(); }
}

async function loadFromIDB(idb) {
  STORE.mode = 'idb';
  attachConnection(idb);
  const found = await readIDB(idb);
  let legacyDone = false;
  if (found) {
    S.db = mergeStored(found.stored);
    S.dirty = filterQueue(found.dirty);
    STORE.gen = found.gen;
    rememberLayout(S.db);
    STORE.notes = new Map(); STORE.all = false;
    // A start killed between the import's commit and the removal of the old keys left them.
    legacyDone = found.legacyImported && lsGet(DB_KEY) !== null;
  } else {
    const legacy = readLegacy();
    if (legacy && legacy.unreadable === undefined) {
      S.db = legacy.db;
      S.dirty = legacy.dirty;
      STORE.meta.legacyImported = true;
      legacyDone = true;
    } else {
      if (legacy) keepAside(legacy.unreadable, DB_KEY, UNREADABLE_KEY);
      S.db = defaultDB();
      S.dirty = new Set();
    }
    noteAllChanged();
  }
  const repaired = repairIds(S.db);
  if (repaired.length) noteRepairs(repaired);
  const journal = applyJournal(S.db, S.dirty, STORE.gen);
  if (journal.applied) { STORE.gen += 1; STORE.meta.gen = STORE.gen; }
  if (hasUnsaved()) {
    try {
      await track(writeIDB(true));
      STORE.meta = {};
      if (journal.applied || journal.stale) lsRemove(JOURNAL_KEY);
    } catch (err) {
      reportSaveFailure(err);
      legacyDone = false;
    }
  } else if (journal.stale) {
    lsRemove(JOURNAL_KEY);
  }
  // Only once the imported copy is committed do the old keys go.
  if (legacyDone) { lsRemove(DB_KEY); lsRemove(DIRTY_KEY); }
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
