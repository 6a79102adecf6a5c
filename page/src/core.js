'use strict';
// Page core: value helpers and formats, the state object and the local store, records with
// their stamps, document numbers and the audit trail, device profiles and permissions, the
// role tables of company members, and the toast.

const APP_VERSION = '1.2.17';
const APP_VERSION_CODE = 25;

// ---------------------------------------------------------------------------------------------
// Value helpers
// ---------------------------------------------------------------------------------------------

function $(sel, root) { return (root || document).querySelector(sel); }
function $$(sel, root) { return Array.from((root || document).querySelectorAll(sel)); }

const ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
function esc(s) {
  if (s === null || s === undefined) return '';
  return String(s).replace(/[&<>"']/g, (c) => ESC_MAP[c]);
}

// A string literal for an inline handler inside a double-quoted attribute.
function jsArg(v) {
  const s = (v === null || v === undefined) ? '' : String(v);
  return esc("'" + s.replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/[\r\n]/g, ' ') + "'");
}

function uid(p) {
  return (p || '') + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

function nowISO() { return new Date().toISOString(); }

function pad2(n) { return String(n).padStart(2, '0'); }
function localISODate(d) { return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()); }
function todayISO() { return localISODate(new Date()); }
function monthStart() { const d = new Date(); return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-01'; }
function yearStart() { return new Date().getFullYear() + '-01-01'; }

const NUM_RE = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;
function num(v) {
  // A finite number reads as itself (its text form reads back to the same value); -0 reads as 0.
  if (typeof v === 'number') return Number.isFinite(v) && v !== 0 ? v : 0;
  if (v === null || v === undefined) return 0;
  const s = (v === null || v === undefined) ? '' : String(v);
  const m = NUM_RE.exec(s.replace(/,/g, ''));
  if (!m) return 0;
  const n = Number(m[0]);
  return Number.isFinite(n) ? n : 0;
}

function roundTo(n, scale) { return Math.round((num(n) + Number.EPSILON) * scale) / scale; }
function r2(n) { return roundTo(n, 100); }
function r4(n) { return roundTo(n, 10000); }
function clamp(n, a, b) { return Math.min(b, Math.max(a, n)); }

// The shortest decimal form of a non-negative double as [integer digits, fraction digits].
function decimalParts(x) {
  let s = String(x);
  const e = s.indexOf('e');
  if (e < 0) { const [i, f = ''] = s.split('.'); return [i, f]; }
  const exp = Number(s.slice(e + 1));
  const [i, f = ''] = s.slice(0, e).split('.');
  const digits = i + f;
  const point = i.length + exp;
  if (point <= 0) return ['0', '0'.repeat(-point) + digits];
  if (point >= digits.length) return [digits + '0'.repeat(point - digits.length), ''];
  return [digits.slice(0, point), digits.slice(point)];
}

// Adds one to a string of decimal digits.
function incDigits(s) {
  const a = s.split('');
  let i = a.length - 1;
  while (i >= 0) {
    if (a[i] === '9') { a[i] = '0'; i--; } else { a[i] = String(Number(a[i]) + 1); return a.join(''); }
  }
  return '1' + a.join('');
}

function groupDigits(s) { return s.replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

function fmtNum(n, d) {
  const dec = (d === undefined || d === null) ? 2 : d;
  const x = num(n);
  let [ip, fp] = decimalParts(Math.abs(x));
  if (fp.length > dec) {
    const up = fp.charCodeAt(dec) >= 53; // the first dropped digit is 5 or more: half away from zero
    fp = fp.slice(0, dec);
    if (up) {
      const joined = incDigits(ip + fp);
      ip = joined.slice(0, joined.length - dec) || '0';
      fp = joined.slice(joined.length - dec);
    }
  } else {
    fp = fp.padEnd(dec, '0');
  }
  const body = groupDigits(ip.replace(/^0+(?=\d)/, '')) + (dec > 0 ? '.' + fp : '');
  const zero = /^[0.,]*$/.test(body);
  return (x < 0 && !zero ? '-' : '') + body;
}

const LRE = '\u202A';
const PDF = '\u202C';
function fmtMoney(n) { return LRE + fmtNum(n, 2) + '\u00A0' + 'ج.م' + PDF; }
function fmtQty(n) { const x = num(n); return fmtNum(x, Number.isInteger(x) ? 0 : 2); }

function fmtDate(iso) {
  if (iso === null || iso === undefined || iso === '') return '-';
  const ten = String(iso).slice(0, 10);
  const [y, m, d] = ten.split('-');
  return (y && m && d) ? d + '/' + m + '/' + y : ten;
}

function fmtDateTime(iso) {
  if (iso === null || iso === undefined || iso === '') return '-';
  const t = new Date(iso);
  if (Number.isNaN(t.getTime())) return fmtDate(iso);
  return fmtDate(localISODate(t)) + ' ' + LRE + pad2(t.getHours()) + ':' + pad2(t.getMinutes()) + PDF;
}

let arabicCollator = null;
function collator() {
  if (!arabicCollator) arabicCollator = new Intl.Collator('ar', { numeric: false });
  return arabicCollator;
}
function sortBy(arr, key, dir) {
  const sign = dir === 'desc' ? -1 : 1;
  const cmp = collator().compare;
  return (arr || []).slice().sort((a, b) => {
    const x = a ? a[key] : undefined;
    const y = b ? b[key] : undefined;
    if (typeof x === 'number' && typeof y === 'number') return sign * (x - y);
    const sx = (x === null || x === undefined) ? '' : String(x);
    const sy = (y === null || y === undefined) ? '' : String(y);
    return sign * cmp(sx, sy);
  });
}

function uniq(arr) { return Array.from(new Set(arr || [])); }

function debounce(fn, ms) {
  let t = null;
  return function (...args) {
    clearTimeout(t);
    t = setTimeout(() => fn.apply(this, args), ms);
  };
}

function escapeRe(s) { return String(s).replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&'); }

// ---------------------------------------------------------------------------------------------
// State and dataset
// ---------------------------------------------------------------------------------------------

const COLLECTIONS = ['customers', 'suppliers', 'products', 'warehouses', 'invoices', 'vouchers',
  'stockmoves', 'returns', 'appusers', 'audit', 'categories'];

const DB_KEY = 'zelta.db.v1';
const DIRTY_KEY = 'zelta.dirty.v1';
const DEVICE_KEY = 'zelta.device.v1';
const SESSION_KEY = 'zelta.session.v1';
const SYNC_KEY = 'zelta.sync.v2';
const UPDATE_SEEN_KEY = 'zelta.updateSeen';
const FORCE_UPDATE_KEY = 'zelta.forceUpdate';
const LAST_BACKUP_KEY = 'zelta.lastBackup';
const EMULATOR_KEY = 'zelta.emulator';
const SKIP_AUTH_KEY = 'zelta.skipauth';
// Changes not yet committed to IndexedDB, written synchronously when the page is hidden or
// unloaded, and replayed at the next load.
const JOURNAL_KEY = 'zelta.journal.v1';
// Where an unreadable legacy dataset text is kept aside.
const UNREADABLE_KEY = 'zelta.db.v1.unreadable';

const DEFAULT_COUNTERS = { customer: 0, supplier: 0, product: 0, sales: 0, purchase: 0, receipt: 0,
  payment: 0, expense: 0, income: 0, transfer: 0, count: 0, returns: 0 };

const S = {
  db: null,
  user: null,
  session: null,
  route: 'dashboard',
  online: typeof navigator === 'undefined' || navigator.onLine !== false,
  syncing: false,
  syncState: 'signedout',
  syncMsg: '',
  lastSyncAt: null,
  dirty: new Set(),
  conflicts: [],
  deviceId: null,
  actorId: null,
  ui: {},
  company: null,
  member: null,
  pendingInvite: null,
  accountState: 'signedout',
  profileName: null,
  update: null,
  pos: null,
  storeReady: false,
};

function defaultSettings(at) {
  return {
    company: 'زلتا', phone: '', address: '', currency: 'EGP', taxRate: 0, openingCash: 0,
    openingCard: 0, expenseCategories: [], negativeStockAllowed: false, setupDone: false,
    counters: Object.assign({}, DEFAULT_COUNTERS), warehousesSeeded: false,
    createdAt: at, updatedAt: at, rev: 1,
  };
}

function defaultDB() {
  const db = { version: 1, settings: defaultSettings(nowISO()) };
  for (const c of COLLECTIONS) db[c] = [];
  return db;
}

// The merge rules of a stored dataset: defaults filled in, stored fields kept, counters merged,
// any collection that is not a list emptied.
function mergeStored(stored) {
  const db = defaultDB();
  const base = db.settings;
  Object.assign(db, stored);
  const st = (stored && typeof stored.settings === 'object' && stored.settings) || {};
  db.settings = Object.assign({}, base, st);
  db.settings.counters = Object.assign({}, DEFAULT_COUNTERS,
    (st.counters && typeof st.counters === 'object') ? st.counters : {});
  for (const c of COLLECTIONS) if (!Array.isArray(db[c])) db[c] = [];
  return db;
}

function filterQueue(list) {
  if (!Array.isArray(list)) return new Set();
  return new Set(list.filter((k) => typeof k === 'string' && k.indexOf('/', 1) > 0));
}

function parseQueueText(text) {
  try { return filterQueue(JSON.parse(text === null || text === undefined ? '[]' : text)); } catch (e) { return new Set(); }
}

function lsGet(k) { try { return localStorage.getItem(k); } catch (e) { return null; } }
function lsSet(k, v) { localStorage.setItem(k, v); }
function lsRemove(k) { try { localStorage.removeItem(k); } catch (e) { /* nothing to do */ } }

// ---------------------------------------------------------------------------------------------
// The local store. The dataset lives in IndexedDB, kept in chunks of records per collection so
// that a save writes only the chunks that hold changed records, together with the settings
// record and the dirty queue, in one transaction. Where IndexedDB cannot be opened the whole
// dataset is written to local storage instead.
// ---------------------------------------------------------------------------------------------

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

function idbRequest(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openIDB() {
  return new Promise((resolve, reject) => {
    let req;
    try { req = indexedDB.open(IDB_NAME, IDB_VERSION); } catch (e) { reject(e); return; }
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('meta')) db.createObjectStore('meta');
      if (!db.objectStoreNames.contains('chunks')) db.createObjectStore('chunks');
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error('store blocked'));
  });
}

function chunkKey(name, i) { return name + '#' + String(i).padStart(7, '0'); }

// The audit trail loses its oldest rows from the front, which would move every position chunk,
// so its rows are stored one by one under increasing keys instead.
const ROW_COLLS = new Set(['audit']);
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
    if (!r || r.id === undefined) continue;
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
async function readIDB(idb) {
  const tx = idb.transaction(['meta', 'chunks'], 'readonly');
  const meta = tx.objectStore('meta');
  const [settings, top, dirty] = await Promise.all([
    idbRequest(meta.get('settings')), idbRequest(meta.get('top')), idbRequest(meta.get('dirty'))]);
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
  return { stored, dirty: dirty || [] };
}

// Records each collection's layout as it now stands in the store: its length and the ids at
// both ends, enough to see that records were inserted or removed before the end.
function rememberLayout(db) {
  STORE.saved = {};
  for (const c of COLLECTIONS) {
    const list = db[c];
    STORE.saved[c] = { len: list.length, first: list.length ? list[0] && list[0].id : undefined,
      last: list.length ? list[list.length - 1] && list[list.length - 1].id : undefined };
  }
}

function positionOf(name, id) {
  const list = S.db[name];
  for (let i = list.length - 1, n = 0; i >= 0 && n < 32; i--, n++) if (list[i] && list[i].id === id) return i;
  let map = STORE.pos[name];
  if (!map || map.size !== list.length || !(map.get(id) >= 0 && list[map.get(id)] && list[map.get(id)].id === id)) {
    map = new Map();
    list.forEach((r, i) => { if (r && r.id !== undefined) map.set(r.id, i); });
    STORE.pos[name] = map;
  }
  const p = map.get(id);
  return p === undefined ? -1 : p;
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

function topFields(db) {
  const top = {};
  for (const k of Object.keys(db)) if (k !== 'settings' && !COLLECTIONS.includes(k)) top[k] = db[k];
  return top;
}

function reportSaveFailure(err) {
  console.error('local save failed', err);
  if (typeof toast === 'function') toast('تعذر حفظ البيانات محلياً. المساحة على الجهاز ممتلئة.', 'bad');
}

// Puts the changes noted since the last write, and the queue, into one IndexedDB transaction.
function writeIDB(withQueue) {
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
  const covered = coveredIds(all, notes);
  for (const c of rewrite) covered.set(c, null);
  const tx = STORE.idb.transaction(['meta', 'chunks'], 'readwrite', { durability: 'strict' });
  const meta = tx.objectStore('meta');
  const chunks = tx.objectStore('chunks');
  try {
    meta.put(db.settings, 'settings');
    meta.put(topFields(db), 'top');
    if (withQueue) meta.put(Array.from(S.dirty), 'dirty');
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
    throw err;
  });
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

// The synchronous safety net for hidden and unload: the records changed since the last write
// and those of writes still in flight, which may not complete once the page is gone.
function writeJournal() {
  if (STORE.mode !== 'idb' || !S.db) return;
  if (!hasUnsaved() && STORE.batches.size === 0) return;
  try {
    const wanted = new Map();
    const add = (cov) => {
      for (const [c, ids] of cov) {
        if (ids === null) { wanted.set(c, null); continue; }
        if (wanted.get(c) === null) continue;
        const set = wanted.get(c) || new Set();
        for (const id of ids) set.add(id);
        wanted.set(c, set);
      }
    };
    for (const b of STORE.batches) add(b);
    const current = coveredIds(STORE.all, STORE.notes);
    for (const c of STORE.rewrite) current.set(c, null);
    add(current);
    const recs = {};
    for (const [c, ids] of wanted) {
      if (!ids) continue; // a whole collection is too large for the journal
      for (const id of ids) {
        const p = positionOf(c, id);
        if (p >= 0) (recs[c] ||= []).push(S.db[c][p]);
      }
    }
    const journal = { at: nowISO(), settings: S.db.settings, top: topFields(S.db), recs, dirty: Array.from(S.dirty) };
    lsSet(JOURNAL_KEY, JSON.stringify(journal));
  } catch (e) { /* the store is full or refused: the IndexedDB write still runs */ }
}

function clearJournal() {
  if (!hasUnsaved() && STORE.batches.size === 0) lsRemove(JOURNAL_KEY);
}

// Applies a journal left by an earlier page over the dataset read from IndexedDB.
function applyJournal(db, dirty) {
  const text = lsGet(JOURNAL_KEY);
  if (!text) return false;
  let j;
  try { j = JSON.parse(text); } catch (e) { return false; }
  if (!j || typeof j !== 'object') return false;
  if (j.settings && typeof j.settings === 'object') db.settings = j.settings;
  if (j.top && typeof j.top === 'object') Object.assign(db, j.top);
  for (const [name, list] of Object.entries(j.recs || {})) {
    if (!COLLECTIONS.includes(name) || !Array.isArray(db[name]) || !Array.isArray(list)) continue;
    const idx = new Map(db[name].map((r, i) => [r && r.id, i]));
    for (const r of list) {
      if (!r || r.id === undefined) continue;
      const i = idx.get(r.id);
      if (i === undefined) { idx.set(r.id, db[name].length); db[name].push(r); } else if ((num(r.rev) >= num(db[name][i].rev))) db[name][i] = r;
    }
  }
  if (Array.isArray(j.dirty)) for (const k of filterQueue(j.dirty)) dirty.add(k);
  if (db.audit.length > AUDIT_CAP) db.audit.splice(0, db.audit.length - AUDIT_CAP);
  return true;
}

// Reads the legacy local-storage dataset: null when there is none or it cannot be read (then
// its text is kept aside, never overwritten).
function readLegacy() {
  const text = lsGet(DB_KEY);
  if (text === null) return null;
  try {
    return { db: mergeStored(JSON.parse(text)), dirty: parseQueueText(lsGet(DIRTY_KEY)) };
  } catch (e) {
    console.error('load failed', e);
    return { unreadable: text };
  }
}

function keepAside(text) {
  let key = UNREADABLE_KEY;
  if (lsGet(key) !== null) key = UNREADABLE_KEY + '.' + Date.now();
  try { lsSet(key, text); lsRemove(DB_KEY); } catch (e) {
    // No room for a copy: the text stays where it is, and this store never writes that key.
  }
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

// ---------------------------------------------------------------------------------------------
// Records, document numbers and the audit trail
// ---------------------------------------------------------------------------------------------

function coll(name) { return (S.db && Array.isArray(S.db[name])) ? S.db[name] : []; }

function byId(name, id) { return coll(name).find((r) => r && r.id === id) || null; }

function active(name) { return coll(name).filter((r) => r && !r.deleted); }

function stamp(record, isNew) {
  const at = nowISO();
  record.rev = (Number(record.rev) || 0) + 1;
  record.updatedAt = at;
  if (isNew) {
    record.createdAt = at;
    record.createdBy = S.actorId || null;
  }
  return record;
}

function recordLabel(r) { return (r && (r.code || r.name || r.number)) || ''; }

function markDirty(name, id) {
  if (typeof invalidateLedger === 'function') invalidateLedger(name, id);
  queueKey(name, id);
  S.db.settings.dirty = true;
  noteChange('settings');
  saveLocal();
  if (S.session && typeof schedulePush === 'function') schedulePush();
}

function insert(name, record) {
  if (!Array.isArray(S.db[name])) S.db[name] = [];
  stamp(record, true);
  S.db[name].push(record);
  markDirty(name, record.id);
  audit('create', name, record.id, recordLabel(record), null);
  return record;
}

function update(name, id, patch) {
  const r = byId(name, id);
  if (!r) return null;
  Object.assign(r, patch);
  stamp(r, false);
  markDirty(name, id);
  audit('update', name, id, recordLabel(r), null);
  return r;
}

function softDelete(name, id) {
  const r = byId(name, id);
  if (!r) return null;
  r.deleted = true;
  stamp(r, false);
  markDirty(name, id);
  audit('delete', name, id, recordLabel(r), null);
  return r;
}

// Where each kind's numbers live, so that the scan can see them.
const CODE_COLL = {
  customer: { coll: 'customers', field: 'code' },
  supplier: { coll: 'suppliers', field: 'code' },
  product: { coll: 'products', field: 'code' },
  warehouse: { coll: 'warehouses', field: 'code' },
  receipt: { coll: 'vouchers', field: 'number' },
  payment: { coll: 'vouchers', field: 'number' },
  expense: { coll: 'vouchers', field: 'number' },
  income: { coll: 'vouchers', field: 'number' },
  returns: { coll: 'returns', field: 'number' },
};

// The scan behind each kind of number is kept per collection, field and prefix and carried on
// over records appended since; a change to an earlier record, or a new list, scans again.
const SEQ_SCAN = new Map();

function highestSeq(collection, field, prefix) {
  if (!collection) return 0;
  const list = coll(collection);
  const key = collection + '\u0000' + field + '\u0000' + prefix;
  let scan = SEQ_SCAN.get(key);
  if (!scan || scan.list !== list || scan.upTo > list.length) {
    scan = { coll: collection, list, upTo: 0, max: 0, re: new RegExp('^' + escapeRe(prefix) + '(\\d+)$') };
    SEQ_SCAN.set(key, scan);
  }
  for (let i = scan.upTo; i < list.length; i++) {
    const r = list[i];
    const v = r && r[field];
    const m = scan.re.exec(v === null || v === undefined ? '' : String(v));
    if (m) { const n = parseInt(m[1], 10); if (n > scan.max) scan.max = n; }
  }
  scan.upTo = list.length;
  return scan.max;
}

// A noted change to a record that an earlier scan has already read makes that scan start over.
function forgetSeqScans(name, id) {
  for (const [key, scan] of SEQ_SCAN) {
    if (scan.coll !== name) continue;
    const list = scan.list;
    let fresh = id !== undefined && id !== '';
    if (fresh) {
      fresh = false;
      for (let i = list.length - 1; i >= scan.upTo; i--) if (list[i] && list[i].id === id) { fresh = true; break; }
    }
    if (!fresh) SEQ_SCAN.delete(key);
  }
}

function takeSeq(kind, collection, field, prefix) {
  const st = S.db.settings;
  if (!st.counters || typeof st.counters !== 'object') st.counters = {};
  const cur = Number(st.counters[kind]);
  const next = Math.max(Number.isFinite(cur) ? cur : 0, highestSeq(collection, field, prefix)) + 1;
  st.counters[kind] = next;
  st.rev = (Number(st.rev) || 0) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  noteChange('settings');
  saveLocal();
  return next;
}

function nextCode(kind, prefix) {
  const where = CODE_COLL[kind];
  const n = takeSeq(kind, where ? where.coll : null, where ? where.field : null, prefix);
  return prefix + String(n).padStart(4, '0');
}

function nextInvoiceNo(type) {
  const kind = type === 'sale' ? 'sales' : 'purchase';
  const prefix = (type === 'sale' ? 'S-' : 'P-') + new Date().getFullYear() + '-';
  return prefix + String(takeSeq(kind, 'invoices', 'number', prefix)).padStart(5, '0');
}

function mergeCounters(local, remote) {
  const out = Object.assign({}, remote || {});
  const val = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  for (const k of Object.keys(local || {})) out[k] = Math.max(val(local[k]), val(out[k]));
  return out;
}

const AUDIT_CAP = 2000;

function auditActor() {
  if (S.actorId) return S.actorId;
  if (S.session && S.session.email) return S.session.email;
  return 'system';
}

function audit(action, collection, refId, label, detail) {
  const at = nowISO();
  const row = { id: uid('a_'), ts: at, actor: auditActor(), action, coll: collection, refId,
    label: label || '', detail: detail === undefined ? null : detail, rev: 1, updatedAt: at };
  if (!Array.isArray(S.db.audit)) S.db.audit = [];
  S.db.audit.push(row);
  if (S.db.audit.length > AUDIT_CAP) S.db.audit.splice(0, S.db.audit.length - AUDIT_CAP);
  queueKey('audit', row.id);
  saveLocal();
  return row;
}

// ---------------------------------------------------------------------------------------------
// Company roles
// ---------------------------------------------------------------------------------------------

const ROLE_LABEL = { owner: 'مالك الشركة', sales: 'مدير مبيعات', cashier: 'كاشير', viewer: 'مشاهدة فقط' };

const ROLE_CAN = {
  owner: { all: true },
  sales: keySet(['sales', 'customers_edit', 'receipts', 'reports', 'accounts_view', 'products_view',
    'warehouses_view', 'stock_view', 'customers_view', 'price_edit', 'pos', 'returns', 'returns_purchase']),
  cashier: keySet(['pos', 'expenses', 'returns']),
  viewer: keySet(['reports', 'accounts_view', 'products_view', 'warehouses_view', 'stock_view', 'customers_view']),
};

function keySet(keys) { const o = {}; for (const k of keys) o[k] = true; return o; }

function myRole() { return S.member ? (S.member.role || null) : null; }

function isOwnerRole() { return !S.member || S.member.role === 'owner'; }

function roleAllows(key) {
  if (!S.member) return true;
  const can = Object.prototype.hasOwnProperty.call(ROLE_CAN, S.member.role) ? ROLE_CAN[S.member.role] : null;
  if (!can) return false;
  return can.all === true || can[key] === true;
}

// ---------------------------------------------------------------------------------------------
// Device profiles and permissions
// ---------------------------------------------------------------------------------------------

const PERMISSIONS = [
  { key: 'sales', label: 'إنشاء فواتير مبيعات' },
  { key: 'purchases', label: 'إنشاء فواتير مشتريات' },
  { key: 'price_edit', label: 'تعديل الأسعار' },
  { key: 'accounts_view', label: 'الاطلاع على الحسابات والتقارير' },
  { key: 'treasury', label: 'الخزينة وسندات القبض والصرف' },
  { key: 'stock_edit', label: 'المخازن والتحويلات والجرد' },
  { key: 'masters_edit', label: 'إضافة وتعديل العملاء والموردين والأصناف' },
  { key: 'cancel_docs', label: 'إلغاء الفواتير' },
  { key: 'negative_stock', label: 'السماح بالمخزون السالب' },
  { key: 'users', label: 'إدارة المستخدمين والصلاحيات' },
];

const PERMISSION_KEYS = new Set(PERMISSIONS.map((p) => p.key));

const PERM_TO_ROLE = {
  sales: 'sales', purchases: 'purchases', treasury: 'receipts', stock_edit: 'stock_edit',
  masters_edit: 'masters_edit', users: 'users', cancel_docs: 'cancel_docs',
  negative_stock: 'negative_stock', price_edit: 'price_edit', accounts_view: 'accounts_view',
  pos: 'pos', expenses: 'expenses', returns: 'returns',
};

const OWNER_ID = 'u_admin';
const OWNER_NAME = 'المدير الرئيسي';

function currentActor() {
  if (S.actorId) return byId('appusers', S.actorId);
  return byId('appusers', OWNER_ID) ||
    { id: OWNER_ID, name: OWNER_NAME, role: 'admin', perms: {}, active: true };
}

function can(permission) {
  const actor = currentActor();
  if (!actor) return false;
  if (S.member && S.member.role && S.member.role !== 'owner') {
    const key = Object.prototype.hasOwnProperty.call(PERM_TO_ROLE, permission) ? PERM_TO_ROLE[permission] : permission;
    if (!roleAllows(key)) return false;
  }
  if (actor.role === 'admin') return true;
  // A user profile holds only the keys of the profile form; any other key is for admins alone.
  return PERMISSION_KEYS.has(permission) && !!(actor.perms && actor.perms[permission] === true);
}

function ensureOwnerActor() {
  if (!Array.isArray(S.db.appusers)) S.db.appusers = [];
  if (!byId('appusers', OWNER_ID)) seedAdminUser();
  else if (!S.actorId) S.actorId = OWNER_ID;
}

function seedAdminUser() {
  const at = nowISO();
  const owner = { id: OWNER_ID, name: OWNER_NAME, jobTitle: 'مدير النظام', role: 'admin',
    email: (S.session && S.session.email) || '', pin: '', active: true, perms: {}, rev: 1,
    createdAt: at, updatedAt: at };
  S.db.appusers.push(owner);
  queueKey('appusers', OWNER_ID);
  S.actorId = OWNER_ID;
  saveLocal();
  return owner;
}

// Quick-access codes are kept as salted PBKDF2-SHA-256 hashes; a plain `pin` from older data
// is still accepted until the profile is saved again.
const PIN_ITERATIONS = 100000;

function bytesToHex(buf) { return Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join(''); }
function hexToBytes(hex) { const a = new Uint8Array(hex.length / 2); for (let i = 0; i < a.length; i++) a[i] = parseInt(hex.substr(i * 2, 2), 16); return a; }

async function pinDigest(pin, saltHex, iterations) {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(String(pin)), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: hexToBytes(saltHex), iterations }, key, 256);
  return bytesToHex(bits);
}

// The fields that stand for a code in a profile record; an empty code clears them.
async function hashPin(pin) {
  const s = pin === null || pin === undefined ? '' : String(pin);
  if (s === '') return { pin: '', pinHash: '', pinSalt: '', pinIter: 0 };
  const salt = bytesToHex(crypto.getRandomValues(new Uint8Array(16)));
  return { pin: '', pinHash: await pinDigest(s, salt, PIN_ITERATIONS), pinSalt: salt, pinIter: PIN_ITERATIONS };
}

function hasPin(profile) { return !!(profile && (profile.pinHash || profile.pin)); }

async function verifyPin(profile, typed) {
  if (!profile) return false;
  const s = typed === null || typed === undefined ? '' : String(typed);
  if (profile.pinHash) {
    const got = await pinDigest(s, profile.pinSalt || '', Number(profile.pinIter) || PIN_ITERATIONS);
    let diff = got.length ^ profile.pinHash.length;
    for (let i = 0; i < got.length && i < profile.pinHash.length; i++) diff |= got.charCodeAt(i) ^ profile.pinHash.charCodeAt(i);
    return diff === 0;
  }
  return String(profile.pin || '') === s;
}

function actAs(profile) {
  S.actorId = profile.id;
  if (typeof render === 'function') render();
  toast('تعمل الآن باسم ' + (profile.name || ''), 'ok');
}

function switchActor(id) {
  const profile = byId('appusers', id);
  if (!profile) return;
  if (!hasPin(profile)) { actAs(profile); return; }
  const body = field('أدخل رمز ' + (profile.name || ''),
    '<input class="inp" id="f-pin" data-field="pin" type="password" dir="ltr" maxlength="4" autocomplete="off" inputmode="numeric">');
  const foot = '<button class="btn p" data-act="enter">دخول</button> <button class="btn" data-act="cancel">إلغاء</button>';
  const mid = openModal('رمز الدخول', body, foot, { cls: 'pin-modal', after: () => { const el = $('#f-pin'); if (el) el.focus(); } });
  const root = modalRoot(mid);
  if (!root) return;
  let busy = false;
  const tryEnter = async () => {
    if (busy) return;
    busy = true;
    try {
      const typed = readForm(root).pin;
      if (await verifyPin(profile, typed)) {
        closeModal(mid);
        actAs(profile);
      } else {
        toast('رمز غير صحيح', 'bad');
      }
    } finally { busy = false; }
  };
  root.querySelector('[data-act="enter"]').addEventListener('click', tryEnter);
  root.querySelector('[data-act="cancel"]').addEventListener('click', () => closeModal(mid));
  const pinBox = root.querySelector('#f-pin');
  if (pinBox) pinBox.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); tryEnter(); } });
}

// The element of an open dialog, found by the identifier openModal returned.
function modalRoot(mid) {
  if (typeof document === 'undefined') return null;
  return document.getElementById(String(mid)) || document.querySelector('[data-modal="' + String(mid) + '"]') ||
    $$('.mask').pop() || null;
}

function openUser(id) {
  if (!isOwnerRole() && !permGuard('users')) return;
  try { openUserForm(id); } catch (e) { toast('تعذر فتح نافذة المستخدم: ' + (e && e.message), 'bad'); }
}

function openUserForm(id) {
  const u = id ? byId('appusers', id) : null;
  const role = (u && u.role) || 'user';
  const perms = (u && u.perms) || {};
  const coded = hasPin(u);
  const checks = PERMISSIONS.map((p) =>
    '<label class="chk"><input type="checkbox" data-perm="' + esc(p.key) + '"' + (perms[p.key] === true ? ' checked' : '') +
    '> ' + esc(p.label) + '</label>').join('');
  const body =
    field('الاسم', input('name', u ? u.name : '')) +
    field('المسمى الوظيفي', input('jobTitle', u ? u.jobTitle : '')) +
    field('الدور', select('role', [{ v: 'user', t: 'مستخدم' }, { v: 'admin', t: 'مدير النظام' }], role)) +
    field('البريد الإلكتروني (للدخول)', input('email', u ? u.email : '', { dir: 'ltr', ph: 'name@example.com' })) +
    field('رمز الدخول السريع (4 أرقام)', input('pin', '', { dir: 'ltr', ph: coded ? '••••' : '1234' }),
      coded ? 'اتركه فارغاً للإبقاء على الرمز الحالي' : '') +
    (coded ? '<label class="chk"><input type="checkbox" data-clear-pin> إزالة الرمز</label>' : '') +
    '<div class="perm-head">الصلاحيات</div><div class="perm-grid">' + checks + '</div>';
  const foot = '<button class="btn p" data-act="save">حفظ</button> <button class="btn" data-act="cancel">إلغاء</button>';
  const mid = openModal(u ? 'تعديل مستخدم' : 'مستخدم جديد', body, foot, { wide: true });
  const root = modalRoot(mid);
  if (!root) return;
  const pinBox = root.querySelector('#f-pin');
  if (pinBox) pinBox.setAttribute('maxlength', '4');
  root.querySelector('[data-act="cancel"]').addEventListener('click', () => closeModal(mid));
  root.querySelector('[data-act="save"]').addEventListener('click', async () => {
    const f = readForm(root);
    const permsOut = {};
    for (const p of PERMISSIONS) {
      const box = root.querySelector('[data-perm="' + p.key + '"]');
      permsOut[p.key] = !!(box && box.checked);
    }
    const clear = root.querySelector('[data-clear-pin]');
    const patch = { name: f.name, jobTitle: f.jobTitle, role: f.role, email: f.email, perms: permsOut, active: true };
    // An empty box keeps an existing code; a typed one, or the remove box, replaces it.
    if (!coded || String(f.pin || '') !== '' || (clear && clear.checked)) Object.assign(patch, await hashPin(f.pin));
    else if (u && u.pin && !u.pinHash) Object.assign(patch, await hashPin(u.pin));
    if (u) update('appusers', u.id, patch);
    else insert('appusers', Object.assign({ id: uid('u_') }, patch));
    closeModal(mid);
    if (typeof render === 'function') render();
    toast('تم الحفظ', 'ok');
  });
}

// ---------------------------------------------------------------------------------------------
// Toast
// ---------------------------------------------------------------------------------------------

function toast(msg, kind) {
  if (typeof document === 'undefined' || !document.body || !document.createElement) return;
  let box = document.getElementById('toasts');
  if (!box) {
    box = document.createElement('div');
    box.id = 'toasts';
    document.body.appendChild(box);
  }
  const el = document.createElement('div');
  el.className = 'toast' + (kind ? ' ' + kind : '');
  el.textContent = msg === null || msg === undefined ? '' : String(msg);
  box.appendChild(el);
  setTimeout(() => { el.style.opacity = '0'; el.style.transform = 'translateY(6px)'; }, 2600);
  setTimeout(() => { if (el.remove) el.remove(); }, 3000);
}
