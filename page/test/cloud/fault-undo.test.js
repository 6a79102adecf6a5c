'use strict';
// The same document undone on two devices between syncs: the owner's laptop and phone and a
// till (a cashier's device) cancel, return and reverse against the emulators, and every device
// must end with the stock and cash box a replay of the documents gives, one reversal per undone
// document, and an invoice returned beyond what it sold listed for the owner with its figures.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, enterAs, joinAs, cycle } = require('./sync-devices');

let server;
const dev = {};
before(async () => {
  server = await serve();
  [dev.laptop, dev.phone, dev.till] = await Promise.all([openDevice(server), openDevice(server), openDevice(server)]);
  const company = await ownCompany(dev.laptop);
  await enterAs(dev.phone, company.email);
  await joinAs(dev.till, company.companyId, 'cashier');
});
after(async () => {
  await Promise.all(Object.values(dev).map((d) => d && d.close()));
  if (server) await server.close();
});

const ALL = ['laptop', 'phone', 'till'];
const OWNERS = ['laptop', 'phone'];

async function syncAll(order = ALL) {
  for (const name of order) {
    const res = await cycle(dev[name]);
    assert.equal(res.ok, true, name + ': ' + (res.error || ''));
  }
}

// The documents a case starts from, made on the laptop and taken by every device: a product of
// its own with 10 bought at 5, a cash sale of 4 at 10, and a cash expense of 30.
async function seed(tag) {
  return dev.laptop.page.evaluate((t) => {
    if (!coll('warehouses').length) insert('warehouses', { id: 'w_main', code: 'W1', name: 'الرئيسي' });
    const wh = coll('warehouses')[0].id;
    const productId = 'p_' + t;
    insert('products', { id: productId, code: 'P-' + t, name: 'صنف ' + t, unit: 'قطعة', purchasePrice: 5, salePrice: 10 });
    createInvoice({ type: 'purchase', warehouseId: wh, lines: [{ productId, qty: 10, price: 5 }], paid: 50 });
    const sale = createInvoice({ type: 'sale', warehouseId: wh, lines: [{ productId, qty: 4, price: 10 }], paid: 40 });
    const expense = createVoucher({ kind: 'expense', amount: 30, category: 'إيجار', notes: 'مصروف ' + t });
    return { productId, warehouseId: wh, invoiceId: sale.id, voucherId: expense.id };
  }, tag);
}

// One undo on a device, by name.
const UNDO = {
  cancel: (d, doc) => d.page.evaluate((x) => { cancelInvoice(x.invoiceId, 'إلغاء'); }, doc),
  fullReturn: (d, doc) => d.page.evaluate((x) => {
    createReturn({ invoiceId: x.invoiceId, lines: [{ productId: x.productId, qty: 4 }], refundMethod: 'cash', reason: 'مرتجع ' + Math.random() });
  }, doc),
  reverseExpense: (d, doc) => d.page.evaluate((x) => { reverseVoucher(x.voucherId, ''); }, doc),
};

// What a device holds of a case: its stock and cash box, the stock a replay of the documents
// gives (bought and sold on approved invoices, returned on approved returns), the reversals of
// the undone documents, and the over-returns it lists.
function figures(d, doc) {
  return d.page.evaluate((x) => {
    const inv = byId('invoices', x.invoiceId);
    let replay = 0;
    for (const i of coll('invoices')) {
      if (i.status !== 'approved') continue;
      for (const l of i.lines) if (l.productId === x.productId) replay += (i.type === 'purchase' ? 1 : -1) * l.qty;
    }
    for (const r of coll('returns')) {
      if (r.status !== 'approved') continue;
      for (const l of r.lines) if (l.productId === x.productId) replay += (r.type === 'sale_return' ? 1 : -1) * (r.sign || 1) * l.qty;
    }
    const over = S.conflicts.filter((c) => c.over && c.over.invoiceId === x.invoiceId)
      .map((c) => c.over.lines.map((l) => [l.sold, l.returned, l.excess]));
    return {
      stock: stockOf(x.productId, x.warehouseId), replay, cash: cashBalance(), status: inv.status,
      cancelMoves: coll('stockmoves').filter((m) => m.refId === x.invoiceId && m.kind === 'sale_cancel').length,
      returnReversals: coll('returns').filter((r) => r.invoiceId === x.invoiceId && r.sign === -1).length,
      expenseReversals: coll('vouchers').filter((v) => v.reversalOf === x.voucherId && v.status === 'approved').length,
      over, otherConflicts: S.conflicts.filter((c) => !c.over).map((c) => c.coll + '/' + c.id),
      // Records that lost their id (a copy taken in without it) and ids held twice.
      unnamed: ['invoices', 'vouchers', 'returns', 'stockmoves'].flatMap((n) => {
        const ids = coll(n).map((r) => r.id);
        return ids.filter((id, i) => typeof id !== 'string' || ids.indexOf(id) !== i).map((id) => n + '/' + id);
      }),
    };
  }, doc);
}

// Each case: the two undos (device, undo), made before either device syncs, and what every
// device must hold afterwards, relative to the seeded documents. `over` is the over-return the
// owner's devices list (sold, returned in all, excess per line), which the owner settles on the
// laptop by reversing the excess (or keeping it, with `keep`); `stock` and `cash` are the
// figures after that.
const CASES = [
  { name: 'laptop and phone both cancel the same sale', undos: [['laptop', 'cancel'], ['phone', 'cancel']],
    status: 'cancelled', stock: 10, cash: -50 - 30, cancelMoves: 1, returnReversals: 0, expenseReversals: 0, over: null },
  { name: 'the laptop cancels while the till takes a full return', undos: [['laptop', 'cancel'], ['till', 'fullReturn']],
    status: 'cancelled', stock: 10, cash: -50 - 30, cancelMoves: 1, returnReversals: 1, expenseReversals: 0, over: [[0, 4, 4]] },
  { name: 'the till and the phone each take a full return', undos: [['till', 'fullReturn'], ['phone', 'fullReturn']],
    status: 'approved', stock: 10, cash: -50 + 40 - 40 - 30, cancelMoves: 0, returnReversals: 1, expenseReversals: 0, over: [[4, 8, 4]] },
  { name: 'the phone and then the till cancel the same sale', undos: [['phone', 'cancel'], ['till', 'cancel']],
    status: 'cancelled', stock: 10, cash: -50 - 30, cancelMoves: 1, returnReversals: 0, expenseReversals: 0, over: null },
  { name: 'two full returns of one invoice, the excess kept by the owner', undos: [['phone', 'fullReturn'], ['till', 'fullReturn']],
    keep: true, status: 'approved', stock: 14, cash: -50 + 40 - 80 - 30, cancelMoves: 0, returnReversals: 0, expenseReversals: 0,
    over: [[4, 8, 4]] },
  { name: 'the till and the laptop both reverse the same expense', undos: [['till', 'reverseExpense'], ['laptop', 'reverseExpense']],
    status: 'approved', stock: 6, cash: -50 + 40, cancelMoves: 0, returnReversals: 0, expenseReversals: 1, over: null },
];

describe('one document undone on two devices between syncs', () => {
  CASES.forEach((c, n) => {
    test(c.name, async () => {
      const cashBefore = await dev.laptop.page.evaluate(() => cashBalance());
      const doc = await seed('u' + n);
      await syncAll();
      for (const [name, undo] of c.undos) await UNDO[undo](dev[name], doc);
      await syncAll([c.undos[0][0], c.undos[1][0]]);
      await syncAll();
      await syncAll();
      if (c.over) {
        for (const name of OWNERS) {
          assert.deepEqual((await figures(dev[name], doc)).over, [c.over], name + ' lists the over-return with its figures');
        }
        const settled = await dev.laptop.page.evaluate(([id, reverse]) => {
          const at = S.conflicts.findIndex((k) => k.over && k.over.invoiceId === id);
          resolveOverReturn(at, reverse);
          return S.conflicts.filter((k) => k.over).length;
        }, [doc.invoiceId, !c.keep]);
        assert.equal(settled, 0);
        await syncAll();
        await syncAll();
      }
      for (const name of ALL) {
        const f = await figures(dev[name], doc);
        const got = { status: f.status, stock: f.stock, cash: +(f.cash - cashBefore).toFixed(2), cancelMoves: f.cancelMoves,
          returnReversals: f.returnReversals, expenseReversals: f.expenseReversals, over: f.over, otherConflicts: f.otherConflicts,
          unnamed: f.unnamed };
        const want = { status: c.status, stock: c.stock, cash: c.cash, cancelMoves: c.cancelMoves,
          returnReversals: c.returnReversals, expenseReversals: c.expenseReversals, over: [], otherConflicts: [], unnamed: [] };
        assert.deepEqual(got, want, name);
        assert.equal(f.stock, f.replay, name + ': the stock is what the documents give');
      }
    });
  });
});
