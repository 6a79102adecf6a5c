// Sales and purchase invoices: totals, costs, payment accounts, all-or-nothing writing and
// cancelling.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

function counts(p) {
  return p.get(`({ moves: S.db.stockmoves.length, invoices: S.db.invoices.length, audit: S.db.audit.length,
    dirty: Array.from(S.dirty).sort() })`);
}

describe('invoice totals and costs', () => {
  const cases = [
    { name: 'purchase line with a discount', type: 'purchase', lines: [{ qty: 3, price: 10, discount: 1 }],
      line: { total: 29, costUnit: 9.6667, costTotal: 29 }, totals: { sub: 30, discount: 1, total: 29, cost: 29, profit: 0 } },
    { name: 'extra discount on the whole invoice', type: 'purchase', lines: [{ qty: 10, price: 10 }], extraDiscount: 5,
      line: { total: 100, costUnit: 10, costTotal: 100 }, totals: { sub: 100, discount: 5, total: 95 } },
    { name: 'a discount larger than the line gives a negative net, not a refusal', type: 'purchase',
      lines: [{ qty: 1, price: 5, discount: 8 }], line: { total: -3, costUnit: -3 }, totals: { total: -3 } },
    { name: 'the total is rounded once, not summed from rounded lines', type: 'purchase',
      lines: [{ qty: 1, price: 0.005 }, { qty: 1, price: 0.005 }], line: { total: 0.01 }, totals: { total: 0.01, sub: 0.01 } },
    { name: 'a sale costs at the average', type: 'sale', stock: [[10, 5], [10, 7]], lines: [{ qty: 4, price: 10, discount: 2 }],
      line: { total: 38, costUnit: 6, costTotal: 24 }, totals: { sub: 40, discount: 2, total: 38, cost: 24, profit: 14 } },
    { name: 'a sale with average cost 0 costs at the purchase price', type: 'sale', stock: [[10, 0]], lines: [{ qty: 2, price: 10 }],
      line: { costUnit: 4, costTotal: 8 }, totals: { cost: 8, profit: 12 } },
    { name: 'a sale cost total uses the unrounded unit cost', type: 'sale', stock: [[10, 0]], purchasePrice: 1.23456,
      lines: [{ qty: 1000, price: 1 }], negative: true, line: { costUnit: 1.2346, costTotal: 1234.56 } },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const p = shop();
      for (const [q, price] of c.stock || []) { p.buy(p.ids.tea, q, price); p.tick(); }
      if (c.negative) p.run('S.db.settings.negativeStockAllowed = true');
      if (c.purchasePrice) p.run(`update('products', ${JSON.stringify(p.ids.tea)}, { purchasePrice: ${c.purchasePrice} })`);
      const inv = p.call('createInvoice', { type: c.type, partyId: null, warehouseId: p.ids.w1, paid: 0,
        extraDiscount: c.extraDiscount, lines: c.lines.map((l) => Object.assign({ productId: p.ids.tea }, l)) });
      assert.equal(inv.error, undefined);
      for (const [k, v] of Object.entries(c.line)) assert.equal(inv.lines[0][k], v, k);
      const totals = p.call('invoiceTotals', inv);
      for (const [k, v] of Object.entries(c.totals || {})) assert.equal(totals[k], v, k);
      assert.equal(inv.total, totals.total);
      const move = p.get(`S.db.stockmoves.find((m) => m.refId === ${JSON.stringify(inv.id)})`);
      assert.equal(move.unitCost, inv.lines[0].costUnit);
      assert.equal(move.qty, c.type === 'sale' ? -c.lines[0].qty : c.lines[0].qty);
    });
  }

  test('a paid amount above the total is cut to it', () => {
    const p = shop();
    const inv = p.buy(p.ids.tea, 2, 10, { paid: 50, paymentType: 'cash' });
    assert.equal(inv.paid, 20);
    assert.equal(p.call('invoiceTotals', inv).remaining, 0);
  });

  test('the saved record: number, party name, moves, audit row, dirty keys', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick();
    const inv = p.sell(p.ids.tea, 2, 10, { date: '2025-03-01', notes: 'ملاحظة' });
    assert.equal(inv.number, 'S-2025-00001');
    assert.deepEqual([inv.partyName, inv.status, inv.rev, inv.createdBy, inv.paymentType, inv.acct, inv.date, inv.notes],
      ['أحمد', 'approved', 1, 'u_admin', 'credit', 'cash', '2025-03-01', 'ملاحظة']);
    const m = p.get(`S.db.stockmoves.find((m) => m.refId === ${JSON.stringify(inv.id)})`);
    assert.deepEqual([m.kind, m.refType, m.date, m.note, m.warehouseId], ['sale', 'invoice', '2025-03-01', 'فاتورة مبيعات S-2025-00001', p.ids.w1]);
    const row = p.get('S.db.audit[S.db.audit.length - 1]');
    assert.deepEqual([row.action, row.coll, row.label, row.detail], ['approve', 'invoices', 'S-2025-00001', { type: 'sale', total: 20 }]);
    assert.equal(p.run(`S.dirty.has('invoices/${inv.id}') && S.dirty.has('stockmoves/${m.id}')`), true);
    const walkIn = p.sell(p.ids.tea, 1, 10, { partyId: null });
    assert.deepEqual([walkIn.partyId, walkIn.partyName, walkIn.number], [null, '', 'S-2025-00002']);
  });

  test('two lines of one product: the second sees the first as taken', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick();
    const res = p.call('createInvoice', { type: 'sale', warehouseId: p.ids.w1, lines: [
      { productId: p.ids.tea, qty: 6, price: 10 }, { productId: p.ids.tea, qty: 5, price: 10 }] });
    assert.equal(res.error, 'الكمية المتاحة من "شاي" في الرئيسي هي 4 فقط');
    const ok = p.call('createInvoice', { type: 'sale', warehouseId: p.ids.w1, lines: [
      { productId: p.ids.tea, qty: 6, price: 10 }, { productId: p.ids.tea, qty: 4, price: 10 }] });
    assert.equal(ok.lines.length, 2);
    assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)})`), 0);
  });
});

describe('all or nothing', () => {
  const refusals = [
    { name: 'missing warehouse', input: (ids) => ({ warehouseId: 'w_gone', lines: [{ productId: ids.tea, qty: 1, price: 1 }] }), error: 'اختر المخزن' },
    { name: 'second line of an unknown product', input: (ids) => ({ lines: [{ productId: ids.tea, qty: 1, price: 1 }, { productId: 'p_gone', qty: 1, price: 1 }] }), error: 'صنف غير موجود' },
    { name: 'second line of zero quantity', input: (ids) => ({ lines: [{ productId: ids.tea, qty: 1, price: 1 }, { productId: ids.sugar, qty: 0, price: 1 }] }), error: 'الكمية يجب أن تكون أكبر من صفر' },
    { name: 'third line above the stock', input: (ids) => ({ lines: [{ productId: ids.tea, qty: 2, price: 1 }, { productId: ids.sugar, qty: 1, price: 1 }, { productId: ids.sugar, qty: 5, price: 1 }] }), error: 'الكمية المتاحة من "سكر" في الرئيسي هي 4 فقط' },
    { name: 'a mixed split that does not match the paid amount', input: (ids) => ({ paymentType: 'mixed', paid: 10, paidCash: 3, paidCard: 3, lines: [{ productId: ids.tea, qty: 1, price: 10 }] }), error: 'مجموع المدفوع نقداً وبالبطاقة يجب أن يساوي المبلغ المدفوع' },
  ];
  for (const r of refusals) {
    test(r.name + ': nothing remains, not even a number', () => {
      const p = shop();
      p.buy(p.ids.tea, 10, 5); p.tick(); p.buy(p.ids.sugar, 5, 20); p.tick();
      const before = counts(p);
      const stock = p.get('stockMap().size');
      const res = p.call('createInvoice', Object.assign({ type: 'sale', warehouseId: p.ids.w1, partyId: p.ids.ahmed }, r.input(p.ids)));
      assert.equal(res.error, r.error);
      assert.deepEqual(counts(p), before);
      assert.equal(p.get('stockMap().size'), stock);
      assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)})`), 10);
      assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.sugar)})`), 5);
      assert.equal(p.run(`customerBalance(${JSON.stringify(p.ids.ahmed)})`), 100);
      // No number was used: the next sale takes the first.
      assert.equal(p.sell(p.ids.tea, 1, 10).number, 'S-2025-00001');
    });
  }

  test('refused before any number: unknown type, no lines', () => {
    const p = shop();
    assert.equal(p.call('createInvoice', { type: 'gift', warehouseId: p.ids.w1, lines: [{ productId: p.ids.tea, qty: 1 }] }).error, 'نوع فاتورة غير معروف');
    assert.equal(p.call('createInvoice', { type: 'purchase', warehouseId: p.ids.w1, lines: [] }).error, 'أضف صنفاً واحداً على الأقل');
    assert.equal(p.buy(p.ids.tea, 1, 1).number, 'P-2025-00001');
  });
});

describe('payment accounts', () => {
  const cases = [
    { name: 'cash', input: { paymentType: 'cash', paid: 100 }, cash: 100, card: 0 },
    { name: 'card by payment type', input: { paymentType: 'card', paid: 100 }, cash: 0, card: 100, acct: 'card' },
    { name: 'card by account', input: { paymentType: 'cash', acct: 'card', paid: 100 }, cash: 0, card: 100, acct: 'card' },
    { name: 'credit, nothing paid', input: { paymentType: 'credit', paid: 0 }, cash: 0, card: 0 },
    { name: 'mixed without a split goes to the cash box', input: { paymentType: 'mixed', paid: 100 }, cash: 100, card: 0, parts: [100, 0] },
    { name: 'mixed with a split', input: { paymentType: 'mixed', paid: 100, paidCash: 30, paidCard: 70 }, cash: 30, card: 70, parts: [30, 70] },
    { name: 'mixed split without a paid amount', input: { paymentType: 'mixed', paidCash: 25, paidCard: 15 }, cash: 25, card: 15, parts: [25, 15], paid: 40 },
    { name: 'mixed overpaid: the change comes out of the cash part', input: { paymentType: 'mixed', paidCash: 80, paidCard: 70 }, cash: 50, card: 70, parts: [50, 70], paid: 120 },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const p = shop();
      p.buy(p.ids.tea, 20, 5); p.tick();
      const inv = p.sell(p.ids.tea, 12, 10, c.input);
      assert.equal(inv.error, undefined);
      assert.equal(inv.acct, c.acct || 'cash');
      if (c.parts) assert.deepEqual([inv.paidCash, inv.paidCard], c.parts);
      else assert.equal('paidCash' in inv, false);
      if (c.paid !== undefined) assert.equal(inv.paid, c.paid);
      assert.deepEqual(p.get('[cashBalance(), cardBalance()]'), [c.cash, c.card]);
      // Whatever the split, the party's balance and the two accounts see the same paid amount.
      assert.equal(p.run(`customerBalance(${JSON.stringify(p.ids.ahmed)})`), 100 + 120 - (c.cash + c.card));
    });
  }
});

describe('cancelling', () => {
  test('puts the stock back at the recorded cost, dated today, and drops the money', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick(); p.buy(p.ids.tea, 10, 7); p.tick();
    const t = JSON.stringify(p.ids.tea);
    const before = p.get(`productLedger(${t})`);
    const inv = p.sell(p.ids.tea, 5, 10, { paid: 50, paymentType: 'cash', date: '2025-03-01' });
    p.tick();
    const res = p.call('cancelInvoice', inv.id, 'خطأ');
    assert.deepEqual([res.status, res.cancelReason, res.rev], ['cancelled', 'خطأ', 2]);
    const after = p.get(`productLedger(${t})`);
    assert.deepEqual([after.qty, after.value, after.avg], [before.qty, before.value, before.avg]);
    const m = p.get('S.db.stockmoves[S.db.stockmoves.length - 1]');
    assert.deepEqual([m.kind, m.qty, m.unitCost, m.date, m.note], ['sale_cancel', 5, 6, '2025-03-10', 'إلغاء فاتورة ' + inv.number]);
    assert.deepEqual(p.get(`[cashBalance(), customerBalance(${JSON.stringify(p.ids.ahmed)}), kpis().salesTotal]`), [0, 100, 0]);
    assert.equal(p.get('S.db.audit[S.db.audit.length - 1].detail').reason, 'خطأ');
    assert.equal(p.call('cancelInvoice', inv.id).error, 'الفاتورة ملغاة بالفعل');
    assert.equal(p.get(`S.db.stockmoves.filter((m) => m.kind === 'sale_cancel').length`), 1);
    assert.equal(p.call('cancelInvoice', 'inv_gone').error, 'الفاتورة غير موجودة');
  });

  test('cancelling a purchase may take a warehouse below zero', () => {
    const p = shop();
    const inv = p.buy(p.ids.tea, 10, 5); p.tick();
    p.sell(p.ids.tea, 8, 10); p.tick();
    assert.equal(p.call('cancelInvoice', inv.id).status, 'cancelled');
    assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)}, ${JSON.stringify(p.ids.w1)})`), -8);
  });

  test('an invoice with returns is cancelled only after they are reversed', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick();
    const inv = p.sell(p.ids.tea, 10, 10, { paid: 100, paymentType: 'cash' }); p.tick();
    const ret = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 3 }], refundMethod: 'cash' }); p.tick();
    assert.equal(p.call('cancelInvoice', inv.id).error, 'لا يمكن إلغاء فاتورة عليها مرتجعات؛ اعكس المرتجعات أولاً');
    p.call('reverseReturn', ret.id); p.tick();
    assert.equal(p.call('cancelInvoice', inv.id).status, 'cancelled');
    // Back to the stock and cash of before the sale, to the unit and the piastre.
    assert.deepEqual(p.get(`[stockOf(${JSON.stringify(p.ids.tea)}), cashBalance(), stockValue()]`), [10, 0, 50]);
  });
});
