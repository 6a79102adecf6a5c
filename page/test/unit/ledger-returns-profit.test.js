// Returns in the key figures: a small shop's week worked out by hand. Sales returns come off the
// sales and their goods' cost off the cost of sales, purchase returns off the purchases; a
// reversed return puts its figures back.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

// Tea bought 20 at 5, sugar 10 at 20 (purchases 300). Tea sold 10 at 10 (100, cost 50), sugar
// 4 at 25 (100, cost 80). On the 4th: 3 tea come back refunded in cash (30, cost 15), 2 sugar go
// back to the supplier (40), one sugar comes back (25, cost 20) and an expense of 12 is paid. On
// the 10th (the clock's day) that sugar return is reversed, which puts its figures back.
function week() {
  const p = shop();
  const tea = p.buy(p.ids.tea, 20, 5, { date: '2025-03-01' }); p.tick();
  const sugarIn = p.buy(p.ids.sugar, 10, 20, { date: '2025-03-01' }); p.tick();
  const teaOut = p.sell(p.ids.tea, 10, 10, { date: '2025-03-02', paid: 100, paymentType: 'cash' }); p.tick();
  const sugarOut = p.sell(p.ids.sugar, 4, 25, { date: '2025-03-03' }); p.tick();
  p.call('createReturn', { invoiceId: teaOut.id, lines: [{ productId: p.ids.tea, qty: 3 }], refundMethod: 'cash', date: '2025-03-04' }); p.tick();
  p.call('createReturn', { invoiceId: sugarIn.id, lines: [{ productId: p.ids.sugar, qty: 2 }], refundMethod: 'credit', date: '2025-03-04' }); p.tick();
  const back = p.call('createReturn', { invoiceId: sugarOut.id, lines: [{ productId: p.ids.sugar, qty: 1 }], refundMethod: 'credit', date: '2025-03-04' }); p.tick();
  p.call('reverseReturn', back.id); p.tick();
  p.call('createVoucher', { kind: 'expense', amount: 12, date: '2025-03-04' }); p.tick();
  assert.ok(tea.id && !back.error);
  return p;
}

const FIELDS = ['salesTotal', 'salesReturns', 'netSales', 'salesCost', 'returnsCost', 'cogs', 'grossProfit', 'expenses', 'netProfit',
  'purchasesTotal', 'purchaseReturns', 'netPurchases', 'salesCount', 'purchaseCount'];

describe('returns in sales, cost and profit', () => {
  test('the week, the day of the returns and the days before them, as worked by hand', () => {
    const p = week();
    const cases = [
      // period                      sales ret  net  cost rcost cogs gross exp  net  purch pret npurch counts
      [['', ''],                     [200, 30, 170, 130, 15, 115, 55, 12, 43, 300, 40, 260, 2, 2]],
      [['2025-03-04', '2025-03-04'], [0, 55, -55, 0, 35, -35, -20, 12, -32, 0, 40, -40, 0, 0]],
      [['2025-03-10', ''],           [0, -25, 25, 0, -20, 20, 5, 0, 5, 0, 0, 0, 0, 0]],
      [['2025-03-01', '2025-03-03'], [200, 0, 200, 130, 0, 130, 70, 0, 70, 300, 0, 300, 2, 2]],
    ];
    for (const [[from, to], want] of cases) {
      const k = p.call('kpis', from, to);
      assert.deepEqual(FIELDS.map((f) => k[f]), want, from + '..' + to);
    }
  });
});
