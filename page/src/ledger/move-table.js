'use strict';
// The move table: the stored stock moves read once into typed columns, with each product's
// running quantity and weighted average cost, checked against the records and extended over
// moves appended since.

import { coll } from '../core/collections.js';
import { num, r2, r4 } from '../core/values.js';
import { asText } from './common.js';
import { LEDGER } from './memo.js';

export const MOVE_KINDS_KNOWN = ['sale', 'purchase', 'sale_cancel', 'purchase_cancel', 'sale_return',
  'purchase_return', 'sale_return_cancel', 'purchase_return_cancel', 'transfer_out', 'transfer_in',
  'count_gain', 'count_loss', 'opening'];

function compareMoves(a, b) {
  const da = typeof a.date === 'string' ? a.date : asText(a.date);
  const db = typeof b.date === 'string' ? b.date : asText(b.date);
  if (da !== db) return da < db ? -1 : 1;
  const ca = typeof a.createdAt === 'string' ? a.createdAt : asText(a.createdAt);
  const cb = typeof b.createdAt === 'string' ? b.createdAt : asText(b.createdAt);
  if (ca !== cb) return ca < cb ? -1 : 1;
  return 0;
}

// Puts a move into its product's history: after every move that sorts before it or equal to it.
function placeMove(byProduct, m) {
  let list = byProduct.get(m.productId);
  if (!list) { list = []; byProduct.set(m.productId, list); }
  let i = list.length;
  while (i > 0 && compareMoves(list[i - 1], m) > 0) i--;
  if (i === list.length) list.push(m); else list.splice(i, 0, m);
}

// The move table: the stored moves read into columns, position by position (the record, the
// texts that place it, its product and warehouse as small numbers, its quantity and cost), with
// each product's running figures after the last position. Moves are appended in history order,
// so a product whose moves all come in stored order is worked out in one pass over the columns;
// a product with a move stored out of its place, or with fields that are not plain texts, is
// marked `odd` and worked out from its sorted history instead.
// Emptying the memo keeps the columns but marks them unchecked: the next reader compares every
// position with its record (the same record and the same texts; numbers and the deleted flag are
// read again) and reads again only the positions that differ, so nothing stale can survive.
function newMoveTable(arr) {
  return { arr, n: 0, checked: true, recs: [], pids: [], wids: [], dates: [], ats: [],
    pix: new Int32Array(1024), wix: new Int32Array(1024), qty: new Float64Array(1024), cost: new Float64Array(1024),
    live: new Uint8Array(1024), late: new Uint8Array(1024),
    products: new Map(), productIds: [], warehouses: new Map(), whKeys: [], whOdd: [], reorder: false,
    top: -1, last: [], odd: new Uint8Array(256), oddFields: new Uint8Array(256),
    oddMarks: 0,       // how many times a product was found odd or with odd fields
    // running quantity, value and average per product index, in history order, and the sums per
    // warehouse; for odd products the straight sums in stored order instead (ps, pw)
    rq: new Float64Array(256), rv: new Float64Array(256), ra: new Float64Array(256), rw: [],
    ps: new Float64Array(256), pw: [],
    oddLists: null,    // positions of the odd products' moves in history order (oddPositions)
    sumOrder: [] };    // product indices in the order their first counted move was met
}

function growProducts(t, size) {
  let cap = t.odd.length;
  while (cap < size) cap *= 2;
  const grow = (a, Kind) => { const b = new Kind(cap); b.set(a); return b; };
  t.odd = grow(t.odd, Uint8Array); t.oddFields = grow(t.oddFields, Uint8Array);
  t.rq = grow(t.rq, Float64Array); t.rv = grow(t.rv, Float64Array); t.ra = grow(t.ra, Float64Array); t.ps = grow(t.ps, Float64Array);
}

function growMoveTable(t, size) {
  if (size <= t.pix.length) return;
  let cap = t.pix.length;
  while (cap < size) cap *= 2;
  const grow = (a, Kind) => { const b = new Kind(cap); b.set(a); return b; };
  t.pix = grow(t.pix, Int32Array); t.wix = grow(t.wix, Int32Array);
  t.qty = grow(t.qty, Float64Array); t.cost = grow(t.cost, Float64Array); t.live = grow(t.live, Uint8Array);
  t.late = grow(t.late, Uint8Array);
}

// A warehouse id that is not a plain text, or names a property every object has, would not sum
// as a key of `byWarehouse` the way a plain id does.
function oddWarehouseKey(w) { return typeof w !== 'string' || w in Object.prototype; }

// Reads position i from its record: the texts, the product and warehouse numbers.
function readMovePosition(t, i, m) {
  t.recs[i] = m;
  if (!m) { t.pids[i] = t.wids[i] = t.dates[i] = t.ats[i] = undefined; t.pix[i] = -1; t.live[i] = 0; return; }
  const pid = m.productId, w = m.warehouseId;
  t.pids[i] = pid; t.wids[i] = w; t.dates[i] = m.date; t.ats[i] = m.createdAt;
  let j = t.products.get(pid);
  if (j === undefined) {
    j = t.productIds.length;
    t.products.set(pid, j); t.productIds.push(pid);
    t.last.push(-1); t.rw.push(null); t.pw.push(null);
    if (j >= t.odd.length) growProducts(t, j + 1);
  }
  let k = t.warehouses.get(w);
  if (k === undefined) { k = t.whKeys.length; t.warehouses.set(w, k); t.whKeys.push(w); t.whOdd.push(oddWarehouseKey(w) ? 1 : 0); }
  t.pix[i] = j; t.wix[i] = k;
  readMoveAmounts(t, i, m);
}

function readMoveAmounts(t, i, m) {
  t.live[i] = m.deleted === true ? 0 : 1;
  t.qty[i] = num(m.qty);
  t.cost[i] = num(m.unitCost);
}

// The same, saying whether anything read differs from what the position held.
function rereadMoveAmounts(t, i, m) {
  const live = m.deleted === true ? 0 : 1, q = num(m.qty), c = num(m.unitCost);
  if (t.live[i] === live && t.qty[i] === q && t.cost[i] === c) return false;
  t.live[i] = live; t.qty[i] = q; t.cost[i] = c;
  return true;
}

// Places position i in the history order: a move that sorts at or after every earlier move is in
// place for its product too; one that sorts before an earlier move is compared with its
// product's previous move, and the product becomes odd when it sorts before that one.
// `late` marks a position that sorts before some earlier move; `oddFields` a product with a date
// or creation time that is not a text, an odd warehouse key or a quantity out of all measure,
// whose figures come from the plain pass over its sorted moves.
function orderMovePosition(t, i) {
  const j = t.pix[i];
  t.late[i] = 1;
  if (j < 0) return;
  const d = t.dates[i], a = t.ats[i];
  if (typeof d !== 'string' || typeof a !== 'string') { markOddFields(t, j); t.last[j] = i; return; }
  if (t.whOdd[t.wix[i]] || !(Math.abs(t.qty[i]) < 1e300)) markOddFields(t, j);
  const top = t.top;
  if (top < 0 || d > t.dates[top] || (d === t.dates[top] && a >= t.ats[top])) { t.top = i; t.late[i] = 0; }
  else {
    const p = t.last[j];
    if (p >= 0 && (d < t.dates[p] || (d === t.dates[p] && a < t.ats[p]))) markOdd(t, j);
  }
  t.last[j] = i;
}

// Adds positions from..to-1 to the running figures of their products (the average cost pass,
// and the sum per warehouse in the order the warehouses were first met). For a product in
// stored order those are also its straight sums in stored order; an odd product keeps its
// straight sums apart, and its figures come from its sorted history.
function runMoves(t, from, to) {
  const { pix, wix, qty, cost, live, odd, rq, rv, ra, ps } = t;
  for (let i = from; i < to; i++) {
    if (!live[i]) continue;
    const j = pix[i], k = wix[i], q = qty[i];
    if (odd[j]) {
      if (t.pw[j] === null) { t.pw[j] = []; t.sumOrder.push(j); }
      ps[j] = (ps[j] || 0) + q;
      addWarehouseSum(t.pw[j], k, q);
      continue;
    }
    let c = cost[i];
    let tq = rq[j], tv = rv[j];
    if (q > 0) {
      tq += q; tv += q * c;
    } else {
      const u = -q;
      if (c === 0) c = ra[j];
      tq -= u; tv -= u * c;
    }
    rq[j] = tq; rv[j] = tv;
    if (tq > 0.000001) ra[j] = tv / tq;
    let w = t.rw[j];
    if (w === null) { w = t.rw[j] = []; t.sumOrder.push(j); }
    addWarehouseSum(w, k, q);
  }
}

// A product found out of order keeps its straight sums apart from here on.
function markOdd(t, j) {
  if (t.odd[j]) return;
  t.odd[j] = 1;
  t.oddMarks++;
  if (t.rw[j] !== null) { t.pw[j] = t.rw[j].slice(); t.ps[j] = t.rq[j]; t.rw[j] = null; }
}

function markOddFields(t, j) {
  if (!t.oddFields[j]) { t.oddFields[j] = 1; t.oddMarks++; }
  markOdd(t, j);
}

// Pairs of warehouse number and sum, in the order the warehouses were first met.
function addWarehouseSum(list, k, q) {
  let x = 0;
  while (x < list.length && list[x] !== k) x += 2;
  if (x === list.length) list.push(k, 0);
  list[x + 1] = (list[x + 1] || 0) + q;
}

function resetMoveRuns(t) {
  const np = t.productIds.length;
  t.oddLists = null;
  t.rq.fill(0); t.rv.fill(0); t.ra.fill(0); t.ps.fill(0);
  for (let j = 0; j < np; j++) { t.rw[j] = null; t.pw[j] = null; }
  t.sumOrder = [];
}

// Compares every position with its record; reads again what differs, then works the history
// order (when any text differs) and the running figures out again.
function checkMoveTable(t) {
  const arr = t.arr;
  let moved = false, changed = false;
  for (let i = 0; i < t.n; i++) {
    const m = arr[i];
    if (m === t.recs[i] && m && m.productId === t.pids[i] && m.warehouseId === t.wids[i] && m.date === t.dates[i] &&
      m.createdAt === t.ats[i]) {
      if (rereadMoveAmounts(t, i, m)) changed = true;
    } else {
      if (m || t.recs[i]) moved = true;
      changed = true;
      readMovePosition(t, i, m);
    }
  }
  // Every position as it was: the running figures are the ones a new pass would give.
  if (!changed && !t.reorder) { t.oddLists = null; t.checked = true; return; }
  if (moved || t.reorder) {
    t.reorder = false;
    t.top = -1;
    resetMoveRuns(t);
    t.odd.fill(0); t.oddFields.fill(0);
    for (let j = 0; j < t.productIds.length; j++) t.last[j] = -1;
    for (let i = 0; i < t.n; i++) orderMovePosition(t, i);
  }
  resetMoveRuns(t);
  runMoves(t, 0, t.n);
  t.checked = true;
}

// The move table of the stored moves, checked and extended over moves appended since.
export function moveTable() {
  const arr = coll('stockmoves');
  let t = LEDGER.table;
  if (!t || t.arr !== arr) {
    t = freshMoveTable(arr);
  } else if (!t.checked || t.n > arr.length) {
    if (t.n > arr.length) { t.n = arr.length; t.recs.length = t.pids.length = t.wids.length = t.dates.length = t.ats.length = t.n; t.reorder = true; }
    checkMoveTable(t);
    LEDGER.figures = new Map();
    LEDGER.ledgers = new Map();
    LEDGER.index = null;
  }
  if (t.n < arr.length) extendMoveTable(t, arr.length);
  return t;
}

export function freshMoveTable(arr) {
  LEDGER.figures = new Map();
  LEDGER.ledgers = new Map();
  LEDGER.index = null;
  return (LEDGER.table = newMoveTable(arr));
}

// Reads the stored moves from the table's end up to position `upto` into it: every position is
// placed first, then the running figures take them in one pass (the same sums as taking them one
// by one: a product found out of order keeps its straight sums from its first move either way).
export function extendMoveTable(t, upto) {
  const arr = t.arr, from = t.n;
  const marks = t.oddMarks;
  growMoveTable(t, upto);
  for (let i = from; i < upto; i++) {
    readMovePosition(t, i, arr[i]);
    orderMovePosition(t, i);
  }
  runMoves(t, from, upto);
  t.n = upto;
  extendOddLists(t, from, upto, marks);
  const { figures, ledgers, index } = LEDGER;
  if (!figures.size && !ledgers.size && !index) return;
  for (let i = from; i < upto; i++) {
    const m = arr[i];
    if (!m) continue;
    figures.delete(m.productId);
    ledgers.delete(m.productId);
    if (index && m.deleted !== true) placeMove(index, m);
  }
}

// The moves grouped by product in history order (not deleted ones), built from the move table.
export function moveIndex() {
  const t = moveTable();
  if (LEDGER.index) return LEDGER.index;
  const byProduct = new Map();
  const lists = new Array(t.productIds.length);
  for (let i = 0; i < t.n; i++) {
    if (!t.live[i]) continue;
    const j = t.pix[i];
    let list = lists[j];
    if (!list) { list = lists[j] = []; byProduct.set(t.productIds[j], list); }
    list.push(t.arr[i]);
  }
  for (let j = 0; j < lists.length; j++) if (lists[j] && t.odd[j]) lists[j].sort(compareMoves);
  LEDGER.index = byProduct;
  return byProduct;
}

// The positions of the odd products' moves in history order, gathered from the table in one pass
// without grouping every product; kept while moves are appended (extendOddLists), gathered again
// after the table was checked.
function oddPositions(t, j) {
  if (!t.oddLists) {
    const lists = new Map();
    for (let x = 0; x < t.productIds.length; x++) if (t.odd[x]) lists.set(x, []);
    // A move that sorts at or after every earlier one goes last; any other is put after every
    // move that sorts before it or equal to it (a stable sort of the stored order).
    for (let i = 0; i < t.n; i++) placeOddPosition(t, lists, i);
    t.oddLists = lists;
  }
  return t.oddLists.get(j) || [];
}

// Position i into its odd product's list, after every position gathered before it; nothing for a
// position of a product in stored order, or one that does not count.
function placeOddPosition(t, lists, i) {
  const x = t.pix[i];
  if (!t.live[i] || !t.odd[x]) return;
  const list = lists.get(x), m = t.arr[i];
  if (!t.late[i] && !t.oddFields[x]) { list.push(i); return; }
  let at = list.length;
  while (at > 0 && compareMoves(t.arr[list[at - 1]], m) > 0) at--;
  list.splice(at, 0, i);
}

// The odd products' lists take the positions appended from..to-1 as gathering them all again
// would, since those come after every position gathered: a sale of an odd product then costs a
// few placements instead of a pass over every move. When a product was found odd (or with odd
// fields) among them, its list was never gathered, and all are gathered again on the next read.
function extendOddLists(t, from, to, marks) {
  if (!t.oddLists) return;
  if (t.oddMarks !== marks) { t.oddLists = null; return; }
  for (let i = from; i < to; i++) placeOddPosition(t, t.oddLists, i);
}

// The figures of an odd product: the average cost pass over its positions in history order,
// from the columns, or the plain pass over its moves when its fields are odd.
export function oddFigures(t, j) {
  const at = oddPositions(t, j);
  if (t.oddFields[j]) {
    const p = ledgerPass(at.map((i) => t.arr[i]), false);
    return { qty: p.qty, value: p.value, avg: p.avg, byWarehouse: p.byWarehouse };
  }
  let qty = 0, value = 0, avg = 0;
  const w = [];
  for (const i of at) {
    const q = t.qty[i];
    let c = t.cost[i];
    if (q > 0) {
      qty += q; value += q * c;
    } else {
      const u = -q;
      if (c === 0) c = avg;
      qty -= u; value -= u * c;
    }
    if (qty > 0.000001) avg = value / qty;
    addWarehouseSum(w, t.wix[i], q);
  }
  if (Math.abs(qty) < 0.000001) qty = 0;
  const byWarehouse = {};
  for (let x = 0; x < w.length; x += 2) byWarehouse[t.whKeys[w[x]]] = w[x + 1];
  return { qty: r4(qty), value: r2(value), avg: r4(avg), byWarehouse };
}

// The average cost pass over one product's moves in history order.
export function ledgerPass(moves, withSteps) {
  let qty = 0, value = 0, avg = 0;
  const byWarehouse = {};
  const steps = withSteps ? [] : null;
  for (const m of moves) {
    const q = num(m.qty);
    let c = num(m.unitCost);
    if (q > 0) {
      qty += q; value += q * c;
    } else {
      const u = -q;
      if (c === 0) c = avg;
      qty -= u; value -= u * c;
    }
    if (qty > 0.000001) avg = value / qty;
    byWarehouse[m.warehouseId] = (byWarehouse[m.warehouseId] || 0) + q;
    if (steps) steps.push({ id: m.id, date: m.date, qty, value, avg, move: m });
  }
  if (Math.abs(qty) < 0.000001) qty = 0;
  return { qty: r4(qty), value: r2(value), avg: r4(avg), byWarehouse, steps };
}
