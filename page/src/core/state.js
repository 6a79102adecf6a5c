'use strict';
// The state object `S`, the dataset's collections and defaults, the local-storage keys, and the
// merge rules that every stored dataset goes through when it is read.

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
// Where an unreadable legacy dataset text, or an unreadable journal, is kept aside.
const UNREADABLE_KEY = 'zelta.db.v1.unreadable';
const JOURNAL_UNREADABLE_KEY = 'zelta.journal.v1.unreadable';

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
  actorLocked: false,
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
