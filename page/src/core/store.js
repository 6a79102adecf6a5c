'use strict';
// The local store: the throttled save, the queue's own write, flushing, the connection's loss and
// reopening, and loading the dataset at start-up (IndexedDB, the legacy import, the journal). Where
// IndexedDB cannot be opened the whole dataset is written to local storage instead.

import {
  DB_KEY, DIRTY_KEY, JOURNAL_KEY, S, UNREADABLE_KEY, defaultDB, filterQueue, lsGet, lsRemove, lsSet,
  mergeStored,
} from './state.js';
import {
  idbOpen, idbRequest, openIDB, readIDB, rememberLayout, writeIDB,
} from './store-indexeddb.js';
import { applyJournal, clearJournal, writeJournal } from './store-journal.js';
import { keepAside, readLegacy } from './store-legacy.js';
import { storeLockHeld, takeStoreLock } from './store-lock.js';
import { noteRepairs, repairIds } from './store-repair.js';
import {
  NUMBERS_KEY, STORE, hasUnsaved, noteAllChanged, onStoreLoss, setQueue,
} from './store-state.js';
import { toast } from './toast.js';

// Waits before opening the store again after its connection was lost: doubled per failed
// attempt up to the last figure.
const REOPEN_DELAYS = [250, 1000, 2000, 5000, 10000, 30000];

function reportSaveFailure(err) {
  console.error('local save failed', err);
  toast('تعذر حفظ البيانات محلياً. المساحة على الجهاز ممتلئة.', 'bad');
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
    if (STORE.numbers) lsSet(NUMBERS_KEY, JSON.stringify(STORE.numbers));
    STORE.numbersNoted = false;
    lsSet(DB_KEY, JSON.stringify(S.db));
    STORE.notes = new Map(); STORE.all = false;
  } catch (err) {
    reportSaveFailure(err);
    return Promise.reject(err);
  }
  try { persistQueue(); } catch (e) { /* the dataset write above reports a full store */ }
  return Promise.resolve();
}

export function persistQueue() {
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
// A whole dataset and its queue in place of the ones in memory; the next write rewrites
// everything.
export function replaceDataset(db, queue) {
  S.db = db;
  setQueue(queue);
  noteAllChanged();
}

export function saveLocal() {
  if (STORE.holds) { STORE.held = true; return; }
  const t = Date.now() - STORE.lastWrite;
  clearTimeout(STORE.timer);
  const wait = t > 250 ? 0 : 250 - t + 10;
  STORE.timer = setTimeout(() => { STORE.timer = null; writeLocal().catch(() => {}); }, wait);
}

// Runs fn with the saves it asks for made one, scheduled when it ends (also when it throws, so
// that whatever fn had written before it threw is saved).
export function oneSave(fn) {
  STORE.holds++;
  try {
    return fn();
  } finally {
    STORE.holds--;
    if (!STORE.holds && STORE.held) { STORE.held = false; saveLocal(); }
  }
}

export function saveNow() {
  if (!S.db) return Promise.resolve();
  clearTimeout(STORE.timer); STORE.timer = null;
  const p = writeLocal();
  p.catch((e) => console.error('saveNow failed', e));
  return p;
}

// Settles when everything changed so far is committed; rejects when a write failed or the
// store cannot be written now.
export function flushLocal() {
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
onStoreLoss((err) => storeLost(err));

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

export async function loadDB() {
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

// Number blocks kept in local storage: by a store without IndexedDB, or before they moved into it.
function numbersInLocalStorage() {
  try {
    const v = JSON.parse(lsGet(NUMBERS_KEY) || 'null');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch (e) { return null; }
}

function loadFromLocalStorage() {
  STORE.mode = 'local';
  STORE.numbers = numbersInLocalStorage();
  const legacy = readLegacy();
  if (!legacy || legacy.unreadable !== undefined) {
    if (legacy) keepAside(legacy.unreadable, DB_KEY, UNREADABLE_KEY);
    S.db = defaultDB();
  } else {
    S.db = legacy.db;
    setQueue(legacy.dirty);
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
  // Blocks from before they were kept in the store are taken in once; the numbers they may give
  // again (local storage lags behind) are those of documents the device holds, which are skipped.
  STORE.numbers = (found && found.numbers) || numbersInLocalStorage();
  STORE.numbersNoted = false;
  if (found) {
    S.db = mergeStored(found.stored);
    setQueue(filterQueue(found.dirty));
    STORE.gen = found.gen;
    rememberLayout(S.db);
    STORE.notes = new Map(); STORE.all = false;
    // A start killed between the import's commit and the removal of the old keys left them.
    legacyDone = found.legacyImported && lsGet(DB_KEY) !== null;
  } else {
    const legacy = readLegacy();
    if (legacy && legacy.unreadable === undefined) {
      S.db = legacy.db;
      setQueue(legacy.dirty);
      STORE.meta.legacyImported = true;
      legacyDone = true;
    } else {
      if (legacy) keepAside(legacy.unreadable, DB_KEY, UNREADABLE_KEY);
      S.db = defaultDB();
      setQueue(new Set());
    }
    noteAllChanged();
  }
  const repaired = repairIds(S.db);
  if (repaired.length) { noteRepairs(repaired); saveLocal(); }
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
  if (found && found.numbers) lsRemove(NUMBERS_KEY);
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
