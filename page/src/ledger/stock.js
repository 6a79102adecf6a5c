'use strict';
// Stock readers and writers: a product's ledger and figures, stock per warehouse, adding moves
// all or nothing, transfers, stock counts, stock value and the low-stock list.

import { active, byId } from '../core/collections.js';
import { can } from '../core/profiles.js';
import { audit, listFor, nextCode } from '../core/records.js';
import { S } from '../core/state.js';
import { queueKey } from '../core/store-state.js';
import { fmtQty, nowISO, num, r2, r4, todayISO, uid } from '../core/values.js';
import { asText, ledgerCommit, ledgerError, liveRecord } from './common.js';
import { LEDGER, docsLive, movesChanged, sameStamp, stockChanged, stockStamp } from './memo.js';
import { ledgerPass, moveIndex, moveTable, oddFigures } from './move-table.js';

function movesSorted(productId) {
  const list = moveIndex().get(productId);
  return list ? list.slice() : [];
}

// The steps of the same pass (the totals are the product's figures).
function ledgerSteps(moves) { return ledgerPass(moves, true).steps; }

function computeProductLedger(productId) {
  const moves = movesSorted(productId);
  const t = moveTable();
  const j = t.products.get(productId);
  if (j !== undefined && !t.odd[j]) {
    const f = productFigures(productId);
    return { qty: f.qty, value: f.value, avg: f.avg, byWarehouse: Object.assign({}, f.byWarehouse), moves, steps: ledgerSteps(moves) };
  }
  const p = ledgerPass(moves, true);
  return { qty: p.qty, value: p.value, avg: p.avg, byWarehouse: p.byWarehouse, moves, steps: p.steps };
}

export function productLedger(productId) {
  moveTable();
  let l = LEDGER.ledgers.get(productId);
  if (!l) { l = computeProductLedger(productId); LEDGER.ledgers.set(productId, l); }
  return l;
}

// The ledger's figures without its history, for readers that need only the totals: from the
// running figures of the move table, or for an odd product from its sorted history.
export function productFigures(productId) {
  const t = moveTable();
  let f = LEDGER.figures.get(productId);
  if (f) return f;
  const j = t.products.get(productId);
  if (j === undefined) f = { qty: 0, value: 0, avg: 0, byWarehouse: {} };
  else if (t.odd[j]) f = oddFigures(t, j);
  else {
    let qty = t.rq[j];
    if (Math.abs(qty) < 0.000001) qty = 0;
    const byWarehouse = {};
    const w = t.rw[j];
    if (w) for (let x = 0; x < w.length; x += 2) byWarehouse[t.whKeys[w[x]]] = w[x + 1];
    f = { qty: r4(qty), value: r2(t.rv[j]), avg: r4(t.ra[j]), byWarehouse };
  }
  LEDGER.figures.set(productId, f);
  return f;
}

export function avgCostOf(productId) {
  const f = productFigures(productId);
  if (f.avg > 0) return f.avg;
  const p = byId('products', productId);
  return p ? num(p.purchasePrice) : 0;
}

export function stockOf(productId, warehouseId) {
  const f = productFigures(productId);
  if (warehouseId !== undefined && warehouseId !== null && warehouseId !== '') return r4(f.byWarehouse[warehouseId] || 0);
  return f.qty;
}

export function totalStock(productId) {
  const t = moveTable();
  const j = t.products.get(productId);
  if (j === undefined) return 0;
  return r4((t.odd[j] ? t.ps[j] : t.rq[j]) || 0);
}

// Appends a move without queueing it: a document's moves are queued together once all of its
// tests have passed, and taken back out when one refuses. The move table takes it in on the
// next read.
export function placeNewMove(fields) {
  const at = nowISO();
  const m = Object.assign({ id: uid('m_'), date: todayISO(), createdAt: at, note: '', rev: 1, updatedAt: at }, fields);
  listFor('stockmoves').push(m);
  stockChanged();
  return m;
}

export function addMove(fields) {
  const m = placeNewMove(fields);
  queueKey('stockmoves', m.id);
  return m;
}

// Runs a document's writing so that a refusal leaves none of its moves behind.
export function allOrNothing(fn) {
  const arr = listFor('stockmoves');
  const mark = arr.length;
  try {
    return fn();
  } catch (err) {
    if (arr.length > mark) {
      arr.splice(mark);
      movesChanged();
    }
    throw err;
  }
}

function mayGoNegative() {
  return !!(S.db && S.db.settings && S.db.settings.negativeStockAllowed === true) && can('negative_stock');
}

export function enoughStock(available, q) { return !(available + 0.0001 < q) || mayGoNegative(); }

// The refusal of a document line that takes more of a product than a warehouse holds.
export function shortStockMessage(product, warehouse, available) {
  return 'الكمية المتاحة من "' + asText(product.name) + '" في ' + asText(warehouse.name) + ' هي ' + fmtQty(available) + ' فقط';
}

export function createTransfer(input) {
  const q = num(input.qty);
  if (!(q > 0)) throw ledgerError('الكمية يجب أن تكون أكبر من صفر');
  if (input.fromId === input.toId) throw ledgerError('اختر مخزنين مختلفين');
  if (!liveRecord('products', input.productId)) throw ledgerError('صنف غير موجود');
  if (!liveRecord('warehouses', input.fromId) || !liveRecord('warehouses', input.toId)) throw ledgerError('اختر المخزن');
  const available = stockOf(input.productId, input.fromId);
  if (!enoughStock(available, q)) throw ledgerError('الكمية المتاحة ' + fmtQty(available) + ' فقط');
  const cost = avgCostOf(input.productId);
  const id = uid('tr_');
  const number = nextCode('transfer', 'TR-');
  const base = { productId: input.productId, unitCost: cost, refType: 'transfer', refId: id,
    date: input.date || todayISO(), note: 'تحويل ' + number };
  // What the user typed on the transfer form stays with its moves, next to the generated note.
  const notes = asText(input.notes).trim();
  if (notes) base.notes = notes;
  addMove(Object.assign({}, base, { warehouseId: input.fromId, qty: -q, kind: 'transfer_out' }));
  addMove(Object.assign({}, base, { warehouseId: input.toId, qty: q, kind: 'transfer_in' }));
  audit('transfer', 'stockmoves', id, number, { productId: input.productId, fromId: input.fromId, toId: input.toId, qty: q });
  ledgerCommit(docsLive());
  return { id, number };
}

export function createStockCount(input) {
  if (!liveRecord('products', input.productId)) throw ledgerError('صنف غير موجود');
  if (!liveRecord('warehouses', input.warehouseId)) throw ledgerError('اختر المخزن');
  const current = stockOf(input.productId, input.warehouseId);
  const target = num(input.counted);
  const diff = r4(target - current);
  if (Math.abs(diff) < 0.0001) return { diff: 0 };
  const cost = avgCostOf(input.productId);
  const id = uid('sc_');
  const number = nextCode('count', 'CNT-');
  addMove({ productId: input.productId, warehouseId: input.warehouseId, qty: diff, unitCost: cost,
    kind: diff > 0 ? 'count_gain' : 'count_loss', refType: 'count', refId: id,
    date: input.date || todayISO(), note: 'جرد ' + number });
  audit('count', 'stockmoves', id, number, { productId: input.productId, warehouseId: input.warehouseId,
    before: current, after: target, diff });
  ledgerCommit(docsLive());
  return { diff, number, id };
}

export function stockValue() {
  const stamp = stockStamp();
  if (LEDGER.stock && sameStamp(LEDGER.stock.stamp, stamp)) return LEDGER.stock.value;
  stockChanged();
  const table = moveTable();
  let t = 0;
  for (const p of active('products')) {
    // The product's quantity and average as its figures give them, read straight from the table.
    const j = table.products.get(p.id);
    let qty, avg;
    if (j === undefined) { qty = 0; avg = 0; }
    else if (table.odd[j]) { const f = productFigures(p.id); qty = f.qty; avg = f.avg; }
    else { qty = table.rq[j]; if (Math.abs(qty) < 0.000001) qty = 0; qty = r4(qty); avg = r4(table.ra[j]); }
    if (qty > 0) t += qty * (avg || num(p.purchasePrice));
  }
  LEDGER.stock = { stamp, value: r2(t) };
  return LEDGER.stock.value;
}

export function lowStockList() {
  const out = [];
  for (const p of active('products')) {
    const min = num(p.minQty);
    const qty = totalStock(p.id);
    if (min > 0 && qty <= min) out.push({ product: p, qty, min });
  }
  return out.map((e, i) => [e, i]).sort((a, b) => ((a[0].qty - a[0].min) - (b[0].qty - b[0].min)) || (a[1] - b[1]))
    .map((e) => e[0]);
}
