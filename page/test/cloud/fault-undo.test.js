'use strict';
// The same document undone on two devices between syncs: the owner's laptop and phone and a
// till (a cashier's device) cancel, return and reverse against the emulators, and every device
// must end with the stock and cash box a replay of the documents gives, one reversal per undone
// document, and an invoice returned beyond what it sold listed for the owner with its figures,
// on the settings screen too, where the owner reverses the excess or keeps it.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, enterAs, joinAs, cycle } = require('./sync-devices');

let server;
const dev = {};
const dialogs = []; // what the laptop's page opened as dialogs (none: a name's markup never runs)
before(async () => {
  server = await serve();
  [dev.laptop, dev.phone, dev.till] = await Promise.all([openDevice(server), openDevice(server), openDevice(server)]);
  dev.laptop.page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss().catch(() => {}); });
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

// The name of each case's product: markup, which every screen shows as text.
const PRODUCT_NAME = '<img src=x onerror=alert(1)>';

// The documents a case starts from, made on the laptop and taken by every device: a product of
// its own (named PRODUCT_NAME) with 10 bought at 5, a cash sale of 4 at 10, a cash expense of 30, and a second
// product of 6 bought at 5 on credit from a supplier of its own.
async function seed(tag) {
  return dev.laptop.page.evaluate(([t, name]) => {
    if (!coll('warehouses').length) insert('warehouses', { id: 'w_main', code: 'W1', name: 'الرئيسي' });
    const wh = coll('warehouses')[0].id;
    const productId = 'p_' + t;
    insert('products', { id: productId, code: 'P-' + t, name, unit: 'قطعة', purchasePrice: 5, salePrice: 10 });
    createInvoice({ type: 'purchase', warehouseId: wh, lines: [{ productId, qty: 10, price: 5 }], paid: 50 });
    const sale = createInvoice({ type: 'sale', warehouseId: wh, lines: [{ productId, qty: 4, price: 10 }], paid: 40 });
    const expense = createVoucher({ kind: 'expense', amount: 30, category: 'إيجار', notes: 'مصروف ' + t });
    const supplierId = 's_' + t;
    const boughtId = 'q_' + t;
    insert('suppliers', { id: supplierId, code: 'S-' + t, name: 'مورد ' + t });
    insert('products', { id: boughtId, code: 'Q-' + t, name: 'صنف مورد ' + t, unit: 'قطعة', purchasePrice: 5, salePrice: 8 });
    const bought = createInvoice({ type: 'purchase', partyId: supplierId, warehouseId: wh, lines: [{ productId: boughtId, qty: 6, price: 5 }],
      paid: 0 });
    return { productId, warehouseId: wh, invoiceId: sale.id, voucherId: expense.id, supplierId, boughtId, purchaseId: bought.id };
  }, [tag, PRODUCT_NAME]);
}

// One undo on a device, by name.
const UNDO = {
  cancel: (d, doc) => d.page.evaluate((x) => { cancelInvoice(x.invoiceId, 'إلغاء'); }, doc),
  cancelPurchase: (d, doc) => d.page.evaluate((x) => { cancelInvoice(x.purchaseId, 'إلغاء شراء'); }, doc),
  fullReturn: (d, doc) => d.page.evaluate((x) => {
    createReturn({ invoiceId: x.invoiceId, lines: [{ productId: x.productId, qty: 4 }], refundMethod: 'cash', reason: 'مرتجع ' + Math.random() });
  }, doc),
  reverseExpense: (d, doc) => d.page.evaluate((x) => { reverseVoucher(x.voucherId, ''); }, doc),
};

// What a device holds of a case: its stock and cash box, the stock a replay of the documents
// gives (bought and sold on approved invoices, returned on approved returns), the reversals of
// the undone documents, and the over-returns it lists; of the credit purchase, its status, the
// stock and supplier balance and what a replay of the approved purchases gives, and its
// cancelling moves.
function figures(d, doc) {
  return d.page.evaluate((x) => {
    const inv = byId('invoices', x.invoiceId);
    const replayOf = (productId) => {
      let q = 0;
      for (const i of coll('invoices')) {
        if (i.status !== 'approved') continue;
        for (const l of i.lines) if (l.productId === productId) q += (i.type === 'purchase' ? 1 : -1) * l.qty;
      }
      for (const r of coll('returns')) {
        if (r.status !== 'approved') continue;
        for (const l of r.lines) if (l.productId === productId) q += (r.type === 'sale_return' ? 1 : -1) * (r.sign || 1) * l.qty;
      }
      return q;
    };
    const owed = coll('invoices').filter((i) => i.status === 'approved' && i.type === 'purchase' && i.partyId === x.supplierId)
      .reduce((sum, i) => sum + i.total - i.paid, 0);
    const over = S.conflicts.filter((c) => c.over && c.over.invoiceId === x.invoiceId)
      .map((c) => c.over.lines.map((l) => [l.sold, l.returned, l.excess]));
    return {
      stock: stockOf(x.productId, x.warehouseId), replay: replayOf(x.productId), cash: cashBalance(), status: inv.status,
      cancelMoves: coll('stockmoves').filter((m) => m.refId === x.invoiceId && m.kind === 'sale_cancel').length,
      returnReversals: coll('returns').filter((r) => r.invoiceId === x.invoiceId && r.sign === -1).length,
      expenseReversals: coll('vouchers').filter((v) => v.reversalOf === x.voucherId && v.status === 'approved').length,
      over, otherConflicts: S.conflicts.filter((c) => !c.over).map((c) => c.coll + '/' + c.id),
      purchase: {
        status: byId('invoices', x.purchaseId).status, bought: stockOf(x.boughtId, x.warehouseId), supplier: supplierBalance(x.supplierId),
        cancelMoves: coll('stockmoves').filter((m) => m.refId === x.purchaseId && m.kind === 'purchase_cancel').length,
      },
      purchaseReplay: { bought: replayOf(x.boughtId), supplier: owed },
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
// laptop's settings screen by reversing the excess (or keeping it, with `keep`); `stock` and `cash` are the
// figures after that. `purchase` is what the credit purchase shows, left as bought unless given.
const PURCHASE_KEPT = { status: 'approved', bought: 6, supplier: 30, cancelMoves: 0 };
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
  { name: 'laptop and phone both cancel the same credit purchase', undos: [['laptop', 'cancelPurchase'], ['phone', 'cancelPurchase']],
    status: 'approved', stock: 6, cash: -50 + 40 - 30, cancelMoves: 0, returnReversals: 0, expenseReversals: 0, over: null,
    purchase: { status: 'cancelled', bought: 0, supplier: 0, cancelMoves: 1 } },
];

// Text as read, without the marks that keep numbers left to right.
const plain = (text) => text.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');

// The owner settles the case's over-return from the settings screen: its row names the invoice
// (and says when it was cancelled), and per line the product, as text, with what was sold,
// returned in all and the excess; the button of the owner's choice is clicked.
async function settleOnScreen(d, doc, c) {
  const page = d.page;
  const number = await page.evaluate((id) => { go('settings'); return byId('invoices', id).number; }, doc.invoiceId);
  const row = page.locator('.unk-row', { hasText: 'على الفاتورة ' + number });
  const shown = await row.evaluate((el) => ({ text: el.textContent, markup: el.querySelectorAll('img').length }));
  const text = plain(shown.text);
  assert.equal(shown.markup, 0, 'the product\'s name is not markup');
  for (const [sold, returned, excess] of c.over) {
    const line = PRODUCT_NAME + ': المباع ' + sold + ' · المرتجع إجمالاً ' + returned + ' · الزيادة ' + excess;
    assert.ok(text.includes(line), text);
  }
  assert.equal(text.includes('(ملغاة)'), c.status === 'cancelled', text);
  await row.locator('button', { hasText: c.keep ? 'احتفظ بالمرتجع' : 'اعكس الزيادة' }).click();
  await page.waitForFunction((id) => !S.conflicts.some((k) => k.over && k.over.invoiceId === id), doc.invoiceId);
  assert.deepEqual(dialogs, []);
}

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
        await settleOnScreen(dev.laptop, doc, c);
        assert.equal(await dev.laptop.page.evaluate(() => S.conflicts.filter((k) => k.over).length), 0);
        await syncAll();
        await syncAll();
      }
      for (const name of ALL) {
        const f = await figures(dev[name], doc);
        const got = { status: f.status, stock: f.stock, cash: +(f.cash - cashBefore).toFixed(2), cancelMoves: f.cancelMoves,
          returnReversals: f.returnReversals, expenseReversals: f.expenseReversals, over: f.over, otherConflicts: f.otherConflicts,
          purchase: f.purchase, unnamed: f.unnamed };
        const want = { status: c.status, stock: c.stock, cash: c.cash, cancelMoves: c.cancelMoves,
          returnReversals: c.returnReversals, expenseReversals: c.expenseReversals, over: [], otherConflicts: [],
          purchase: c.purchase || PURCHASE_KEPT, unnamed: [] };
        assert.deepEqual(got, want, name);
        assert.equal(f.stock, f.replay, name + ': the stock is what the documents give');
        assert.deepEqual({ bought: f.purchase.bought, supplier: f.purchase.supplier }, f.purchaseReplay,
          name + ': the purchase\'s stock and supplier balance are what the documents give');
      }
    });
  });
});
