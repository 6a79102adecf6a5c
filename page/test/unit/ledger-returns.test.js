// Sales and purchase returns against invoices, their reversal, and their stock, money and
// balance effects.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

// Twenty teas bought at 5 on credit, then a sale of `qty` at 10 to Ahmed.
function sold(qty = 10, extra = {}) {
  const p = shop();
  p.buy(p.ids.tea, 20, 5); p.tick();
  const inv = p.sell(p.ids.tea, qty, 10, extra); p.tick();
  const ret = (lines, more = {}) => { p.tick(); return p.call('createReturn', Object.assign({ invoiceId: inv.id, lines }, more)); };
  const tea = (q) => [{ productId: p.ids.tea, qty: q }];
  return { p, inv, ret, tea };
}

describe('returnable quantities', () => {
  test('sale of 10, return 3, then 8 refused, 7 passes, nothing left', () => {
    const { p, inv, ret, tea } = sold();
    assert.equal(ret(tea(3)).number, 'R-0001');
    assert.equal(p.run(`returnableQty(${JSON.stringify(inv.id)}, ${JSON.stringify(p.ids.tea)})`), 7);
    assert.equal(ret(tea(8)).error, 'لا يمكن إرجاع 8 من "شاي": المتاح للإرجاع 7');
    assert.equal(ret(tea(7)).number, 'R-0002');
    assert.equal(p.run(`returnableQty(${JSON.stringify(inv.id)}, ${JSON.stringify(p.ids.tea)})`), 0);
  });

  const slack = [
    { name: '0.00005 above returnable passes', qty: 10.00005, ok: true },
    { name: '0.001 above returnable is refused', qty: 10.001, ok: false },
  ];
  for (const c of slack) {
    test(c.name, () => {
      const { ret, tea } = sold();
      const r = ret(tea(c.qty));
      assert.equal(r.error === undefined, c.ok);
    });
  }

  test('the same product twice in one return counts against one returnable quantity', () => {
    const { p, ret } = sold();
    const r = ret([{ productId: p.ids.tea, qty: 6 }, { productId: p.ids.tea, qty: 6 }]);
    assert.equal(r.error, 'لا يمكن إرجاع 6 من "شاي": المتاح للإرجاع 4');
    assert.equal(p.run('S.db.returns.length'), 0);
  });

  test('a product on two lines returns against its first line', () => {
    const p = shop();
    p.buy(p.ids.tea, 20, 5); p.tick();
    const inv = p.call('createInvoice', { type: 'sale', partyId: p.ids.ahmed, warehouseId: p.ids.w1, lines: [
      { productId: p.ids.tea, qty: 2, price: 10 }, { productId: p.ids.tea, qty: 5, price: 8 }] });
    p.tick();
    assert.equal(p.run(`returnableQty(${JSON.stringify(inv.id)}, ${JSON.stringify(p.ids.tea)})`), 2);
    const r = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 2 }] });
    assert.deepEqual([r.lines[0].price, r.lines[0].costUnit, r.total], [10, 5, 20]);
  });
});

describe('refusals write nothing and take no number', () => {
  const cases = [
    { name: 'unknown invoice', input: () => ({ invoiceId: 'inv_gone' }), error: 'الفاتورة غير موجودة' },
    { name: 'cancelled invoice', cancel: true, error: 'لا يمكن الإرجاع على فاتورة ملغاة' },
    { name: 'no quantity', lines: (ids) => [{ productId: ids.tea, qty: 0 }, { productId: ids.sugar, qty: -1 }], error: 'حدد كمية لصنف واحد على الأقل' },
    { name: 'a product not on the invoice', lines: (ids) => [{ productId: ids.tea, qty: 1 }, { productId: ids.sugar, qty: 1 }], error: 'الصنف ليس في الفاتورة' },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const { p, inv } = sold();
      if (c.cancel) p.call('cancelInvoice', inv.id);
      const before = p.get('[S.db.returns.length, S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.returns]');
      const input = Object.assign({ invoiceId: inv.id, lines: c.lines ? c.lines(p.ids) : [{ productId: p.ids.tea, qty: 1 }] }, c.input ? c.input() : {});
      assert.equal(p.call('createReturn', input).error, c.error);
      assert.deepEqual(p.get('[S.db.returns.length, S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.returns]'), before);
    });
  }

  test('the same return twice within 4 seconds', () => {
    const { p, inv, tea } = sold();
    const input = { invoiceId: inv.id, lines: tea(1), reason: 'تالف' };
    assert.equal(p.call('createReturn', input).number, 'R-0001');
    p.tick(3000);
    assert.equal(p.call('createReturn', input).error, 'تم تسجيل هذا المرتجع بالفعل');
    p.tick(1000);
    assert.equal(p.call('createReturn', input).number, 'R-0002');
  });
});

describe('effects of a return and its reversal', () => {
  test('the record, its moves and its audit row', () => {
    const { p, inv, ret, tea } = sold(10, { paid: 100, paymentType: 'cash' });
    const r = ret(tea(3), { reason: 'تالف', date: '2025-03-09' });
    assert.deepEqual([r.type, r.invoiceNumber, r.partyName, r.warehouseId, r.total, r.refundMethod, r.sign, r.status, r.date],
      ['sale_return', inv.number, 'أحمد', p.ids.w1, 30, 'cash', 1, 'approved', '2025-03-09']);
    assert.deepEqual(r.lines[0], { productId: p.ids.tea, code: 'IT-0001', name: 'شاي', unit: 'علبة', qty: 3, price: 10,
      discount: 0, total: 30, costUnit: 5, costTotal: 15 });
    const m = p.get('S.db.stockmoves[S.db.stockmoves.length - 1]');
    assert.deepEqual([m.kind, m.qty, m.unitCost, m.refType, m.refId, m.date, m.note],
      ['sale_return', 3, 5, 'return', r.id, '2025-03-09', 'مرتجع مبيعات R-0001']);
    assert.deepEqual(p.get('S.db.audit[S.db.audit.length - 1].detail'), { invoice: inv.number, total: 30, refund: 'cash' });
  });

  test('a line discount is not shared out: returning 1 of 2 at price 10 refunds 10', () => {
    const p = shop();
    p.buy(p.ids.tea, 5, 5); p.tick();
    const inv = p.sell(p.ids.tea, 2, 10, { lines: [{ productId: p.ids.tea, qty: 2, price: 10, discount: 3 }], paid: 17, paymentType: 'cash' });
    p.tick();
    const r = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 1 }] });
    assert.equal(r.total, 10);
    assert.equal(p.run('cashBalance()'), 7);
  });

  // Each refund method: [cash, card, customer balance] after the return of 5 units (50) and
  // after its reversal.
  const methods = [
    { refund: 'cash', after: [50, 0, 100], reversed: [100, 0, 100] },
    { refund: 'card', after: [100, -50, 100], reversed: [100, 0, 100] },
    { refund: 'credit', after: [100, 0, 50], reversed: [100, 0, 100] },
  ];
  for (const c of methods) {
    test('refund by ' + c.refund + ' and its reversal', () => {
      const { p, inv, ret, tea } = sold(10, { paid: 100, paymentType: 'cash' });
      const a = JSON.stringify(p.ids.ahmed);
      const r = ret(tea(5), { refundMethod: c.refund });
      assert.deepEqual(p.get(`[cashBalance(), cardBalance(), customerBalance(${a})]`), c.after);
      assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)})`), 15);
      p.tick();
      const rv = p.call('reverseReturn', r.id, 'خطأ');
      assert.deepEqual([rv.sign, rv.reverses, rv.total, rv.reason, rv.number, rv.refundMethod],
        [-1, r.id, 50, 'عكس R-0001 · خطأ', 'R-0002', c.refund]);
      assert.deepEqual(p.get(`[cashBalance(), cardBalance(), customerBalance(${a})]`), c.reversed);
      assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)})`), 10);
      assert.equal(p.run(`returnableQty(${JSON.stringify(inv.id)}, ${JSON.stringify(p.ids.tea)})`), 10);
      const m = p.get('S.db.stockmoves[S.db.stockmoves.length - 1]');
      assert.deepEqual([m.kind, m.qty, m.unitCost, m.note], ['sale_return_cancel', -5, 5, 'عكس مرتجع R-0001']);
      const orig = p.get(`byId('returns', ${JSON.stringify(r.id)})`);
      assert.deepEqual([orig.reversedBy, orig.status, orig.rev], [rv.id, 'approved', 2]);
      assert.deepEqual(p.get(`invoiceReturns(${JSON.stringify(inv.id)}).map((x) => x.id)`), [r.id]);
    });
  }

  test('purchase return: goods leave, money comes back, the supplier is owed less on account', () => {
    const p = shop();
    const inv = p.buy(p.ids.sugar, 10, 20, { paid: 0, paymentType: 'credit' }); p.tick();
    const r = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.sugar, qty: 4 }] });
    assert.deepEqual([r.type, r.refundMethod, r.total], ['purchase_return', 'credit', 80]);
    assert.deepEqual(p.get(`[stockOf(${JSON.stringify(p.ids.sugar)}), supplierBalance(${JSON.stringify(p.ids.nour)}), cashBalance()]`), [6, 120, 0]);
    p.tick();
    const cashRet = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.sugar, qty: 1 }], refundMethod: 'cash' });
    assert.equal(cashRet.number, 'R-0002');
    assert.deepEqual(p.get(`[supplierBalance(${JSON.stringify(p.ids.nour)}), cashBalance()]`), [120, 20]);
    p.tick();
    p.call('reverseReturn', r.id);
    assert.equal(p.get('S.db.stockmoves[S.db.stockmoves.length - 1].kind'), 'purchase_return_cancel');
    assert.deepEqual(p.get(`[stockOf(${JSON.stringify(p.ids.sugar)}), supplierBalance(${JSON.stringify(p.ids.nour)})]`), [9, 200]);
  });

  test('default refund method follows the invoice', () => {
    const cases = [[{ paymentType: 'credit' }, 'credit'], [{ paymentType: 'card', paid: 10 }, 'card'], [{ paymentType: 'cash', paid: 10 }, 'cash']];
    for (const [pay, expected] of cases) {
      const { p, inv, tea } = sold(1, pay);
      assert.equal(p.call('returnRefundDefault', inv), expected);
      assert.equal(p.call('createReturn', { invoiceId: inv.id, lines: tea(1) }).refundMethod, expected);
    }
  });

  test('a return on account against a walk-in sale touches no party and no account', () => {
    const { p, ret, tea } = sold(5, { partyId: null });
    ret(tea(2), { refundMethod: 'credit' });
    assert.deepEqual(p.get(`[cashBalance(), customerBalance(${JSON.stringify(p.ids.ahmed)}), partyTotals('customer').owed]`), [0, 100, 100]);
  });

  test('reversal refusals', () => {
    const { p, ret, tea } = sold();
    const r = ret(tea(2));
    p.tick();
    const rv = p.call('reverseReturn', r.id);
    assert.equal(p.call('reverseReturn', r.id).error, 'هذا المرتجع معكوس بالفعل');
    assert.equal(p.call('reverseReturn', rv.id).error, 'هذا المستند عكس لمرتجع ولا يمكن عكسه');
    assert.equal(p.call('reverseReturn', 'ret_gone').error, 'المرتجع غير موجود');
    p.run(`S.db.returns.push({ id: 'ret_x', type: 'sale_return', status: 'draft', lines: [] })`);
    assert.equal(p.call('reverseReturn', 'ret_x').error, 'المرتجع ملغى بالفعل');
    // A return of a type this version does not know is not reversed in a guessed direction.
    p.run(`S.db.returns.push({ id: 'ret_y', type: 'swap', status: 'approved', lines: [{ productId: 'p', qty: 1 }] })`);
    const moves = p.run('S.db.stockmoves.length');
    assert.equal(p.call('reverseReturn', 'ret_y').error, 'نوع غير معروف');
    assert.equal(p.run('S.db.stockmoves.length'), moves);
  });
});
