'use strict';
// The ledger: stock moves and weighted average cost, transfers and stock counts, sales and
// purchase invoices, vouchers and the two money accounts, expense categories, returns, party
// balances, key figures and party statements. Nothing financial is stored as a running total:
// every figure is worked out from the documents and memoised until the dataset changes.

// ---------------------------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------------------------

function ledgerError(message) { return new Error(message); }

// A document that exists and is not flagged deleted.
function liveRecord(name, id) {
  if (id === undefined || id === null || id === '') return null;
  const r = byId(name, id);
  return r && !r.deleted ? r : null;
}

// The collection a write appends to, put in place when the dataset lacks it.
function listFor(name) {
  if (!Array.isArray(S.db[name])) S.db[name] = [];
  return S.db[name];
}

function isApproved(r) { return !!r && !r.deleted && r.status === 'approved'; }

function creatorFields() {
  const s = S.session;
  return { createdByUid: (s && s.uid) || null, createdByEmail: (s && s.email) || null };
}

// The end of every ledger write: the dataset is marked changed, the document figures are
// brought up to date (by `apply`, when they were current before the write), the dataset is saved
// locally and, when an account is signed in, a push is scheduled.
function ledgerCommit(live, apply) {
  if (S.db && S.db.settings) { S.db.settings.dirty = true; noteChange('settings'); }
  if (live && LEDGER.docs === live) {
    if (apply) apply(live);
    derivedChanged();
    LEDGER.docsStamp = docsStamp();
  } else {
    docsChanged();
  }
  saveLocal();
  if (S.session && typeof schedulePush === 'function') schedulePush();
}

function sum(list, f) {
  let t = 0;
  for (const x of list || []) t += qn(f ? f(x) : x);
  return t;
}

function asText(v) { return typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v); }

// `num` for the loops over every document: a finite number is read at once, a field left out (or
// null) is 0 without going through the text reader, anything else goes through `num`, with the
// same value (a -0 stays -0, which counts as 0 everywhere).
function qn(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  return v === undefined || v === null ? 0 : num(v);
}

// ---------------------------------------------------------------------------------------------
// Memo. Figures are kept until the dataset changes. `invalidateLedger()` empties everything;
// `invalidateLedger(collection, id)`, after one record was written, drops only what that record
// can feed. The ledger's own writes keep what they did not change: a move is taken into the move
// table, a document adds its effect to the document figures (or takes it back out when
// cancelled). Each memo also remembers which lists it was built from, so a dataset replaced, or
// changed by other means, is never read from a stale memo.
// ---------------------------------------------------------------------------------------------

const LEDGER = {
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

function invalidateLedger(name) {
  const feeds = name === undefined ? null : LEDGER_FEEDS[name];
  if (!feeds || !Object.prototype.hasOwnProperty.call(LEDGER_FEEDS, name)) {
    movesChanged();
    docsChanged();
    return;
  }
  for (const f of feeds) LEDGER_DROPS[f]();
}

// The stored moves may have changed anywhere: the move table is checked again on its next read.
function movesChanged() {
  if (LEDGER.table) LEDGER.table.checked = false;
  LEDGER.index = null;
  LEDGER.figures = new Map();
  LEDGER.ledgers = new Map();
  stockChanged();
}

function docsChanged() {
  LEDGER.docs = null;
  LEDGER.docsStamp = null;
  derivedChanged();
}

// The figures worked out from the document figures.
function derivedChanged() {
  LEDGER.kpis = new Map();
  LEDGER.moves = null;
  if (LEDGER.docs) { LEDGER.docs.balances = { customer: null, supplier: null }; LEDGER.docs.partyTotals = {}; }
}

function partiesChanged(kind) {
  LEDGER.kpis = new Map();
  if (LEDGER.docs) { LEDGER.docs.balances[kind] = null; LEDGER.docs.partyTotals[kind] = null; }
}

function stockChanged() {
  LEDGER.stock = null;
  LEDGER.kpis = new Map();
}

function listStamp(names, extra) {
  const db = S.db || {};
  const out = [db].concat(extra);
  for (const c of names) { const l = db[c]; out.push(l, l ? l.length : 0); }
  return out;
}

// The document figures were built from these lists and opening amounts.
function docsStamp() {
  const st = (S.db && S.db.settings) || {};
  return listStamp(['invoices', 'vouchers', 'returns'], [st.openingCash, st.openingCard]);
}
function stockStamp() { return listStamp(['products', 'stockmoves'], []); }

function sameStamp(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The document figures when they are current, for a write to bring up to date.
function docsLive() { return LEDGER.docs && sameStamp(LEDGER.docsStamp, docsStamp()) ? LEDGER.docs : null; }

// ---------------------------------------------------------------------------------------------
// Stock moves and weighted average cost
// ---------------------------------------------------------------------------------------------

const MOVE_KINDS_KNOWN = ['sale', 'purchase', 'sale_cancel', 'purchase_cancel', 'sale_return',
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
  t.live[i] = m.deleted ? 0 : 1;
  t.qty[i] = qn(m.qty);
  t.cost[i] = qn(m.unitCost);
}

// The same, saying whether anything read differs from what the position held (a 0 that became
// -0 counts as a difference: the running figures are worked out again from exactly these).
function rereadMoveAmounts(t, i, m) {
  const live = m.deleted ? 0 : 1, q = qn(m.qty), c = qn(m.unitCost);
  if (t.live[i] === live && Object.is(t.qty[i], q) && Object.is(t.cost[i], c)) return false;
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
  if (typeof d !== 'string' || typeof a !== 'string') { t.oddFields[j] = 1; markOdd(t, j); t.last[j] = i; return; }
  if (t.whOdd[t.wix[i]] || !(Math.abs(t.qty[i]) < 1e300)) { t.oddFields[j] = 1; markOdd(t, j); }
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
  if (t.rw[j] !== null) { t.pw[j] = t.rw[j].slice(); t.ps[j] = t.rq[j]; t.rw[j] = null; }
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
function moveTable() {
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

function freshMoveTable(arr) {
  LEDGER.figures = new Map();
  LEDGER.ledgers = new Map();
  LEDGER.index = null;
  return (LEDGER.table = newMoveTable(arr));
}

// Reads the stored moves from the table's end up to position `upto` into it: every position is
// placed first, then the running figures take them in one pass (the same sums as taking them one
// by one: a product found out of order keeps its straight sums from its first move either way).
function extendMoveTable(t, upto) {
  const arr = t.arr, from = t.n;
  growMoveTable(t, upto);
  for (let i = from; i < upto; i++) {
    readMovePosition(t, i, arr[i]);
    orderMovePosition(t, i);
  }
  runMoves(t, from, upto);
  t.oddLists = null;
  t.n = upto;
  const { figures, ledgers, index } = LEDGER;
  if (!figures.size && !ledgers.size && !index) return;
  for (let i = from; i < upto; i++) {
    const m = arr[i];
    if (!m) continue;
    figures.delete(m.productId);
    ledgers.delete(m.productId);
    if (index && !m.deleted) placeMove(index, m);
  }
}

// The moves grouped by product in history order (not deleted ones), built from the move table.
function moveIndex() {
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
// without grouping every product; kept until the table changes.
function oddPositions(t, j) {
  if (!t.oddLists) {
    const lists = new Map();
    for (let x = 0; x < t.productIds.length; x++) if (t.odd[x]) lists.set(x, []);
    // A move that sorts at or after every earlier one goes last; any other is put after every
    // move that sorts before it or equal to it (a stable sort of the stored order).
    for (let i = 0; i < t.n; i++) {
      const x = t.pix[i];
      if (!t.live[i] || !t.odd[x]) continue;
      const list = lists.get(x), m = t.arr[i];
      if (!t.late[i] && !t.oddFields[x]) { list.push(i); continue; }
      let at = list.length;
      while (at > 0 && compareMoves(t.arr[list[at - 1]], m) > 0) at--;
      list.splice(at, 0, i);
    }
    t.oddLists = lists;
  }
  return t.oddLists.get(j) || [];
}

// The figures of an odd product: the average cost pass over its positions in history order,
// from the columns, or the plain pass over its moves when its fields are odd.
function oddFigures(t, j) {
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

function movesSorted(productId) {
  const list = moveIndex().get(productId);
  return list ? list.slice() : [];
}

// The average cost pass over one product's moves in history order.
function ledgerPass(moves, withSteps) {
  let qty = 0, value = 0, avg = 0;
  const byWarehouse = {};
  const steps = withSteps ? [] : null;
  for (const m of moves) {
    const q = qn(m.qty);
    let c = qn(m.unitCost);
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

function productLedger(productId) {
  moveTable();
  let l = LEDGER.ledgers.get(productId);
  if (!l) { l = computeProductLedger(productId); LEDGER.ledgers.set(productId, l); }
  return l;
}

// The ledger's figures without its history, for readers that need only the totals: from the
// running figures of the move table, or for an odd product from its sorted history.
function productFigures(productId) {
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

function avgCostOf(productId) {
  const f = productFigures(productId);
  if (f.avg > 0) return f.avg;
  const p = byId('products', productId);
  return p ? qn(p.purchasePrice) : 0;
}

function stockOf(productId, warehouseId) {
  const f = productFigures(productId);
  if (warehouseId !== undefined && warehouseId !== null && warehouseId !== '') return r4(f.byWarehouse[warehouseId] || 0);
  return f.qty;
}

// Straight sums of the stored moves, in stored order, from the move table.
function stockMap() {
  const t = moveTable();
  const keys = t.whKeys;
  const out = new Map();
  for (const j of t.sumOrder) {
    const pid = t.productIds[j], w = t.odd[j] ? t.pw[j] : t.rw[j];
    for (let x = 0; x < w.length; x += 2) out.set(pid + '|' + keys[w[x]], w[x + 1]);
  }
  return out;
}

function totalStock(productId) {
  const t = moveTable();
  const j = t.products.get(productId);
  if (j === undefined) return 0;
  return r4((t.odd[j] ? t.ps[j] : t.rq[j]) || 0);
}

// Appends a move without queueing it: a document's moves are queued together once all of its
// tests have passed, and taken back out when one refuses. The move table takes it in on the
// next read.
function placeNewMove(fields) {
  const at = nowISO();
  const m = Object.assign({ id: uid('m_'), date: todayISO(), createdAt: at, note: '', rev: 1, updatedAt: at }, fields);
  listFor('stockmoves').push(m);
  stockChanged();
  return m;
}

function addMove(fields) {
  const m = placeNewMove(fields);
  queueKey('stockmoves', m.id);
  return m;
}

// Runs a document's writing so that a refusal leaves none of its moves behind.
function allOrNothing(fn) {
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

function enoughStock(available, q) { return !(available + 0.0001 < q) || mayGoNegative(); }

function createTransfer(input) {
  const q = qn(input.qty);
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

function createStockCount(input) {
  if (!liveRecord('products', input.productId)) throw ledgerError('صنف غير موجود');
  if (!liveRecord('warehouses', input.warehouseId)) throw ledgerError('اختر المخزن');
  const current = stockOf(input.productId, input.warehouseId);
  const target = qn(input.counted);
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

function stockValue() {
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
    if (qty > 0) t += qty * (avg || qn(p.purchasePrice));
  }
  LEDGER.stock = { stamp, value: r2(t) };
  return LEDGER.stock.value;
}

function lowStockList() {
  const out = [];
  for (const p of active('products')) {
    const min = qn(p.minQty);
    const qty = totalStock(p.id);
    if (min > 0 && qty <= min) out.push({ product: p, qty, min });
  }
  return out.map((e, i) => [e, i]).sort((a, b) => ((a[0].qty - a[0].min) - (b[0].qty - b[0].min)) || (a[1] - b[1]))
    .map((e) => e[0]);
}

// ---------------------------------------------------------------------------------------------
// Sales and purchase invoices
// ---------------------------------------------------------------------------------------------

const PAYMENT_LABEL = { cash: 'نقدي', card: 'بطاقة', credit: 'آجل', mixed: 'مختلط' };

function lineNet(line) { return r2(qn(line.qty) * qn(line.price) - qn(line.discount)); }

function invoiceTotals(inv) {
  let qp = 0, disc = 0, cost = 0;
  for (const l of inv.lines || []) {
    qp += qn(l.qty) * qn(l.price);
    disc += qn(l.discount);
    cost += qn(l.costTotal);
  }
  const extra = qn(inv.extraDiscount);
  const total = r2(qp - disc - extra);
  const paid = r2(inv.paid);
  const c = r2(cost);
  return { sub: r2(qp), discount: r2(disc + extra), total, paid, remaining: r2(total - paid), cost: c, profit: r2(total - c) };
}

// The totals of a saved invoice. Its lines never change after saving, so they are kept, also
// across `invalidateLedger`, for as long as the record shows the same lines, amounts and revision
// (a record replaced or changed by a pull is worked out again).
function savedTotals(inv) {
  const hit = LEDGER.totals.get(inv);
  if (hit && hit.lines === inv.lines && hit.paid === inv.paid && hit.extra === inv.extraDiscount && hit.rev === inv.rev) return hit.t;
  const t = invoiceTotals(inv);
  LEDGER.totals.set(inv, { lines: inv.lines, paid: inv.paid, extra: inv.extraDiscount, rev: inv.rev, t });
  return t;
}

// The cash and card parts of a mixed payment. Without a split the whole paid amount goes to the
// cash box; with one, the parts must add up to the paid amount, which may be left out.
function mixedSplit(input) {
  const cash = r2(input.paidCash), card = r2(input.paidCard);
  const given = input.paid !== undefined && input.paid !== null && input.paid !== '';
  const paid = r2(input.paid);
  if (cash === 0 && card === 0) return { paid, paidCash: paid, paidCard: 0 };
  if (!given || paid === 0) return { paid: r2(cash + card), paidCash: cash, paidCard: card };
  if (Math.abs(r2(cash + card) - paid) >= 0.005) throw ledgerError('مجموع المدفوع نقداً وبالبطاقة يجب أن يساوي المبلغ المدفوع');
  return { paid, paidCash: cash, paidCard: card };
}

function createInvoice(input) {
  const type = input.type;
  if (type !== 'sale' && type !== 'purchase') throw ledgerError('نوع فاتورة غير معروف');
  const live = docsLive();
  const lines = Array.isArray(input.lines) ? input.lines : [];
  if (!lines.length) throw ledgerError('أضف صنفاً واحداً على الأقل');
  const number = nextInvoiceNo(type);
  const at = nowISO();
  const paymentType = input.paymentType || 'cash';
  const inv = {
    id: uid('inv_'), type, number, date: input.date || todayISO(), partyId: input.partyId || null, partyName: '',
    warehouseId: input.warehouseId, lines: [], extraDiscount: r2(input.extraDiscount), paid: r2(input.paid),
    paymentType, acct: input.acct || (paymentType === 'card' ? 'card' : 'cash'), notes: input.notes || '',
    status: 'approved', total: 0, rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(inv, true);
  Object.assign(inv, creatorFields());
  const party = inv.partyId ? byId(type === 'sale' ? 'customers' : 'suppliers', inv.partyId) : null;
  inv.partyName = party ? asText(party.name) : '';
  const split = paymentType === 'mixed' ? mixedSplit(input) : null;
  if (split) { inv.paid = split.paid; inv.paidCash = split.paidCash; inv.paidCard = split.paidCard; }
  const wh = liveRecord('warehouses', inv.warehouseId);
  if (!wh) throw ledgerError('اختر المخزن');
  const moves = allOrNothing(() => {
    const written = [];
    for (const given of lines) {
      const p = liveRecord('products', given.productId);
      if (!p) throw ledgerError('صنف غير موجود');
      const q = qn(given.qty);
      if (!(q > 0)) throw ledgerError('الكمية يجب أن تكون أكبر من صفر');
      const price = qn(given.price);
      const discount = qn(given.discount);
      const net = r2(q * price - discount);
      const line = { productId: p.id, code: asText(p.code), name: asText(p.name), unit: asText(p.unit), qty: q, price, discount, total: net };
      if (type === 'sale') {
        const available = stockOf(p.id, wh.id);
        if (!enoughStock(available, q)) {
          throw ledgerError('الكمية المتاحة من "' + asText(p.name) + '" في ' + asText(wh.name) + ' هي ' + fmtQty(available) + ' فقط');
        }
        let c = avgCostOf(p.id);
        if (!c) c = qn(p.purchasePrice);
        line.costUnit = r4(c);
        line.costTotal = r2(q * c);
        written.push(placeNewMove({ productId: p.id, warehouseId: wh.id, qty: -q, unitCost: line.costUnit, kind: 'sale',
          refType: 'invoice', refId: inv.id, date: inv.date, note: 'فاتورة مبيعات ' + number }));
      } else {
        line.costUnit = r4(net / q);
        line.costTotal = net;
        written.push(placeNewMove({ productId: p.id, warehouseId: wh.id, qty: q, unitCost: line.costUnit, kind: 'purchase',
          refType: 'invoice', refId: inv.id, date: inv.date, note: 'فاتورة مشتريات ' + number }));
      }
      inv.lines.push(line);
    }
    return written;
  });
  const t = invoiceTotals(inv);
  inv.total = t.total;
  if (inv.paid > t.total) {
    const excess = r2(inv.paid - t.total);
    inv.paid = t.total;
    if (split) {
      // Change is given back from the cash part first.
      const fromCash = Math.min(excess, Math.max(0, inv.paidCash));
      inv.paidCash = r2(inv.paidCash - fromCash);
      inv.paidCard = r2(inv.paidCard - (excess - fromCash));
    }
  }
  listFor('invoices').push(inv);
  for (const m of moves) queueKey('stockmoves', m.id);
  queueKey('invoices', inv.id);
  audit('approve', 'invoices', inv.id, number, { type, total: t.total });
  ledgerCommit(live, (d) => { if (d.invoiceById && !d.invoiceById.has(inv.id)) d.invoiceById.set(inv.id, inv); addInvoiceFigures(d, inv, 1); });
  return inv;
}

function cancelInvoice(id, reason) {
  const inv = liveRecord('invoices', id);
  if (!inv) throw ledgerError('الفاتورة غير موجودة');
  if (inv.status === 'cancelled') throw ledgerError('الفاتورة ملغاة بالفعل');
  for (const l of inv.lines || []) {
    if (returnQtyOf(inv.id, l.productId) > 0.00005) {
      throw ledgerError('لا يمكن إلغاء فاتورة عليها مرتجعات؛ اعكس المرتجعات أولاً');
    }
  }
  const live = docsLive();
  const counted = isApproved(inv);
  const sale = inv.type === 'sale';
  for (const l of inv.lines || []) {
    addMove({ productId: l.productId, warehouseId: inv.warehouseId, qty: sale ? qn(l.qty) : -qn(l.qty),
      unitCost: qn(l.costUnit), kind: sale ? 'sale_cancel' : 'purchase_cancel', refType: 'invoice', refId: inv.id,
      date: todayISO(), note: 'إلغاء فاتورة ' + inv.number });
  }
  inv.status = 'cancelled';
  inv.cancelReason = reason || '';
  inv.cancelledAt = nowISO();
  stamp(inv, false);
  queueKey('invoices', inv.id);
  audit('cancel', 'invoices', inv.id, inv.number, { reason: reason || '' });
  ledgerCommit(live, (d) => { if (counted) addInvoiceFigures(d, inv, -1); });
  return inv;
}

// ---------------------------------------------------------------------------------------------
// Vouchers, money accounts and expense categories
// ---------------------------------------------------------------------------------------------

const VOUCHER_KINDS = {
  receipt: { kind: 'receipt', label: 'سند قبض', dir: 1, party: 'customer', prefix: 'RC' },
  payment: { kind: 'payment', label: 'سند صرف', dir: -1, party: 'supplier', prefix: 'PV' },
  expense: { kind: 'expense', label: 'مصروف', dir: -1, party: null, prefix: 'EX' },
  income: { kind: 'income', label: 'إيراد آخر', dir: 1, party: null, prefix: 'IN' },
};
const UNKNOWN_VOUCHER = { kind: null, label: 'سند غير معروف النوع', dir: 0, party: null, prefix: '' };
const DEFAULT_EXPENSE_CATS = ['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة'];
// Which kind a voucher of each kind is reversed into; receipts and payments are cancelled instead.
const VOUCHER_REVERSAL = { expense: 'income', income: 'expense' };

const VOUCHER_GUARD = { sig: null, at: 0 };
const RETURN_GUARD = { sig: null, at: 0 };
const GUARD_MS = 4000;

function isVoucherKind(kind) { return Object.prototype.hasOwnProperty.call(VOUCHER_KINDS, kind); }
function voucherMeta(kind) { return isVoucherKind(kind) ? VOUCHER_KINDS[kind] : UNKNOWN_VOUCHER; }
function voucherLabel(kind) { return voucherMeta(kind).label; }
function voucherDir(kind) { return voucherMeta(kind).dir; }

function approvedInvoices(type) {
  return coll('invoices').filter((r) => isApproved(r) && (!type || r.type === type));
}
function approvedVouchers(kind) {
  return coll('vouchers').filter((r) => isApproved(r) && (!kind || r.kind === kind));
}

function invAcct(inv) { return inv && inv.acct === 'card' ? 'card' : 'cash'; }
function invCashPart(inv) {
  if (inv.paymentType === 'mixed') return r2(inv.paidCash);
  return invAcct(inv) === 'cash' ? r2(inv.paid) : 0;
}
function invCardPart(inv) {
  if (inv.paymentType === 'mixed') return r2(inv.paidCard);
  return invAcct(inv) === 'card' ? r2(inv.paid) : 0;
}
function voucherAcct(v) { return v && v.method && v.method !== 'cash' ? 'card' : 'cash'; }

function createVoucher(input) {
  const kind = input.kind;
  if (!isVoucherKind(kind)) throw ledgerError('نوع سند غير معروف');
  const meta = VOUCHER_KINDS[kind];
  const amount = r2(input.amount);
  if (!(amount > 0)) throw ledgerError('المبلغ يجب أن يكون أكبر من صفر');
  const sig = [kind, amount, input.date || '', input.category || '', input.partyId || '', input.method || 'cash', input.notes || ''].join('|');
  const nowMs = Date.now();
  if (VOUCHER_GUARD.sig === sig && nowMs - VOUCHER_GUARD.at < GUARD_MS) throw ledgerError('تم تسجيل هذه العملية بالفعل');
  const number = nextCode(kind, meta.prefix + '-');
  const live = docsLive();
  const at = nowISO();
  const v = {
    id: uid('v_'), kind, number, date: input.date || todayISO(), amount, partyId: input.partyId || null, partyName: '',
    method: input.method || 'cash', category: input.category || '', notes: input.notes || '', status: 'approved',
    rev: 0, createdAt: at, updatedAt: at, reversalOf: input.reversalOf || null,
  };
  stamp(v, true);
  Object.assign(v, creatorFields());
  if (v.partyId && meta.party) {
    const p = byId(meta.party === 'customer' ? 'customers' : 'suppliers', v.partyId);
    v.partyName = p ? asText(p.name) : '';
  }
  if (meta.party && !v.partyId) throw ledgerError('اختر ' + (meta.party === 'customer' ? 'العميل' : 'المورد'));
  listFor('vouchers').push(v);
  queueKey('vouchers', v.id);
  audit('approve', 'vouchers', v.id, number, { kind, amount });
  ledgerCommit(live, (d) => addVoucherFigures(d, v, 1));
  VOUCHER_GUARD.sig = sig;
  VOUCHER_GUARD.at = Date.now();
  return v;
}

function cancelVoucher(id, reason) {
  const v = liveRecord('vouchers', id);
  if (!v) throw ledgerError('السند غير موجود');
  if (v.status === 'cancelled') throw ledgerError('السند ملغى بالفعل');
  const reversal = v.reversedBy ? byId('vouchers', v.reversedBy) : null;
  if (isApproved(reversal)) throw ledgerError('لا يمكن إلغاء سند معكوس؛ ألغِ سند العكس أولاً');
  const live = docsLive();
  const counted = isApproved(v);
  v.status = 'cancelled';
  v.cancelReason = reason || '';
  v.cancelledAt = nowISO();
  stamp(v, false);
  queueKey('vouchers', v.id);
  // Cancelling a reversing voucher puts the reversed one back as it was, open to a new reversal.
  const original = v.reversalOf ? byId('vouchers', v.reversalOf) : null;
  if (original && original.reversedBy === v.id) {
    delete original.reversedBy;
    delete original.reversedAt;
    stamp(original, false);
    queueKey('vouchers', original.id);
  }
  audit('cancel', 'vouchers', v.id, v.number, { reason: reason || '' });
  ledgerCommit(live, (d) => { if (counted) addVoucherFigures(d, v, -1); });
  return v;
}

function reverseVoucher(id, reason) {
  const v = liveRecord('vouchers', id);
  if (!v) throw ledgerError('السند غير موجود');
  if (v.status !== 'approved') throw ledgerError('لا يمكن عكس سند غير معتمد');
  if (v.reversedBy) throw ledgerError('هذا السند معكوس بالفعل');
  const into = VOUCHER_REVERSAL[v.kind];
  if (!into) throw ledgerError('سندات القبض والصرف تُلغى ولا تُعكس');
  const nv = createVoucher({
    kind: into, amount: v.amount, date: todayISO(), method: v.method || 'cash',
    category: 'عكس ' + (v.category || voucherLabel(v.kind)), partyId: v.partyId || null,
    notes: 'عكس ' + v.number + (reason ? ' · ' + reason : ''), reversalOf: v.id,
  });
  v.reversedBy = nv.id;
  v.reversedAt = nowISO();
  stamp(v, false);
  queueKey('vouchers', v.id);
  audit('reverse', 'vouchers', v.id, v.number, { by: nv.number, reason: reason || '' });
  ledgerCommit(docsLive());
  return nv;
}

function unknownDocuments() {
  const out = [];
  const raw = (v) => (v === undefined || v === null ? '(بدون حقل النوع)' : String(v));
  for (const v of coll('vouchers')) {
    if (!v || v.deleted || isVoucherKind(v.kind)) continue;
    out.push({ coll: 'vouchers', id: v.id, raw: raw(v.kind), number: v.number || v.id, amount: qn(v.amount), at: v.date || '' });
  }
  for (const r of coll('returns')) {
    if (!r || r.deleted || RETURN_KINDS_KNOWN.includes(r.type)) continue;
    out.push({ coll: 'returns', id: r.id, raw: raw(r.type), number: r.number || r.id, amount: qn(r.total), at: r.date || '' });
  }
  for (const m of coll('stockmoves')) {
    if (!m || m.deleted || MOVE_KINDS_KNOWN.includes(m.kind)) continue;
    out.push({ coll: 'stockmoves', id: m.id, raw: raw(m.kind), number: m.note || m.id, amount: qn(m.qty), at: m.date || '' });
  }
  return out;
}

function mapVoucherKind(id, kind) {
  const v = byId('vouchers', id);
  if (!v) throw ledgerError('المستند غير موجود');
  if (!isVoucherKind(kind)) throw ledgerError('نوع غير معروف');
  if (isVoucherKind(v.kind)) throw ledgerError('نوع هذا السند معروف بالفعل');
  const live = docsLive();
  const from = v.kind === undefined || v.kind === null ? null : String(v.kind);
  v.kind = kind;
  stamp(v, false);
  queueKey('vouchers', v.id);
  audit('fix_kind', 'vouchers', v.id, v.number || '', { from, to: kind });
  ledgerCommit(live, (d) => { if (isApproved(v)) addVoucherFigures(d, v, 1); });
  return v;
}

function accountBalance(acct) {
  return r2(docFigures().accounts[acct === 'card' ? 'card' : 'cash']);
}
function cashBalance() { return accountBalance('cash'); }
function cardBalance() { return accountBalance('card'); }
function treasuryBalance() { return r2(cashBalance() + cardBalance()); }

function accountMoves() {
  docFigures();
  if (LEDGER.moves) return LEDGER.moves.slice();
  const out = [];
  const add = (doc, kind, label, amount, dir, acct) => out.push({ date: doc.date, at: doc.createdAt, kind, label, ref: doc.number, amount, dir, acct });
  for (const type of ['sale', 'purchase']) {
    const label = type === 'sale' ? 'فاتورة مبيعات ' : 'فاتورة مشتريات ';
    const dir = type === 'sale' ? 1 : -1;
    for (const inv of approvedInvoices(type)) {
      const cash = invCashPart(inv), card = invCardPart(inv);
      if (cash !== 0) add(inv, type, label + inv.number, cash, dir, 'cash');
      if (card !== 0) add(inv, type, label + inv.number, card, dir, 'card');
    }
  }
  for (const r of approvedReturns()) {
    if (!RETURN_KINDS_KNOWN.includes(r.type)) continue;
    const e = returnCashEffect(r);
    if (!e.acct || e.amount === 0) continue;
    add(r, r.type, (r.type === 'sale_return' ? 'مرتجع مبيعات ' : 'مرتجع مشتريات ') + r.number, Math.abs(e.amount), e.amount > 0 ? 1 : -1, e.acct);
  }
  for (const v of approvedVouchers()) {
    const meta = voucherMeta(v.kind);
    add(v, v.kind, meta.label + ' ' + v.number + (v.partyName ? ' · ' + v.partyName : ''), qn(v.amount), meta.dir, voucherAcct(v));
  }
  const keyed = out.map((e, i) => [asText(e.date) + '\u0000' + asText(e.at), i, e]);
  keyed.sort((a, b) => (a[0] < b[0] ? 1 : a[0] > b[0] ? -1 : a[1] - b[1]));
  LEDGER.moves = keyed.map((k) => k[2]);
  return LEDGER.moves.slice();
}

function accountMovesWithBalance() {
  const st = S.db.settings || {};
  const bal = { cash: r2(st.openingCash), card: r2(st.openingCard) };
  const oldest = accountMoves().reverse().map((e) => {
    if (e.dir === 1) bal[e.acct] = r2(bal[e.acct] + e.amount);
    else if (e.dir === -1) bal[e.acct] = r2(bal[e.acct] - e.amount);
    return Object.assign({}, e, { balance: bal[e.acct] });
  });
  return oldest.reverse();
}

function expenseCats() {
  const st = S.db.settings;
  if (!Array.isArray(st.expenseCategories) || st.expenseCategories.length === 0) st.expenseCategories = DEFAULT_EXPENSE_CATS.slice();
  return st.expenseCategories;
}

function addExpenseCategory(name) {
  const n = asText(name).trim();
  if (!n) throw ledgerError('اكتب اسم الفئة');
  const list = expenseCats();
  if (list.includes(n)) throw ledgerError('هذه الفئة موجودة');
  list.push(n);
  const st = S.db.settings;
  st.rev = qn(st.rev) + 1;
  st.updatedAt = nowISO();
  ledgerCommit(docsLive());
  return n;
}

// ---------------------------------------------------------------------------------------------
// Returns
// ---------------------------------------------------------------------------------------------

const RETURN_KINDS_KNOWN = ['sale_return', 'purchase_return'];
const REFUND_LABEL = { cash: 'نقدية', card: 'بطاقة', credit: 'على الحساب' };

function retSign(r) { return qn(r.sign) || 1; }

function approvedReturns(type) {
  if (S.db && !Array.isArray(S.db.returns)) S.db.returns = [];
  return coll('returns').filter((r) => isApproved(r) && (!type || r.type === type));
}

function invoiceReturns(invoiceId) {
  return (docFigures().returnsByInvoice.get(invoiceId) || []).filter((r) => !r.reverses && retSign(r) > 0);
}

function returnQtyOf(invoiceId, productId) {
  let t = 0;
  for (const r of docFigures().returnsByInvoice.get(invoiceId) || []) {
    const s = retSign(r);
    for (const l of r.lines || []) if (l.productId === productId) t += qn(l.qty) * s;
  }
  return r4(t);
}

function firstLineOf(inv, productId) {
  return (inv && inv.lines || []).find((l) => l.productId === productId) || null;
}

function returnableQty(invoiceId, productId) {
  const inv = invoiceOf(invoiceId);
  const line = firstLineOf(inv, productId);
  if (!line) return 0;
  return r4(qn(line.qty) - returnQtyOf(invoiceId, productId));
}

function returnRefundDefault(inv) {
  if (inv.paymentType === 'credit') return 'credit';
  return invAcct(inv) === 'card' ? 'card' : 'cash';
}

function createReturn(input) {
  const inv = liveRecord('invoices', input.invoiceId);
  if (!inv) throw ledgerError('الفاتورة غير موجودة');
  if (inv.status !== 'approved') throw ledgerError('لا يمكن الإرجاع على فاتورة ملغاة');
  const sale = inv.type === 'sale';
  const kept = (Array.isArray(input.lines) ? input.lines : []).filter((l) => qn(l.qty) > 0);
  if (!kept.length) throw ledgerError('حدد كمية لصنف واحد على الأقل');
  const sig = [inv.id, kept.map((l) => l.productId + ':' + qn(l.qty)).join(','), input.reason || ''].join('|');
  if (RETURN_GUARD.sig === sig && Date.now() - RETURN_GUARD.at < GUARD_MS) throw ledgerError('تم تسجيل هذا المرتجع بالفعل');
  const lines = [];
  const taken = new Map(); // quantities of the same product on earlier lines of this return
  let running = 0;
  for (const k of kept) {
    const il = firstLineOf(inv, k.productId);
    if (!il) throw ledgerError('الصنف ليس في الفاتورة');
    const q = qn(k.qty);
    const before = taken.get(k.productId) || 0;
    const available = r4(returnableQty(inv.id, k.productId) - before);
    if (q > available + 0.0001) {
      throw ledgerError('لا يمكن إرجاع ' + fmtQty(q) + ' من "' + asText(il.name) + '": المتاح للإرجاع ' + fmtQty(available));
    }
    taken.set(k.productId, before + q);
    const price = qn(il.price);
    const costUnit = qn(il.costUnit);
    const line = { productId: il.productId, code: il.code, name: il.name, unit: il.unit, qty: q, price, discount: 0,
      total: r2(q * price), costUnit, costTotal: r2(q * costUnit) };
    running += line.total;
    lines.push(line);
  }
  const total = r2(running);
  const refundMethod = input.refundMethod || returnRefundDefault(inv);
  const live = docsLive();
  const number = nextCode('returns', 'R-');
  const at = nowISO();
  const ret = {
    id: uid('ret_'), type: sale ? 'sale_return' : 'purchase_return', number, date: input.date || todayISO(),
    invoiceId: inv.id, invoiceNumber: inv.number, partyId: inv.partyId || null, partyName: inv.partyName || '',
    warehouseId: inv.warehouseId, lines, total, refundMethod, reason: input.reason || '', sign: 1, status: 'approved',
    rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(ret, true);
  Object.assign(ret, creatorFields());
  for (const l of lines) {
    addMove({ productId: l.productId, warehouseId: inv.warehouseId, qty: sale ? l.qty : -l.qty, unitCost: l.costUnit,
      kind: sale ? 'sale_return' : 'purchase_return', refType: 'return', refId: ret.id, date: ret.date,
      note: (sale ? 'مرتجع مبيعات ' : 'مرتجع مشتريات ') + number });
  }
  listFor('returns').push(ret);
  queueKey('returns', ret.id);
  audit('return', 'returns', ret.id, number, { invoice: inv.number, total, refund: refundMethod });
  ledgerCommit(live, (d) => addReturnFigures(d, ret, 1));
  RETURN_GUARD.sig = sig;
  RETURN_GUARD.at = Date.now();
  return ret;
}

function reverseReturn(id, reason) {
  const r = liveRecord('returns', id);
  if (!r) throw ledgerError('المرتجع غير موجود');
  if (r.status !== 'approved') throw ledgerError('المرتجع ملغى بالفعل');
  if (r.reversedBy) throw ledgerError('هذا المرتجع معكوس بالفعل');
  if (r.reverses || retSign(r) < 0) throw ledgerError('هذا المستند عكس لمرتجع ولا يمكن عكسه');
  if (!RETURN_KINDS_KNOWN.includes(r.type)) throw ledgerError('نوع غير معروف');
  const sale = r.type === 'sale_return';
  const live = docsLive();
  const number = nextCode('returns', 'R-');
  const at = nowISO();
  const rev = {
    id: uid('ret_'), type: r.type, number, date: todayISO(), invoiceId: r.invoiceId, invoiceNumber: r.invoiceNumber,
    partyId: r.partyId || null, partyName: r.partyName || '', warehouseId: r.warehouseId,
    lines: (r.lines || []).map((l) => Object.assign({}, l)), total: r.total, refundMethod: r.refundMethod,
    reason: 'عكس ' + r.number + (reason ? ' · ' + reason : ''), sign: -1, reverses: r.id, status: 'approved',
    rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(rev, true);
  rev.createdByUid = creatorFields().createdByUid;
  for (const l of rev.lines) {
    addMove({ productId: l.productId, warehouseId: r.warehouseId, qty: sale ? -qn(l.qty) : qn(l.qty), unitCost: qn(l.costUnit),
      kind: sale ? 'sale_return_cancel' : 'purchase_return_cancel', refType: 'return', refId: rev.id, date: rev.date,
      note: 'عكس مرتجع ' + r.number });
  }
  listFor('returns').push(rev);
  queueKey('returns', rev.id);
  r.reversedBy = rev.id;
  r.reversedAt = nowISO();
  stamp(r, false);
  queueKey('returns', r.id);
  audit('reverse', 'returns', r.id, r.number, { by: number, reason: reason || '' });
  ledgerCommit(live, (d) => addReturnFigures(d, rev, 1));
  return rev;
}

function returnCashEffect(r) {
  const s = retSign(r);
  if (r.refundMethod === 'credit') return { acct: null, amount: 0 };
  let amount = r2(qn(r.total) * s);
  const acct = r.refundMethod === 'card' ? 'card' : 'cash';
  if (r.type === 'sale_return') amount = -amount;
  return { acct, amount: amount === 0 ? 0 : amount };
}

// ---------------------------------------------------------------------------------------------
// Document figures: one pass over invoices, vouchers and returns gives every party's balance,
// both money accounts and the returns of each invoice.
// ---------------------------------------------------------------------------------------------

function partyEntry(map, id) {
  let e = map.get(id);
  if (!e) { e = { debit: 0, credit: 0, invoices: [], vouchers: [], returns: [] }; map.set(id, e); }
  return e;
}

function dayBucket(d, date) {
  const k = asText(date);
  let b = d.days.get(k);
  if (!b) { b = { sales: 0, cogs: 0, purchases: 0, salesCount: 0, purchaseCount: 0, expenses: 0, income: 0 }; d.days.set(k, b); }
  return b;
}

// The effect of one approved invoice on the figures, added (sign 1) or taken back out (-1).
function addInvoiceFigures(d, inv, sign) {
  const t = savedTotals(inv);
  addInvoiceAmounts(d, inv, sign, t.total, t.cost, t.paid, invCashPart(inv), invCardPart(inv));
}

function addInvoiceAmounts(d, inv, sign, total, cost, paid, cash, card) {
  const sale = inv.type === 'sale';
  if (!sale && inv.type !== 'purchase') return;
  const dir = sale ? sign : -sign;
  d.accounts.cash += dir * cash;
  d.accounts.card += dir * card;
  const b = dayBucket(d, inv.date);
  if (sale) { b.sales += sign * total; b.cogs += sign * cost; b.salesCount += sign; }
  else { b.purchases += sign * total; b.purchaseCount += sign; }
  if (!inv.partyId) return;
  const e = partyEntry(sale ? d.customers : d.suppliers, inv.partyId);
  // Customers: the total is owed, the paid amount settles it. Suppliers: the other way round.
  if (sale) { e.debit += sign * total; e.credit += sign * paid; } else { e.credit += sign * total; e.debit += sign * paid; }
  if (sign > 0) e.invoices.push(inv); else e.invoices = e.invoices.filter((x) => x !== inv);
}

// The amounts of every saved invoice by its place in the list, in flat lists that one pass
// reads quickly; a place holding another record, or the same record changed, is worked out again.
function emptyFacts(arr) {
  return { arr, recs: [], revs: [], paids: [], lines: [], extras: [],
    total: [], cost: [], paid: [], cash: [], card: [], side: [], day: [], party: [],
    days: new Map(), dayKeys: [], parties: new Map(), partyKeys: [] };
}

// The amounts of invoice i, and its side (1 sale, 2 purchase, 0 neither), the place of its date
// among the dates met and of its party among the parties met (-1 for none). A saved invoice
// changes only through a stamp, which raises its revision, or when a pull copies a new line list
// onto it; both are seen here, and the amounts and places are worked out again.
function invoiceFactsAt(i, inv) {
  const f = LEDGER.facts;
  if (f.recs[i] === inv && f.revs[i] === inv.rev && f.paids[i] === inv.paid && f.lines[i] === inv.lines && f.extras[i] === inv.extraDiscount) return;
  // The total, cost and paid amount exactly as invoiceTotals gives them, without keeping the
  // whole totals of every invoice: the facts are kept themselves.
  let qp = 0, disc = 0, cost = 0;
  const lines = inv.lines;
  if (lines) for (const l of lines) { qp += qn(l.qty) * qn(l.price); disc += qn(l.discount); cost += qn(l.costTotal); }
  f.recs[i] = inv; f.revs[i] = inv.rev; f.paids[i] = inv.paid; f.lines[i] = lines; f.extras[i] = inv.extraDiscount;
  f.total[i] = r2(qp - disc - qn(inv.extraDiscount)); f.cost[i] = r2(cost); f.paid[i] = r2(inv.paid);
  f.cash[i] = invCashPart(inv); f.card[i] = invCardPart(inv);
  f.side[i] = inv.type === 'sale' ? 1 : inv.type === 'purchase' ? 2 : 0;
  f.day[i] = factPlace(f.days, f.dayKeys, asText(inv.date));
  f.party[i] = inv.partyId ? factPlace(f.parties, f.partyKeys, inv.partyId) : -1;
}

function factPlace(map, keys, key) {
  let x = map.get(key);
  if (x === undefined) { x = keys.length; map.set(key, x); keys.push(key); }
  return x;
}

// The invoices' part of the document figures, from their facts: the same sums, in the same
// order, as adding each invoice with addInvoiceAmounts, with the day totals and party entries
// found by place instead of by text.
function addInvoiceFacts(d, invoices, places) {
  const f = LEDGER.facts;
  const { buckets, custs, supps } = places;
  let cash = d.accounts.cash, card = d.accounts.card;
  for (let i = 0; i < invoices.length; i++) {
    const inv = invoices[i];
    if (!isApproved(inv)) continue;
    invoiceFactsAt(i, inv);
    const side = f.side[i];
    if (side === 0) continue;
    const sale = side === 1;
    const dir = sale ? 1 : -1;
    cash += dir * f.cash[i];
    card += dir * f.card[i];
    const x = f.day[i];
    let b = buckets[x];
    if (b === undefined) b = buckets[x] = dayBucket(d, f.dayKeys[x]);
    const total = f.total[i];
    if (sale) { b.sales += total; b.cogs += f.cost[i]; b.salesCount += 1; } else { b.purchases += total; b.purchaseCount += 1; }
    const y = f.party[i];
    if (y < 0) continue;
    const list = sale ? custs : supps;
    let e = list[y];
    if (e === undefined) e = list[y] = partyEntry(sale ? d.customers : d.suppliers, f.partyKeys[y]);
    if (sale) { e.debit += total; e.credit += f.paid[i]; } else { e.credit += total; e.debit += f.paid[i]; }
    e.invoices.push(inv);
  }
  d.accounts.cash = cash;
  d.accounts.card = card;
}

function addVoucherFigures(d, v, sign) {
  const meta = voucherMeta(v.kind);
  if (meta.dir === 0) return;
  const amount = sign * qn(v.amount);
  d.accounts[voucherAcct(v)] += meta.dir * amount;
  if (v.kind === 'expense') dayBucket(d, v.date).expenses += amount;
  if (v.kind === 'income') dayBucket(d, v.date).income += amount;
  if (!v.partyId || !meta.party) return;
  const e = partyEntry(meta.party === 'customer' ? d.customers : d.suppliers, v.partyId);
  if (v.kind === 'receipt') e.credit += amount; else e.debit += amount;
  if (sign > 0) e.vouchers.push(v); else e.vouchers = e.vouchers.filter((x) => x !== v);
}

// What the voucher pass reads of voucher i: the fields it was read from, and its kind, account,
// amount and the places of its date and party (the same places as the invoices'). A voucher
// whose record or any of those fields differs is read again.
function voucherFactsAt(vf, i, v) {
  if (vf.recs[i] === v && vf.amounts[i] === v.amount && vf.kinds[i] === v.kind && vf.methods[i] === v.method &&
    vf.dates[i] === v.date && vf.partyIds[i] === v.partyId) return;
  const f = LEDGER.facts;
  const meta = voucherMeta(v.kind);
  vf.recs[i] = v; vf.amounts[i] = v.amount; vf.kinds[i] = v.kind; vf.methods[i] = v.method; vf.dates[i] = v.date; vf.partyIds[i] = v.partyId;
  vf.dir[i] = meta.dir;
  vf.card[i] = voucherAcct(v) === 'card' ? 1 : 0;
  vf.amount[i] = qn(v.amount);
  vf.day[i] = v.kind === 'expense' || v.kind === 'income' ? factPlace(f.days, f.dayKeys, asText(v.date)) : -1;
  vf.party[i] = v.partyId && meta.party ? factPlace(f.parties, f.partyKeys, v.partyId) : -1;
}

// The vouchers' part of the document figures: the same sums, in the same order, as adding each
// approved voucher with addVoucherFigures.
function addVoucherFacts(d, vouchers, places) {
  if (!LEDGER.vfacts || LEDGER.vfacts.arr !== vouchers || LEDGER.vfacts.facts !== LEDGER.facts) {
    LEDGER.vfacts = { arr: vouchers, facts: LEDGER.facts, recs: [], amounts: [], kinds: [], methods: [], dates: [], partyIds: [],
      dir: [], card: [], amount: [], day: [], party: [] };
  }
  const vf = LEDGER.vfacts, f = LEDGER.facts;
  const { buckets, custs, supps } = places;
  for (let i = 0; i < vouchers.length; i++) {
    const v = vouchers[i];
    if (!isApproved(v)) continue;
    voucherFactsAt(vf, i, v);
    const dir = vf.dir[i];
    if (dir === 0) continue;
    const amount = vf.amount[i];
    if (vf.card[i]) d.accounts.card += dir * amount; else d.accounts.cash += dir * amount;
    const x = vf.day[i];
    if (x >= 0) {
      let b = buckets[x];
      if (b === undefined) b = buckets[x] = dayBucket(d, f.dayKeys[x]);
      if (v.kind === 'expense') b.expenses += amount; else b.income += amount;
    }
    const y = vf.party[i];
    if (y < 0) continue;
    const receipt = v.kind === 'receipt';
    const list = receipt ? custs : supps;
    let e = list[y];
    if (e === undefined) e = list[y] = partyEntry(receipt ? d.customers : d.suppliers, f.partyKeys[y]);
    if (receipt) e.credit += amount; else e.debit += amount;
    e.vouchers.push(v);
  }
}

// Returns stay approved: their effect is only ever added.
function addReturnFigures(d, r, sign) {
  let list = d.returnsByInvoice.get(r.invoiceId);
  if (!list) { list = []; d.returnsByInvoice.set(r.invoiceId, list); }
  list.push(r);
  if (!RETURN_KINDS_KNOWN.includes(r.type)) return;
  const e = returnCashEffect(r);
  if (e.acct) d.accounts[e.acct] += sign * e.amount;
  if (r.refundMethod !== 'credit' || !r.partyId) return;
  const amount = sign * qn(r.total) * retSign(r);
  const p = partyEntry(r.type === 'sale_return' ? d.customers : d.suppliers, r.partyId);
  if (r.type === 'sale_return') p.credit += amount; else p.debit += amount;
  p.returns.push(r);
}

// One pass over invoices, vouchers and returns gives every party's balance, both money accounts,
// the day totals of the key figures and the returns of each invoice.
function docFigures() {
  const stamp = docsStamp();
  if (LEDGER.docs && sameStamp(LEDGER.docsStamp, stamp)) return LEDGER.docs;
  const st = (S.db && S.db.settings) || {};
  const d = { customers: new Map(), suppliers: new Map(), accounts: { cash: qn(st.openingCash), card: qn(st.openingCard) },
    returnsByInvoice: new Map(), invoiceById: null, days: new Map(),
    balances: { customer: null, supplier: null }, partyTotals: {} };
  const invoices = coll('invoices');
  if (LEDGER.facts.arr !== invoices) LEDGER.facts = emptyFacts(invoices);
  const places = { buckets: [], custs: [], supps: [] };
  addInvoiceFacts(d, invoices, places);
  addVoucherFacts(d, coll('vouchers'), places);
  for (const r of approvedReturns()) addReturnFigures(d, r, 1);
  derivedChanged();
  LEDGER.docs = d;
  LEDGER.docsStamp = stamp;
  return d;
}

// An invoice by id (the first stored with it), through a map built on the first look-up.
function invoiceOf(id) {
  const d = docFigures();
  if (!d.invoiceById) {
    const m = new Map();
    for (const inv of coll('invoices')) if (inv && !m.has(inv.id)) m.set(inv.id, inv);
    d.invoiceById = m;
  }
  return d.invoiceById.get(id) || null;
}

function partyColl(kind) { return kind === 'supplier' ? 'suppliers' : 'customers'; }

// Every party's balance, worked out once per dataset change (and again when the party list was
// replaced or grew by other means).
function partyBalances(kind) {
  const figs = docFigures();
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const stamp = listStamp([partyColl(k)], []);
  const hit = figs.balances[k];
  if (hit && sameStamp(hit.stamp, stamp)) return hit.map;
  figs.partyTotals[k] = null;
  const entries = k === 'supplier' ? figs.suppliers : figs.customers;
  const out = new Map();
  for (const p of coll(partyColl(k))) {
    if (!p || out.has(p.id)) continue;
    const e = entries.get(p.id);
    const open = r2(p.openingBalance);
    // A customer owes debits less credits; the business owes a supplier credits less debits.
    const b = e ? (k === 'customer' ? open + e.debit - e.credit : open + e.credit - e.debit) : open;
    out.set(p.id, r2(b));
  }
  figs.balances[k] = { stamp, map: out };
  return out;
}

function customerBalance(id) { const b = partyBalances('customer').get(id); return b === undefined ? 0 : b; }
function supplierBalance(id) { const b = partyBalances('supplier').get(id); return b === undefined ? 0 : b; }

function partyTotals(kind) {
  const figs = docFigures();
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const bal = partyBalances(k);
  const hit = figs.partyTotals[k];
  if (hit) return Object.assign({}, hit);
  let owed = 0, prepaid = 0, count = 0;
  for (const p of active(partyColl(k))) {
    const b = bal.get(p.id) || 0;
    if (b > 0) owed += b; else prepaid += -b;
    count++;
  }
  owed = r2(owed); prepaid = r2(prepaid);
  figs.partyTotals[k] = { owed, prepaid, net: r2(owed - prepaid), count };
  return Object.assign({}, figs.partyTotals[k]);
}

function inPeriod(date, from, to) {
  const d = asText(date);
  return !(from && d < from) && !(to && d > to);
}

function kpis(from, to) {
  const d = docFigures();
  const stock = stockValue();
  const key = (from || '') + '|' + (to || '');
  const counted = listStamp(['customers', 'suppliers', 'products'], []);
  if (!sameStamp(LEDGER.kpisStamp, counted)) { LEDGER.kpis = new Map(); LEDGER.kpisStamp = counted; }
  const hit = LEDGER.kpis.get(key);
  if (hit) return Object.assign({}, hit);
  let salesTotal = 0, purchasesTotal = 0, cogs = 0, expenses = 0, otherIncome = 0, salesCount = 0, purchaseCount = 0;
  for (const [date, b] of d.days) {
    if (!inPeriod(date, from, to)) continue;
    salesTotal += b.sales; cogs += b.cogs; purchasesTotal += b.purchases; expenses += b.expenses; otherIncome += b.income;
    salesCount += b.salesCount; purchaseCount += b.purchaseCount;
  }
  const c = partyTotals('customer'), s = partyTotals('supplier');
  salesTotal = r2(salesTotal); cogs = r2(cogs); expenses = r2(expenses); otherIncome = r2(otherIncome);
  const grossProfit = r2(salesTotal - cogs);
  const out = {
    salesTotal, purchasesTotal: r2(purchasesTotal), cogs, expenses, otherIncome, grossProfit,
    netProfit: r2(grossProfit - expenses + otherIncome),
    receivables: c.owed, payables: s.owed, treasury: treasuryBalance(), stockValue: stock,
    prepaidCustomers: c.prepaid, customerNet: c.net, prepaidSuppliers: s.prepaid, supplierNet: s.net,
    salesCount, purchaseCount,
    customers: active('customers').length, suppliers: active('suppliers').length, products: active('products').length,
  };
  LEDGER.kpis.set(key, out);
  return Object.assign({}, out);
}

function recentActivity(limit) {
  const n = limit === undefined || limit === null ? 12 : limit;
  const top = []; // newest first; equal times keep the order of building
  const offer = (e) => {
    if (n <= 0) return;
    if (top.length >= n && !(e.ts > top[top.length - 1].ts)) return;
    let i = top.length;
    while (i > 0 && top[i - 1].ts < e.ts) i--;
    top.splice(i, 0, e);
    if (top.length > n) top.pop();
  };
  for (const inv of coll('invoices')) {
    if (!inv || inv.deleted) continue;
    const sale = inv.type === 'sale';
    offer({ ts: asText(inv.updatedAt || inv.createdAt), kind: sale ? 'فاتورة مبيعات' : 'فاتورة مشتريات', label: inv.number,
      amount: savedTotals(inv).total, status: inv.status, route: sale ? 'sales' : 'purchases' });
  }
  for (const v of coll('vouchers')) {
    if (!v || v.deleted) continue;
    offer({ ts: asText(v.updatedAt || v.createdAt), kind: voucherLabel(v.kind), label: v.number, amount: qn(v.amount),
      status: v.status, route: 'treasury' });
  }
  return top;
}

function partyStatement(kind, partyId) {
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const cust = k === 'customer';
  const party = partyId ? byId(partyColl(k), partyId) : null;
  if (!party) return { rows: [], balance: 0, opening: 0, party: null, debitTotal: 0, creditTotal: 0 };
  const opening = r2(party.openingBalance);
  const openRow = { date: asText(party.createdAt).slice(0, 10), type: 'رصيد افتتاحي', ref: '', note: 'قبل أول حركة',
    debit: cust ? opening : 0, credit: cust ? 0 : opening, signed: opening, balance: opening, opening: true };
  const e = (cust ? docFigures().customers : docFigures().suppliers).get(party.id);
  const moves = [];
  // The party's own side of a movement: customers owe in debit, suppliers are owed in credit.
  const row = (r, amount, up) => Object.assign(r, {
    debit: (cust === up) ? amount : 0, credit: (cust === up) ? 0 : amount, signed: up ? amount : -amount, opening: false });
  if (e) {
    for (const inv of e.invoices) {
      const t = savedTotals(inv);
      moves.push(row({ date: inv.date, type: cust ? 'فاتورة مبيعات' : 'فاتورة مشتريات', ref: inv.number,
        note: t.paid > 0 ? 'منها مدفوع ' + fmtNum(t.paid, 2) : 'آجل', sortAt: asText(inv.createdAt), invoiceId: inv.id }, t.total, true));
      if (t.paid > 0) {
        moves.push(row({ date: inv.date, type: 'مدفوع مع الفاتورة', ref: inv.number, note: '', sortAt: asText(inv.createdAt) + '1',
          invoiceId: inv.id }, t.paid, false));
      }
    }
    for (const v of e.vouchers) {
      moves.push(row({ date: v.date, type: voucherLabel(v.kind), ref: v.number, note: voucherAcct(v) === 'card' ? 'بطاقة / بنك' : 'نقدية',
        sortAt: asText(v.createdAt), voucherId: v.id }, qn(v.amount), false));
    }
    for (const r of e.returns) {
      const amount = r2(qn(r.total) * retSign(r));
      if (amount === 0) continue;
      moves.push(row({ date: r.date, type: cust ? 'مرتجع مبيعات' : 'مرتجع مشتريات', ref: r.number, note: 'خصم على الحساب',
        sortAt: asText(r.createdAt), returnId: r.id }, amount, false));
    }
  }
  const keyed = moves.map((m, i) => [asText(m.date) + '\u0000' + m.sortAt, i, m]);
  keyed.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] - b[1]));
  const rows = [openRow];
  let balance = opening, debitTotal = openRow.debit, creditTotal = openRow.credit;
  for (const [, , m] of keyed) {
    balance = r2(balance + m.signed);
    m.balance = balance;
    debitTotal += m.debit; creditTotal += m.credit;
    rows.push(m);
  }
  return { rows, balance: r2(balance), opening, party, debitTotal: r2(debitTotal), creditTotal: r2(creditTotal) };
}

function statementDirection(kind, balance) {
  const b = r2(balance);
  const amount = fmtMoney(Math.abs(b));
  if (Math.abs(b) < 0.005) return { word: 'مسدد', cls: 'ok', text: 'الحساب مطابق، لا ليه ولا عليه' };
  if (kind === 'supplier') {
    return b > 0 ? { word: 'ليه', cls: 'bad', text: 'المستحق للمورد عليك: ' + amount }
      : { word: 'عليه', cls: 'ok', text: 'مدفوع للمورد أكثر من المستحق، له عندك: ' + amount };
  }
  return b > 0 ? { word: 'عليه', cls: 'ok', text: 'المطلوب من العميل للسداد: ' + amount }
    : { word: 'ليه', cls: 'bad', text: 'رصيد دائن للعميل عندك: ' + amount };
}

// ---------------------------------------------------------------------------------------------
// Warm-up. Right after the dataset was loaded, the move table and the invoice amounts are read a
// slice at a time while the page is idle, then the key figures are worked out once, so the first
// screen that asks for a figure finds them built. Each slice goes through the same memo as the
// readers, so a change made in between is taken in the usual way.
// ---------------------------------------------------------------------------------------------

const WARM = { run: 0, facts: null, next: 0, moveSlice: 10000, invoiceSlice: 2500 };

// One slice of the warm-up; true once everything is built.
function warmLedgerStep() {
  if (!S.db) return true;
  const moves = coll('stockmoves');
  let t = LEDGER.table;
  if (!t || t.arr !== moves) t = freshMoveTable(moves);
  else if (!t.checked || t.n > moves.length) { moveTable(); return false; }
  if (t.n < moves.length) { extendMoveTable(t, Math.min(moves.length, t.n + WARM.moveSlice)); return false; }
  const invoices = coll('invoices');
  if (LEDGER.facts.arr !== invoices) LEDGER.facts = emptyFacts(invoices);
  if (WARM.facts !== LEDGER.facts) { WARM.facts = LEDGER.facts; WARM.next = 0; }
  if (WARM.next < invoices.length) {
    const end = Math.min(invoices.length, WARM.next + WARM.invoiceSlice);
    for (let i = WARM.next; i < end; i++) if (isApproved(invoices[i])) invoiceFactsAt(i, invoices[i]);
    WARM.next = end;
    return false;
  }
  kpis();
  return true;
}

// Starts the warm-up in idle time (a later start replaces an earlier one); the promise settles
// when it is done or replaced.
function warmLedger() {
  const run = ++WARM.run;
  WARM.facts = null;
  const idle = typeof requestIdleCallback === 'function'
    ? (fn) => requestIdleCallback(fn, { timeout: 500 }) : (fn) => setTimeout(() => fn(null), 0);
  return new Promise((resolve) => {
    const slice = (deadline) => {
      if (run !== WARM.run) { resolve(false); return; }
      let done = true;
      try {
        do done = warmLedgerStep(); while (!done && deadline && !deadline.didTimeout && deadline.timeRemaining() > 10);
      } catch (e) {
        console.warn('ledger warm-up', e);
        done = true;
      }
      if (done) resolve(true); else idle(slice);
    };
    idle(slice);
  });
}
