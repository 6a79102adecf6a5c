// The charts' figures on the ledger suites' small shop: the periods of a range (by day up to 62
// days, by month beyond, open ends from the data), the daily sales against the key figures, the
// money accounts' balances at the end of each day, this month against last month, and the
// top-ten lists (stock value, slow movers, balances).
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

describe('chart periods', () => {
  const s = shop();
  const cases = [
    { name: '62 days go by day', from: '2025-01-01', to: '2025-03-03', unit: 'day', n: 62, first: '2025-01-01', last: '2025-03-03' },
    { name: '63 days go by month', from: '2025-01-01', to: '2025-03-04', unit: 'month', n: 3, first: '2025-01', last: '2025-03' },
    { name: 'two years are 24 months', from: '2024-01-01', to: '2025-12-31', unit: 'month', n: 24, first: '2024-01', last: '2025-12' },
    { name: 'one day', from: '2025-03-10', to: '2025-03-10', unit: 'day', n: 1, first: '2025-03-10', last: '2025-03-10' },
    { name: 'over a leap day', from: '2024-02-28', to: '2024-03-01', unit: 'day', n: 3, first: '2024-02-28', last: '2024-03-01' },
    { name: 'open ends from the data', from: '', to: '', span: ['2025-02-27', '2025-03-02'], unit: 'day', n: 4, first: '2025-02-27', last: '2025-03-02' },
    { name: 'open start from the data', from: '', to: '2025-06-30', span: ['2025-02-27', '2025-03-02'], unit: 'month', n: 5, first: '2025-02', last: '2025-06' },
    { name: 'decades trimmed to the months with data', from: '1990-01-01', to: '2025-12-31', span: ['2021-01-05', '2025-12-30'],
      unit: 'month', n: 60, first: '2021-01', last: '2025-12' },
    { name: 'an upside-down range is empty', from: '2025-03-11', to: '2025-03-10', unit: 'day', n: 0 },
    { name: 'open ends without data are empty', from: '', to: '', span: null, unit: 'day', n: 0 },
  ];
  for (const k of cases) {
    test(k.name, () => {
      const p = s.call('chartPeriods', k.from, k.to, k.span || null);
      assert.equal(p.unit, k.unit);
      assert.equal(p.keys.length, k.n);
      if (k.n) assert.deepEqual([p.keys[0], p.keys[k.n - 1]], [k.first, k.last]);
      assert.equal(new Set(p.keys).size, k.n, 'no period twice');
    });
  }
});

// The small shop with opening balances and documents around its "today" (2025-03-10).
function dated() {
  const s = shop();
  s.run('S.db.settings.openingCash = 1000; S.db.settings.openingCard = 200; invalidateLedger();');
  s.buy(s.ids.tea, 100, 4, { date: '2025-03-01', paid: 400, paymentType: 'cash' }); s.tick();
  s.buy(s.ids.sugar, 10, 20, { date: '2025-02-20' }); s.tick();
  s.sell(s.ids.tea, 10, 10, { date: '2025-03-05', paid: 100, paymentType: 'card' }); s.tick();
  s.sell(s.ids.tea, 3, 10.35, { date: '2025-03-05' }); s.tick();
  s.sell(s.ids.sugar, 2, 25, { date: '2025-02-21' }); s.tick();
  const gone = s.sell(s.ids.tea, 50, 10, { date: '2025-03-06', paid: 500, paymentType: 'cash' }); s.tick();
  s.call('cancelInvoice', gone.id, 'خطأ'); s.tick();
  s.call('createVoucher', { kind: 'expense', amount: 30, date: '2025-03-07', method: 'cash', category: 'كهرباء' }); s.tick();
  s.sell(s.ids.tea, 5, 10, { date: '2025-03-12', paid: 50, paymentType: 'cash' }); s.tick();
  return s;
}

describe('daily figures', () => {
  test('the daily sales and gross profit are the key figures of each day', () => {
    const s = dated();
    const d = s.call('dailySales', 10);
    assert.deepEqual([d.keys[0], d.keys[9]], ['2025-03-01', '2025-03-10']);
    const want = d.keys.map((k) => { const f = s.call('kpis', k, k); return [f.salesTotal, f.grossProfit]; });
    assert.deepEqual(d.keys.map((k, i) => [d.bar[i], d.line[i]]), want);
    assert.deepEqual([d.bar[4], d.line[4]], [131.05, 79.05], 'two sales of the 5th, at cost 4 each; the cancelled one of the 6th counts nowhere');
  });

  test('the cash box and card account end each day at their balance, later movements taken out', () => {
    const s = dated();
    const b = s.call('accountBalancesByDay', 10);
    assert.deepEqual(b.bar, [600, 600, 600, 600, 600, 600, 570, 570, 570, 570]);
    assert.deepEqual(b.line, [200, 200, 200, 200, 300, 300, 300, 300, 300, 300]);
    assert.equal(s.call('cashBalance'), 620, 'the sale dated after today is in the balance now, not in today\'s bar');
  });

  test('kept figures follow a cancel, a new sale and a record changed in place as a pull does', () => {
    const s = dated();
    const read = () => ({ b: s.call('accountBalancesByDay', 10), t: s.call('reportSeries', 'treasury', '2025-03-01', '2025-03-10'),
      slow: s.get("slowMovers('2025-03-01', '2025-03-10').map((e) => e.record.name)") });
    read();
    const cardSale = s.get("S.db.invoices.find((i) => i.paymentType === 'card').id");
    s.call('cancelInvoice', cardSale, 'خطأ'); s.tick();
    let r = read();
    assert.deepEqual(r.b.line, [200, 200, 200, 200, 200, 200, 200, 200, 200, 200], 'the card sale is gone');
    assert.equal(r.t.bar[4], 0);
    const credit = s.get("S.db.invoices.find((i) => i.type === 'sale' && i.date === '2025-03-05' && i.status === 'approved').id");
    s.call('cancelInvoice', credit, 'خطأ'); s.tick();
    assert.deepEqual(read().slow, ['شاي', 'سكر'], 'no tea sold in the range any more');
    const added = s.sell(s.ids.sugar, 1, 25, { date: '2025-03-08', paid: 25, paymentType: 'cash' }); s.tick();
    r = read();
    assert.deepEqual(r.b.bar, [600, 600, 600, 600, 600, 600, 570, 595, 595, 595]);
    assert.deepEqual(r.slow, ['شاي']);
    s.run(`(() => { const inv = S.db.invoices.find((i) => i.id === ${JSON.stringify(added.id)}); inv.date = '2025-03-09'; inv.rev++;
      invalidateLedger('invoices', inv.id); })()`);
    assert.deepEqual(read().b.bar, [600, 600, 600, 600, 600, 600, 570, 570, 595, 595], 'the sale moved to the 9th');
    // Vouchers written, cancelled and reversed by the ledger: the kept figures are those built anew.
    const kept = s.call('createVoucher', { kind: 'income', amount: 40, date: '2025-03-08', method: 'card', category: 'إيجار' }); s.tick();
    const gone = s.call('createVoucher', { kind: 'expense', amount: 15, date: '2025-03-03', method: 'cash', category: 'نقل' }); s.tick();
    r = read();
    assert.deepEqual([r.b.bar[2], r.b.line[7], r.t.bar[7], r.t.line[2]], [585, 240, 40, 15]);
    s.call('cancelVoucher', gone.id, 'خطأ'); s.tick();
    s.call('reverseVoucher', kept.id, 'خطأ'); s.tick();
    r = read();
    assert.deepEqual([r.b.bar[2], r.b.line[9], r.t.line[2]], [600, 200, 0]);
    s.run('invalidateLedger();');
    assert.deepEqual(read(), r, 'the same figures built anew');
  });

  test('a report series sums the days of each month as the key figures of the month', () => {
    const s = dated();
    const r = s.call('reportSeries', 'profit', '2025-01-01', '2025-03-31');
    assert.deepEqual(r.keys, ['2025-01', '2025-02', '2025-03']);
    const want = r.keys.map((m) => { const k = s.call('kpis', m + '-01', m + '-31'); return [k.grossProfit, k.netProfit]; });
    assert.deepEqual(r.keys.map((m, i) => [r.bar[i], r.line[i]]), want);
    const open = s.call('reportSeries', 'sales', '', '');
    assert.deepEqual([open.unit, open.keys[0], open.keys[open.keys.length - 1]], ['day', '2025-02-20', '2025-03-12'], 'open ends from the dated documents');
    const t = s.call('reportSeries', 'treasury', '2025-03-01', '2025-03-10');
    assert.deepEqual([t.bar[4], t.line[0], t.line[6]], [100, 400, 30], 'in and out of the money accounts');
    assert.equal(s.call('reportSeries', 'audit', '', ''), null);
  });

  const monthCases = [
    { now: '2025-03-10T09:00:00.000Z', lastTo: '2025-02-10', lastSales: 0 },
    { now: '2025-03-31T09:00:00.000Z', lastTo: '2025-02-28', lastSales: 50 },
    { now: '2025-03-20T09:00:00.000Z', lastTo: '2025-02-20', lastSales: 0 },
  ];
  for (const k of monthCases) {
    test('this month against the same days of last month, on ' + k.now.slice(0, 10), () => {
      const s = shop({ now: k.now });
      s.buy(s.ids.sugar, 10, 20, { date: '2025-02-01' }); s.tick();
      s.sell(s.ids.sugar, 2, 25, { date: '2025-02-21' }); s.tick();
      s.sell(s.ids.sugar, 1, 25, { date: '2025-03-02' }); s.tick();
      const m = s.call('monthToDate');
      assert.deepEqual([m.from, m.lastFrom, m.lastTo, m.sales, m.lastSales], ['2025-03-01', '2025-02-01', k.lastTo, 25, k.lastSales]);
    });
  }
});

describe('top-ten lists', () => {
  test('stock value ranks the products with stock; slow movers are those without an approved sale in the range', () => {
    const s = dated();
    assert.deepEqual(s.get('topStockValue().map((e) => [e.record.name, e.value])'), [['شاي', 328], ['سكر', 160]]);
    const slow = (from, to) => s.get(`slowMovers('${from}', '${to}').map((e) => e.record.name)`);
    assert.deepEqual(slow('2025-03-01', '2025-03-10'), ['سكر'], 'tea sold on the 5th');
    assert.deepEqual(slow('2025-03-06', '2025-03-10'), ['شاي', 'سكر'], 'the cancelled sale of the 6th is no sale');
    assert.deepEqual(slow('2025-02-01', '2025-03-31'), []);
  });

  test('the largest balances: owed ones only, highest first, ties in list order, ten at most', () => {
    const s = shop();
    s.run(`for (let i = 0; i < 20; i++) saveMaster('customer', null, { name: 'عميل ' + i, openingBalance: [5, 70, 70, 0, -40][i % 5] });`);
    const top = s.get('topBalances("customer").map((e) => [e.record.name, e.value])');
    assert.deepEqual(top, [['أحمد', 100]].concat([1, 2, 6, 7, 11, 12, 16, 17].map((i) => ['عميل ' + i, 70]), [['عميل 0', 5]]));
    assert.deepEqual(s.get('topBalances("supplier")'), []);
  });
});
