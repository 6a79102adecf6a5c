'use strict';
// The state object `S`, the dataset's collections and defaults, the local-storage keys, and the
// merge rules that every stored dataset goes through when it is read.

import { nowISO } from './values.js';

export const COLLECTIONS = ['customers', 'suppliers', 'products', 'warehouses', 'invoices', 'vouchers',
  'stockmoves', 'returns', 'appusers', 'audit', 'categories'];

export const DB_KEY = 'zelta.db.v1';
export const DIRTY_KEY = 'zelta.dirty.v1';
export const DEVICE_KEY = 'zelta.device.v1';
export const SESSION_KEY = 'zelta.session.v1';
export const SYNC_KEY = 'zelta.sync.v2';
export const UPDATE_SEEN_KEY = 'zelta.updateSeen';
export const FORCE_UPDATE_KEY = 'zelta.forceUpdate';
export const LAST_BACKUP_KEY = 'zelta.lastBackup';
export const EMULATOR_KEY = 'zelta.emulator';
export const SKIP_AUTH_KEY = 'zelta.skipauth';
// Changes not yet committed to IndexedDB, written synchronously when the page is hidden or
// unloaded, and replayed at the next load.
export const JOURNAL_KEY = 'zelta.journal.v1';
// Where an unreadable legacy dataset text, or an unreadable journal, is kept aside.
export const UNREADABLE_KEY = 'zelta.db.v1.unreadable';
export const JOURNAL_UNREADABLE_KEY = 'zelta.journal.v1.unreadable';
// A count sheet being filled in on this device, kept until it is saved or dropped.
export const COUNT_DRAFT_KEY = 'zelta.countDraft.v1';

const DEFAULT_COUNTERS = { customer: 0, supplier: 0, product: 0, sales: 0, purchase: 0, receipt: 0,
  payment: 0, expense: 0, income: 0, transfer: 0, count: 0, returns: 0 };

// The page's one state object. Each field is written only by the file named beside it (its
// owner, which offers the function that sets it); every other file reads it or calls that
// function. The fields of the view state `ui` belong to the screen named for each.
export const S = {
  db: null,               // owner: core/store.js (which dataset is in place)
  //   db.*: core/records.js (its collections, settings and marks)
  user: null,             // owner: cloud/session.js
  session: null,          // owner: cloud/session.js
  sessionRemembered: false, // owner: cloud/session.js (the session is kept across restarts)
  route: 'dashboard',     // owner: shell/router.js
  online: typeof navigator === 'undefined' || navigator.onLine !== false, // owner: cloud/sync-loop.js
  syncing: false,         // owner: cloud/sync.js
  syncState: 'signedout', // owner: cloud/sync.js
  syncMsg: '',            // owner: cloud/sync.js
  lastSyncAt: null,       // owner: cloud/pull.js
  dirty: new Set(),       // owner: core/store-state.js
  conflicts: [],          // owner: cloud/conflicts.js
  deviceId: null,         // owner: shell/boot.js
  actorId: null,          // owner: core/profiles.js
  actorLocked: false,     // owner: core/profiles.js (the device is at the profile chooser)
  ui: {},                 // owner: shell/boot.js
  //   ui.moveFilter: screens/stock.js
  //   ui.retType: screens/returns.js
  //   ui.acct: screens/treasury.js
  //   ui.report: screens/reports.js
  company: null,          // owner: cloud/account-state.js
  member: null,           // owner: cloud/account-state.js
  pendingInvite: null,    // owner: cloud/account-state.js
  accountState: 'signedout', // owner: cloud/account-state.js
  profileName: null,      // owner: account/sign-in.js
  update: null,           // owner: cloud/update.js
  pos: null,              // owner: pos/basket.js
  storeReady: false,      // owner: core/store.js
};

export function defaultSettings(at) {
  return {
    company: 'زلتا', phone: '', address: '', currency: 'EGP', taxRate: 0, openingCash: 0,
    openingCard: 0, expenseCategories: [], negativeStockAllowed: false, setupDone: false,
    counters: Object.assign({}, DEFAULT_COUNTERS), warehousesSeeded: false,
    createdAt: at, updatedAt: at, rev: 1,
  };
}

export function defaultDB() {
  const db = { version: 1, settings: defaultSettings(nowISO()) };
  for (const c of COLLECTIONS) db[c] = [];
  return db;
}

// The merge rules of a stored dataset: defaults filled in, stored fields kept, counters merged,
// any collection that is not a list emptied.
export function mergeStored(stored) {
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

export function filterQueue(list) {
  if (!Array.isArray(list)) return new Set();
  return new Set(list.filter((k) => typeof k === 'string' && k.indexOf('/', 1) > 0));
}

export function parseQueueText(text) {
  try { return filterQueue(JSON.parse(text === null || text === undefined ? '[]' : text)); } catch (e) { return new Set(); }
}

export function lsGet(k) { try { return localStorage.getItem(k); } catch (e) { return null; } }
export function lsSet(k, v) { localStorage.setItem(k, v); }
export function lsRemove(k) { try { localStorage.removeItem(k); } catch (e) { /* nothing to do */ } }

// The document counters of two copies of the settings: the higher of each.
export function mergeCounters(local, remote) {
  const out = Object.assign({}, remote || {});
  const val = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  for (const k of Object.keys(local || {})) out[k] = Math.max(val(local[k]), val(out[k]));
  return out;
}
