// Emptying the ledger memo after one record was written: each edit drops only what that record
// feeds, and every figure read afterwards from the memo equals the figure worked out after the
// whole memo was emptied.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

// A shop with stock in both warehouses, sales and purchases on account, vouchers and a return.
function busyShop() {
  const p = shop();
  const { ids } = p;
  p.run('writeLocal = () => Promise.resolve()');
  p.buy(ids.tea, 40, 5); p.tick();
  p.buy(ids.sugar, 10, 20); p.tick();
  p.buy(ids.rice, 6, 0); p.tick();
  p.call('createTransfer', { productId: ids.tea, fromId: ids.w1, toId: ids.w2, qty: 5 }); p.tick();
  const sale = p.sell(ids.tea, 8, 10, { paid: 30, paymentType: 'cash' }); p.tick();
  p.sell(ids.sugar, 7, 25, { partyId: ids.mona }); p.tick();
  p.call('createVoucher', { kind: 'receipt', amount: 20, partyId: ids.ahmed }); p.tick();
  p.call('createVoucher', { kind: 'payment', amount: 50, partyId: ids.nour, method: 'bank' }); p.tick();
  p.call('createVoucher', { kind: 'expense', amount: 15, category: 'إيجار' }); p.tick();
  p.call('createReturn', { invoiceId: sale.id, lines: [{ productId: ids.tea, qty: 2 }], refundMethod: 'credit' }); p.tick();
  return p;
}

// Every memoised reader, as one text.
const SNAPSHOT = `JSON.stringify({
  kpis: kpis(), day: kpis(todayISO(), todayISO()),
  customers: S.db.customers.map((c) => customerBalance(c.id)), suppliers: S.db.suppliers.map((s) => supplierBalance(s.id)),
  totals: [partyTotals('customer'), partyTotals('supplier')],
  statement: S.db.customers.map((c) => partyStatement('customer', c.id).rows.map((r) => [r.ref, r.balance])),
  stockValue: stockValue(), low: lowStockList().map((e) => [e.product.id, e.qty, e.min]),
  ledgers: S.db.products.map((x) => { const l = productLedger(x.id);
    return [l.qty, l.value, l.avg, l.byWarehouse, l.steps.map((s) => [s.id, s.qty, s.value, s.avg])]; }),
  stock: S.db.products.map((x) => [stockOf(x.id), avgCostOf(x.id), totalStock(x.id), S.db.warehouses.map((w) => stockOf(x.id, w.id))]),
  map: Array.from(stockMap()), money: [cashBalance(), cardBalance()], moves: accountMovesWithBalance().map((e) => [e.ref, e.balance]),
  returnable: S.db.invoices.map((i) => i.lines.map((l) => returnableQty(i.id, l.productId))),
})`;

// Each edit goes the generic record road (insert, update, softDelete: markDirty names the record)
// or, for the last rows, changes records by other means and empties the memo as a whole or for
// a collection the ledger does not know. `changes` says whether the figures move at all, so
// that a row cannot pass by editing nothing; `keepsDocs`/`keepsStock` say which memo must stay.
const EDITS = [
  { name: 'a customer phone', changes: false, keepsDocs: true, keepsStock: true,
    edit: `update('customers', S.db.customers[0].id, { phone: '0100' })` },
  { name: 'a customer opening balance', changes: true, keepsDocs: true, keepsStock: true,
    edit: `update('customers', S.db.customers[0].id, { openingBalance: 555 })` },
  { name: 'a new customer with an opening balance', changes: true, keepsDocs: true, keepsStock: true,
    edit: `insert('customers', { id: uid('c_'), name: 'جديد', openingBalance: 70 })` },
  { name: 'a customer deleted', changes: true, keepsDocs: true, keepsStock: true,
    edit: `softDelete('customers', S.db.customers[1].id)` },
  { name: 'a supplier opening balance', changes: true, keepsDocs: true, keepsStock: true,
    edit: `update('suppliers', S.db.suppliers[0].id, { openingBalance: 900 })` },
  { name: 'a product purchase price (the fallback of a zero average)', changes: true, keepsDocs: true, keepsStock: false,
    edit: `update('products', S.db.products[2].id, { purchasePrice: 12 })` },
  { name: 'a product minimum quantity', changes: true, keepsDocs: true, keepsStock: false,
    edit: `update('products', S.db.products[0].id, { minQty: 100 })` },
  { name: 'a product deleted', changes: true, keepsDocs: true, keepsStock: false,
    edit: `softDelete('products', S.db.products[1].id)` },
  { name: 'a warehouse renamed', changes: false, keepsDocs: true, keepsStock: true,
    edit: `update('warehouses', S.db.warehouses[1].id, { name: 'فرع' })` },
  { name: 'a device profile, an audit row and a category', changes: false, keepsDocs: true, keepsStock: true,
    edit: `insert('appusers', { id: uid('u_'), name: 'س' }); insert('categories', { id: uid('cat_'), name: 'ف' });
      audit('note', 'settings', null, '', null)` },
  { name: 'a stock move deleted', changes: true, keepsDocs: true, keepsStock: false,
    edit: `softDelete('stockmoves', S.db.stockmoves[0].id)` },
  { name: 'an invoice deleted', changes: true, keepsDocs: false, keepsStock: true,
    edit: `softDelete('invoices', S.db.invoices.find((i) => i.type === 'sale').id)` },
  { name: 'a voucher deleted', changes: true, keepsDocs: false, keepsStock: true,
    edit: `softDelete('vouchers', S.db.vouchers[0].id)` },
  { name: 'a return deleted', changes: true, keepsDocs: false, keepsStock: true,
    edit: `softDelete('returns', S.db.returns[0].id)` },
  { name: 'moves and invoices changed in place, then the whole memo emptied', changes: true, keepsDocs: false, keepsStock: false,
    edit: `S.db.stockmoves[1].qty = 3; S.db.stockmoves[2].date = '2020-01-01'; S.db.invoices[0].paid = 1; invalidateLedger()` },
  { name: 'a move changed in place, then a collection the ledger does not know', changes: true, keepsDocs: false, keepsStock: false,
    edit: `S.db.stockmoves[0].unitCost = 9; S.db.settings.openingCash = 40; invalidateLedger('settings')` },
];

describe('emptying the memo after one record was written', () => {
  for (const row of EDITS) {
    test(row.name, () => {
      const p = busyShop();
      const before = p.run(SNAPSHOT);
      p.run(`globalThis.__docs = LEDGER.docs; globalThis.__stock = LEDGER.stock; globalThis.__table = LEDGER.table`);
      p.run(row.edit);
      const memo = p.run(SNAPSHOT);
      const kept = p.run(`[LEDGER.docs === __docs, LEDGER.table === __table && LEDGER.table.checked, LEDGER.stock === __stock]`);
      p.run('invalidateLedger()');
      const fresh = p.run(SNAPSHOT);
      assert.deepEqual(JSON.parse(memo), JSON.parse(fresh), 'the memo after the edit differs from a pass from nothing');
      assert.equal(before !== fresh, row.changes, row.changes ? 'the edit should move some figure' : 'the edit should move no figure');
      assert.equal(kept[0], row.keepsDocs, 'document figures kept');
      // The stock value is read again after a product or move edit; the moves' columns stay
      // checked after anything but a move edit.
      assert.equal(kept[2], row.keepsStock, 'stock value kept');
      if (row.keepsStock || /product/.test(row.name)) assert.ok(kept[1], 'move table kept');
    });
  }
});

describe('the move table', () => {
  // Moves stored out of their history order, appended out of order, with missing texts and with
  // a warehouse id every object has: the figures equal the plain pass over the sorted history.
  test('odd histories give the figures of the plain pass over the sorted moves', () => {
    const p = busyShop();
    const { ids } = p;
    p.run(`
      addMove({ productId: '${ids.tea}', warehouseId: '${ids.w1}', qty: 4, unitCost: 1, kind: 'opening', refType: 'count', refId: 'x', date: '2020-01-01' });
      addMove({ productId: '${ids.tea}', warehouseId: '${ids.w2}', qty: -3, unitCost: 0, kind: 'opening', refType: 'count', refId: 'x', date: '2020-01-02' });
      addMove({ productId: '${ids.sugar}', warehouseId: 'toString', qty: 2, unitCost: 3, kind: 'opening', refType: 'count', refId: 'y' });
      addMove({ productId: '${ids.rice}', warehouseId: '${ids.w2}', qty: '5', unitCost: '2', kind: 'opening', refType: 'count', refId: 'z', date: undefined });
      S.db.stockmoves.push(Object.assign({}, S.db.stockmoves[0], { id: 'm_copy', createdAt: '2000-01-01T00:00:00.000Z' }));
      S.db.stockmoves.push(null);`);
    const plain = p.run(`JSON.stringify(S.db.products.map((x) => {
      const moves = S.db.stockmoves.filter((m) => m && !m.deleted && m.productId === x.id).sort(compareMoves);
      const l = ledgerPass(moves, true);
      return [l.qty, l.value, l.avg, l.byWarehouse, l.steps.map((s) => [s.id, s.qty, s.value, s.avg])];
    }))`);
    const read = p.run(`JSON.stringify(S.db.products.map((x) => { const l = productLedger(x.id);
      return [l.qty, l.value, l.avg, l.byWarehouse, l.steps.map((s) => [s.id, s.qty, s.value, s.avg])]; }))`);
    assert.deepEqual(JSON.parse(read), JSON.parse(plain));
    // The figures without the history: quantities, averages and the stock value.
    const plainFigures = p.run(`JSON.stringify((() => {
      let value = 0;
      const per = S.db.products.map((x) => {
        const l = ledgerPass(S.db.stockmoves.filter((m) => m && !m.deleted && m.productId === x.id).sort(compareMoves), false);
        if (l.qty > 0) value += l.qty * (l.avg || num(x.purchasePrice));
        return [l.qty, l.avg > 0 ? l.avg : num(x.purchasePrice), S.db.warehouses.map((w) => r4(l.byWarehouse[w.id] || 0))];
      });
      return [per, r2(value)];
    })())`);
    const figures = () => p.run(`JSON.stringify([S.db.products.map((x) => [stockOf(x.id), avgCostOf(x.id),
      S.db.warehouses.map((w) => stockOf(x.id, w.id))]), stockValue()])`);
    p.run('invalidateLedger()');
    assert.deepEqual(JSON.parse(figures()), JSON.parse(plainFigures));
    assert.deepEqual(p.run(`S.db.products.map((x) => stockOf(x.id, 'toString'))`), p.run(`S.db.products.map((x) => r4(ledgerPass(movesSorted(x.id)).byWarehouse.toString || 0))`));
    p.run('invalidateLedger()');
    assert.deepEqual(JSON.parse(p.run(`JSON.stringify(S.db.products.map((x) => { const l = productLedger(x.id);
      return [l.qty, l.value, l.avg, l.byWarehouse, l.steps.map((s) => [s.id, s.qty, s.value, s.avg])]; }))`)), JSON.parse(plain));
  });

  // Moves appended after the odd products' histories were gathered: each row appends some and
  // says whether those histories are kept (extended in place) or gathered again. Either way every
  // figure equals the one worked out from a table read afresh.
  const APPENDED = [
    { name: 'a sale of an odd product', kept: true, run: (p) => p.sell(p.ids.tea, 2, 10) },
    { name: 'a sale of a product in stored order', kept: true, run: (p) => p.sell(p.ids.sugar, 1, 25) },
    { name: 'a backdated move of an odd product', kept: true,
      run: (p) => p.run(`addMove({ productId: '${p.ids.tea}', warehouseId: '${p.ids.w2}', qty: 3, unitCost: 2, kind: 'opening', refType: 'count', refId: 'b', date: '2020-06-01' })`) },
    { name: 'a backdated move that makes a product odd', kept: false,
      run: (p) => p.run(`addMove({ productId: '${p.ids.sugar}', warehouseId: '${p.ids.w1}', qty: 5, unitCost: 9, kind: 'opening', refType: 'count', refId: 'c', date: '2020-02-01' })`) },
    { name: 'a move without a date of an odd product', kept: false,
      run: (p) => p.run(`S.db.stockmoves.push(Object.assign({}, S.db.stockmoves[S.db.stockmoves.length - 1], { id: 'm_nodate', productId: '${p.ids.tea}', date: undefined, qty: -1 }))`) },
    { name: 'two sales of an odd product and a sale of another', kept: true,
      run: (p) => { p.sell(p.ids.tea, 1, 10); p.tick(); p.sell(p.ids.tea, 1, 11); p.tick(); p.sell(p.ids.rice, 1, 3); } },
  ];
  const FIGURES = `JSON.stringify(S.db.products.map((x) => [stockOf(x.id), avgCostOf(x.id), totalStock(x.id),
    S.db.warehouses.map((w) => stockOf(x.id, w.id)), productLedger(x.id).steps.map((s) => [s.id, s.qty, s.value, s.avg])]))`;
  for (const row of APPENDED) {
    test('odd histories after ' + row.name + ': ' + (row.kept ? 'extended in place' : 'gathered again'), () => {
      const p = busyShop();
      p.run(`S.db.settings.negativeStockAllowed = true;
        addMove({ productId: '${p.ids.tea}', warehouseId: '${p.ids.w1}', qty: 4, unitCost: 1, kind: 'opening', refType: 'count', refId: 'x', date: '2020-01-01' })`);
      p.tick();
      p.run(FIGURES);
      p.run('__heldLists = LEDGER.table.oddLists');
      assert.ok(p.run(`LEDGER.table.odd[LEDGER.table.products.get('${p.ids.tea}')] === 1 && __heldLists instanceof Map`));
      row.run(p);
      p.tick();
      const memo = p.run(FIGURES);
      assert.equal(p.run('LEDGER.table.oddLists === __heldLists'), row.kept);
      p.run('invalidateLedger(); LEDGER.table = null');
      assert.equal(memo, p.run(FIGURES));
    });
  }

  test('a refused document leaves the figures as they were', () => {
    const p = busyShop();
    const before = p.run(SNAPSHOT);
    const r = p.call('createInvoice', { type: 'sale', warehouseId: p.ids.w1, lines: [{ productId: p.ids.tea, qty: 1, price: 1 },
      { productId: p.ids.sugar, qty: 1000, price: 1 }] });
    assert.ok(r.error);
    assert.equal(p.run(SNAPSHOT), before);
  });
});
