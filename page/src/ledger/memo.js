'use strict';
// The ledger's memo. Figures are kept until the dataset changes. `invalidateLedger()` empties
// everything; `invalidateLedger(collection, id)`, after one record was written, drops only what
// that record can feed. The ledger's own writes keep what they did not change: a move is taken into the move
// table, a document adds its effect to the document figures (or takes it back out when
// cancelled). Each memo also remembers which lists it was built from, so a dataset replaced, or
// changed by other means, is never read from a stale memo.

import { onRecordChange } from '../core/changes.js';
import { S } from '../core/state.js';

export const LEDGER = {
  table: null,            // the stored moves in columns with each product's running figures (moveTable)
  index: null,            // Map productId -> moves in history order (moveIndex)
  figures: new Map(),     // productId -> { qty, value, avg, byWarehouse }
  ledgers: new Map(),     // productId -> product ledger with moves and steps
  totals: new WeakMap(),  // saved invoice -> its invoiceTotals (savedTotals)
  docs: null,             // document figures (docFigures)
  docsStamp: null,        // what they were built from
  stock: null,            // { stamp, value } of stockValue
  kpis: new Map(),        // "from|to" -> key figures
  kpisStamp: null,        // the party and product lists they counted
  moves: null,            // accountMoves
  facts: { arr: null },   // the amounts of the saved invoices by place (invoiceFactsAt)
  vfacts: null,           // the same for the vouchers (voucherFactsAt)
};

// What one written record of each collection can change in the figures. Customers and
// suppliers feed their own balances through their opening balances (and so the receivables,
// payables and counts of the key figures); a product feeds the stock value through its purchase
// price and its deleted flag (the low-stock list and the fallback cost read products afresh);
// moves feed every stock figure; documents feed the document figures. Warehouses, device
// profiles, the audit trail and categories feed nothing memoised here. Any other collection
// empties everything.
const LEDGER_FEEDS = {
  customers: ['customerBalances'], suppliers: ['supplierBalances'], products: ['stock'], stockmoves: ['moves'],
  invoices: ['docs'], vouchers: ['docs'], returns: ['docs'],
  warehouses: [], appusers: [], audit: [], categories: [],
};

const LEDGER_DROPS = {
  customerBalances: () => partiesChanged('customer'),
  supplierBalances: () => partiesChanged('supplier'),
  stock: () => stockChanged(),
  moves: () => movesChanged(),
  docs: () => docsChanged(),
};

export function invalidateLedger(name) {
  const feeds = name === undefined ? null : LEDGER_FEEDS[name];
  if (!feeds || !Object.prototype.hasOwnProperty.call(LEDGER_FEEDS, name)) {
    movesChanged();
    docsChanged();
    return;
  }
  for (const f of feeds) LEDGER_DROPS[f]();
}
// A record written through the core drops what it feeds.
onRecordChange((name) => invalidateLedger(name));

// The stored moves may have changed anywhere: the move table is checked again on its next read.
export function movesChanged() {
  if (LEDGER.table) LEDGER.table.checked = false;
  LEDGER.index = null;
  LEDGER.figures = new Map();
  LEDGER.ledgers = new Map();
  stockChanged();
}

export function docsChanged() {
  LEDGER.docs = null;
  LEDGER.docsStamp = null;
  derivedChanged();
}

// The figures worked out from the document figures.
export function derivedChanged() {
  LEDGER.kpis = new Map();
  LEDGER.moves = null;
  if (LEDGER.docs) { LEDGER.docs.balances = { customer: null, supplier: null }; LEDGER.docs.partyTotals = {}; }
}

function partiesChanged(kind) {
  LEDGER.kpis = new Map();
  if (LEDGER.docs) { LEDGER.docs.balances[kind] = null; LEDGER.docs.partyTotals[kind] = null; }
}

export function stockChanged() {
  LEDGER.stock = null;
  LEDGER.kpis = new Map();
}

export function listStamp(names, extra) {
  const db = S.db || {};
  const out = [db].concat(extra);
  for (const c of names) { const l = db[c]; out.push(l, l ? l.length : 0); }
  return out;
}

// The document figures were built from these lists and opening amounts.
export function docsStamp() {
  const st = (S.db && S.db.settings) || {};
  return listStamp(['invoices', 'vouchers', 'returns'], [st.openingCash, st.openingCard]);
}
export function stockStamp() { return listStamp(['products', 'stockmoves'], []); }

export function sameStamp(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The document figures when they are current, for a write to bring up to date.
export function docsLive() { return LEDGER.docs && sameStamp(LEDGER.docsStamp, docsStamp()) ? LEDGER.docs : null; }

// The document figures as last built, current or not (null: none built); builds nothing.
export function docFiguresHeld() { return LEDGER.docs; }

// The memo holds the move table of these moves, checked and nearly up to date, and current
// document figures: the key figures read from it without a long pass.
export function figuresWarm(moves) {
  const t = LEDGER.table;
  return !!(t && t.arr === moves && t.checked && moves.length - t.n < 5000 && docsLive());
}
