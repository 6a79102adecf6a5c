// The idle-time warm-up right after a load: built a slice at a time, with the dataset changed
// between slices, it leaves the memo giving the same figures as a pass from nothing.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

function tradedShop() {
  const p = shop();
  const { ids } = p;
  p.run('writeLocal = () => Promise.resolve()');
  p.buy(ids.tea, 40, 5); p.tick();
  p.buy(ids.sugar, 10, 20); p.tick();
  p.call('createTransfer', { productId: ids.tea, fromId: ids.w1, toId: ids.w2, qty: 5 }); p.tick();
  const sale = p.sell(ids.tea, 8, 10, { paid: 30, paymentType: 'cash' }); p.tick();
  p.sell(ids.sugar, 7, 25, { partyId: ids.mona }); p.tick();
  p.buy(ids.rice, 6, 3, { paid: 18, paymentType: 'card' }); p.tick();
  p.call('createVoucher', { kind: 'receipt', amount: 20, partyId: ids.ahmed }); p.tick();
  p.call('createVoucher', { kind: 'expense', amount: 15, category: 'إيجار' }); p.tick();
  p.call('createReturn', { invoiceId: sale.id, lines: [{ productId: ids.tea, qty: 2 }], refundMethod: 'cash' }); p.tick();
  return p;
}

const FIGURES = `JSON.stringify({
  kpis: kpis(), customers: S.db.customers.map((c) => customerBalance(c.id)), suppliers: S.db.suppliers.map((s) => supplierBalance(s.id)),
  stockValue: stockValue(), money: [cashBalance(), cardBalance()],
  stock: S.db.products.map((x) => [stockOf(x.id), avgCostOf(x.id), S.db.warehouses.map((w) => stockOf(x.id, w.id))]),
  ledgers: S.db.products.map((x) => productLedger(x.id).steps.map((s) => [s.id, s.qty, s.value, s.avg])),
})`;

// As the store leaves the ledger right after a load: nothing read yet; tiny slices.
const FRESH = `invalidateLedger(); LEDGER.table = null; LEDGER.facts = { arr: null }; LEDGER.vfacts = null;
  WARM.facts = null; WARM.moveSlice = 2; WARM.invoiceSlice = 1`;

const SCRATCH = `invalidateLedger(); LEDGER.table = null; LEDGER.facts = { arr: null }; LEDGER.vfacts = null`;

// What happens between two slices; `at` is how many slices run before it.
const BETWEEN = [
  { name: 'nothing', edit: '' },
  { name: 'a sale', edit: `createInvoice({ type: 'sale', partyId: S.db.customers[1].id, warehouseId: S.db.warehouses[0].id,
      lines: [{ productId: S.db.products[0].id, qty: 3, price: 11 }], paid: 33, paymentType: 'cash' })` },
  { name: 'move amounts and an invoice changed in place, then the memo emptied',
    edit: `S.db.stockmoves[0].qty = 30; S.db.stockmoves[2].unitCost = 9; S.db.stockmoves[3].deleted = true; S.db.invoices[0].paid = 7;
      invalidateLedger()` },
  { name: 'a move date changed in place, then the memo emptied', edit: `S.db.stockmoves[1].date = '2020-01-01'; invalidateLedger()` },
  { name: 'the move and invoice lists replaced', edit: `S.db.stockmoves = S.db.stockmoves.slice(1); S.db.invoices = S.db.invoices.slice(1);
      invalidateLedger()` },
  { name: 'a move appended out of its place', edit: `addMove({ productId: S.db.products[1].id, warehouseId: S.db.warehouses[1].id,
      qty: 4, unitCost: 2, kind: 'opening', refType: 'count', refId: 'x', date: '2020-01-01' })` },
];

describe('the warm-up after a load', () => {
  for (const row of BETWEEN) {
    for (const at of [2, 8]) {
      test(`${row.name}, after ${at} slices`, () => {
        const p = tradedShop();
        p.run(FRESH);
        for (let k = 0; k < at; k++) p.run('warmLedgerStep()');
        p.run(row.edit);
        let steps = 0;
        while (!p.run('warmLedgerStep()')) assert.ok(++steps < 500, 'the warm-up ends');
        assert.deepEqual(p.get(`[LEDGER.table.n === S.db.stockmoves.length, LEDGER.table.checked, !!LEDGER.docs, LEDGER.kpis.size]`),
          [true, true, true, 1], 'everything is built');
        const memo = p.run(FIGURES);
        // The memo emptied with nothing changed (the columns are checked, not read anew), and a
        // pass from nothing at all.
        p.run('invalidateLedger()');
        const checked = p.run(FIGURES);
        p.run(SCRATCH);
        const scratch = JSON.parse(p.run(FIGURES));
        assert.deepEqual(JSON.parse(memo), scratch);
        assert.deepEqual(JSON.parse(checked), scratch);
      });
    }
  }

  test('runs in the background; a later start replaces an earlier one', async () => {
    const p = tradedShop();
    p.run(FRESH);
    const first = p.run('globalThis.__first = warmLedger()');
    const second = p.run('globalThis.__second = warmLedger()');
    assert.deepEqual(await Promise.all([first, second]), [false, true]);
    const memo = p.run(FIGURES);
    p.run(SCRATCH);
    assert.equal(memo, p.run(FIGURES));
  });
});
