'use strict';
// The local store's state: its connection and mode, what is noted for the next write, the queue
// of changes not yet sent, and what is done when the connection is lost (store.js). The writes
// themselves are store.js's and store-indexeddb.js's.

import { SEQ_SCAN, forgetSeqScans } from './seq-scan.js';
import { S } from './state.js';

export const IDB_NAME = 'zelta';
export const IDB_VERSION = 1;
export const CHUNK = 256;
// The audit trail loses its oldest rows from the front, which would move every position chunk,
// so its rows are stored one by one under increasing keys instead.
export const ROW_COLLS = new Set(['audit']);

export const STORE = {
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
  pos: {},              // collection -> { map: id -> first position, len, lastId }, built on demand
  inflight: new Set(),  // promises of transactions not yet committed
  batches: new Set(),   // what each of those transactions covers (see coveredIds)
  lastWrite: 0,
  timer: null,
  holds: 0,             // oneSave calls under way: saves asked for meanwhile wait for their end
  held: false,          // a save was asked for while held
  failed: false,
  numbers: null,        // the device's number blocks, put by every write beside the dataset
  numbersNoted: false,  // the number blocks changed since the last write
};

// Where the number blocks are kept when there is no IndexedDB (and where they were kept before).
export const NUMBERS_KEY = 'zelta.numbers.v1';

export function noteChange(name, id) {
  if (SEQ_SCAN.size) forgetSeqScans(name, id);
  let set = STORE.notes.get(name);
  if (!set) { set = new Set(); STORE.notes.set(name, set); }
  set.add(id === undefined ? '' : id);
}

// The next write rewrites everything. The notes stay: the journal still names the records
// changed since the last write that committed.
// The next write rewrites this collection whole (its stored order changed).
export function noteRewrite(name) { STORE.rewrite.add(name); }

export function noteAllChanged() { STORE.all = true; STORE.pos = {}; SEQ_SCAN.clear(); }

// A write that failed: what it covered is noted again, so the next write carries it (and the
// journal names it).
export function renote(covered) {
  for (const [c, cov] of covered) {
    // Rows deleted by the failed write are still stored: the row-stored ones are written whole.
    if (cov.whole || ROW_COLLS.has(c)) STORE.rewrite.add(c);
    for (const id of cov.ids) noteChange(c, id);
  }
}

export function queueKey(name, id) {
  S.dirty.add(name + '/' + id);
  noteChange(name, id);
}

// A key stays in the queue (the record is sent again over the cloud's version).
export function keepQueued(key) { S.dirty.add(key); }

// A key leaves the queue: the cloud confirmed the record, or it is never to be sent.
export function unqueue(key) { S.dirty.delete(key); }

// The queue as a whole: the one loaded with a dataset, or given with one that takes its place.
export function setQueue(queue) { S.dirty = queue; }

// The device's number blocks in place of the ones held: the next write puts them, in the same
// transaction as the records changed meanwhile (a document and the number it took).
export function keepNumberBlocks(v) { STORE.numbers = v; STORE.numbersNoted = true; }

export function hasUnsaved() { return STORE.numbersNoted || STORE.all || STORE.rewrite.size > 0 || STORE.notes.size > 0 || STORE.timer !== null; }

// What is done when the connection is lost under a write: store.js puts its `storeLost` here.
const STORE_LOSS = { handle: () => {} };
export function onStoreLoss(handle) { STORE_LOSS.handle = handle; }
export function connectionLost(err) { STORE_LOSS.handle(err); }
