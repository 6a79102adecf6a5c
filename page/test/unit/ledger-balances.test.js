// Party balances and statements, party totals, key figures, recent activity, and the memo that
// serves a whole list of parties from one pass over the documents.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

// Ahmed: opening 100, a sale of 500 with 200 paid, a receipt of 100, a return of 50 on account.
function ahmedsMonth() {
  const p = shop();
  p.buy(p.ids.tea, 100, 5); p.tick();
  const inv = p.sell(p.ids.tea, 50, 10, { paid: 200, paymentType: 'cash', date: '2025-03-02' }); p.tick();
  const rc = p.call('createVoucher', { kind: 'receipt', amount: 100, partyId: p.ids.ahmed, date: '2025-03-03' }); p.tick();
  const ret = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 5 }], refundMethod: 'credit', date: '2025-03-04' });
  p.tick();
  return { p, inv, rc, ret, a: JSON.stringify(p.ids.ahmed) };
}

describe('customer statement and balance', () => {
  test('five rows that end on the balance', () => {
    const { p, inv, rc, ret, a } = ahmedsMonth();
    const st = p.get(`partyStatement('customer', ${a})`);
    assert.deepEqual(st.rows.map((r) => [r.type, r.ref, r.note, r.debit, r.credit, r.balance]), [
      ['رصيد افتتاحي', '', 'قبل أول حركة', 100, 0, 100],
      ['فاتورة مبيعات', inv.number, 'منها مدفوع 200.00', 500, 0, 600],
      ['مدفوع مع الفاتورة', inv.number, '', 0, 200, 400],
      ['سند قبض', rc.number, 'نقدية', 0, 100, 300],
      ['مرتجع مبيعات', ret.number, 'خصم على الحساب', 0, 50, 250],
    ]);
    assert.deepEqual([st.balance, st.opening, st.debitTotal, st.creditTotal, st.party.id], [250, 100, 600, 350, p.ids.ahmed]);
    assert.deepEqual([st.rows[0].date, st.rows[0].opening, st.rows[1].opening], ['2025-03-10', true, false]);
    assert.deepEqual([st.rows[1].invoiceId, st.rows[3].voucherId, st.rows[4].returnId], [inv.id, rc.id, ret.id]);
    assert.equal(p.run(`customerBalance(${a})`), 250);
  });

  test('a cancelled sale leaves the statement and the balance', () => {
    const { p, inv, ret, a } = ahmedsMonth();
    p.call('reverseReturn', ret.id); p.tick();
    p.call('cancelInvoice', inv.id);
    const st = p.get(`partyStatement('customer', ${a})`);
    assert.equal(st.rows.some((r) => r.ref === inv.number), false);
    assert.equal(st.balance, 0);
    assert.equal(p.run(`customerBalance(${a})`), 0);
  });

  test('a return on account and its reversal: two rows of opposite sign, balance restored', () => {
    const { p, ret, a } = ahmedsMonth();
    const rv = p.call('reverseReturn', ret.id);
    const rows = p.get(`partyStatement('customer', ${a}).rows.slice(-2).map((r) => [r.ref, r.signed, r.balance])`);
    assert.deepEqual(rows, [[ret.number, -50, 250], [rv.number, 50, 300]]);
    assert.equal(p.run(`customerBalance(${a})`), 300);
  });

  test('a return refunded in cash leaves the balance alone', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick();
    const inv = p.sell(p.ids.tea, 4, 10, { paid: 40, paymentType: 'cash' }); p.tick();
    p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 1 }], refundMethod: 'cash' });
    assert.equal(p.run(`customerBalance(${JSON.stringify(p.ids.ahmed)})`), 100);
    assert.equal(p.get(`partyStatement('customer', ${JSON.stringify(p.ids.ahmed)}).rows.length`), 3);
  });

  test('rows are ordered by date, then creation; a backdated receipt comes first', () => {
    const { p, a } = ahmedsMonth();
    p.call('createVoucher', { kind: 'receipt', amount: 1, partyId: p.ids.ahmed, date: '2025-03-01', method: 'card' });
    const rows = p.get(`partyStatement('customer', ${a}).rows.map((r) => [r.type, r.note, r.balance])`);
    assert.deepEqual(rows[1], ['سند قبض', 'بطاقة / بنك', 99]);
    assert.equal(rows.at(-1)[2], 249);
  });

  test('an unknown party has an empty statement and a zero balance', () => {
    const p = shop();
    assert.deepEqual(p.get(`partyStatement('customer', 'c_gone')`), { rows: [], balance: 0, opening: 0, party: null, debitTotal: 0, creditTotal: 0 });
    assert.equal(p.run(`customerBalance('c_gone') + supplierBalance('s_gone')`), 0);
  });
});

describe('supplier statement and balance', () => {
  test('purchases raise what is owed, payments and paid amounts lower it', () => {
    const p = shop();
    const n = JSON.stringify(p.ids.nour);
    p.run(`update('suppliers', ${n}, { openingBalance: 150 })`);
    assert.equal(p.run(`supplierBalance(${n})`), 150);
    const inv = p.buy(p.ids.sugar, 10, 20, { paid: 50, paymentType: 'cash', date: '2025-03-02' }); p.tick();
    p.call('createVoucher', { kind: 'payment', amount: 70, partyId: p.ids.nour, date: '2025-03-03' }); p.tick();
    p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.sugar, qty: 1 }], refundMethod: 'credit', date: '2025-03-04' });
    const st = p.get(`partyStatement('supplier', ${n})`);
    assert.deepEqual(st.rows.map((r) => [r.type, r.debit, r.credit, r.balance]), [
      ['رصيد افتتاحي', 0, 150, 150],
      ['فاتورة مشتريات', 0, 200, 350],
      ['مدفوع مع الفاتورة', 50, 0, 300],
      ['سند صرف', 70, 0, 230],
      ['مرتجع مشتريات', 20, 0, 210],
    ]);
    assert.equal(p.run(`supplierBalance(${n})`), 210);
  });
});

describe('direction words', () => {
  const money = (n) => '\u202A' + n + '\u00A0ج.م\u202C';
  const cases = [
    ['customer', 0.004, 'مسدد', 'ok', 'الحساب مطابق، لا ليه ولا عليه'],
    ['supplier', -0.004, 'مسدد', 'ok', 'الحساب مطابق، لا ليه ولا عليه'],
    ['customer', 250, 'عليه', 'ok', 'المطلوب من العميل للسداد: ' + money('250.00')],
    ['customer', -30, 'ليه', 'bad', 'رصيد دائن للعميل عندك: ' + money('30.00')],
    ['supplier', 1234.5, 'ليه', 'bad', 'المستحق للمورد عليك: ' + money('1,234.50')],
    ['supplier', -30, 'عليه', 'ok', 'مدفوع للمورد أكثر من المستحق، له عندك: ' + money('30.00')],
  ];
  for (const [kind, balance, word, cls, text] of cases) {
    test(`${kind} ${balance}`, () => {
      const p = shop();
      assert.deepEqual(p.call('statementDirection', kind, balance), { word, cls, text });
    });
  }
});

describe('party totals and key figures', () => {
  test('owed and prepaid are reported apart', () => {
    const p = shop();
    p.run(`saveMaster('customer', null, { name: 'سعاد', openingBalance: -40 })`);
    // Balances 100, 0 and -40; a deleted customer counts in nothing.
    p.run(`saveMaster('customer', null, { name: 'محذوف', openingBalance: 999 }); softDelete('customers', S.db.customers[3].id)`);
    assert.deepEqual(p.call('partyTotals', 'customer'), { owed: 100, prepaid: 40, net: 60, count: 3 });
  });

  test('key figures follow the period; balances, treasury and stock are as of now', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5, { date: '2025-03-01', paid: 50, paymentType: 'cash' }); p.tick();
    p.sell(p.ids.tea, 2, 10, { date: '2025-03-05', paid: 20, paymentType: 'cash' }); p.tick();
    p.sell(p.ids.tea, 3, 10, { date: '2025-03-06' }); p.tick();
    const cancelled = p.sell(p.ids.tea, 1, 10, { date: '2025-03-06' }); p.tick();
    p.call('cancelInvoice', cancelled.id); p.tick();
    const ex = p.call('createVoucher', { kind: 'expense', amount: 7, date: '2025-03-06' }); p.tick();
    p.call('reverseVoucher', ex.id); p.tick();
    p.call('createVoucher', { kind: 'expense', amount: 3, date: '2025-03-05' }); p.tick();
    const inv = p.get(`S.db.invoices.find((i) => i.date === '2025-03-05')`);
    p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 1 }], refundMethod: 'cash' });
    const all = p.call('kpis');
    assert.deepEqual(all, {
      // The return of one tea (10, cost 5) comes off the sales and the cost of sales.
      salesTotal: 50, salesReturns: 10, netSales: 40, purchasesTotal: 50, purchaseReturns: 0, netPurchases: 50,
      salesCost: 25, returnsCost: 5, cogs: 20, expenses: 10, otherIncome: 7, grossProfit: 20, netProfit: 17,
      receivables: 130, payables: 0, treasury: -43, stockValue: 30,
      prepaidCustomers: 0, customerNet: 130, prepaidSuppliers: 0, supplierNet: 0,
      salesCount: 2, purchaseCount: 1, customers: 2, suppliers: 1, products: 3,
    });
    const day = p.call('kpis', '2025-03-05', '2025-03-05');
    assert.deepEqual([day.salesTotal, day.cogs, day.expenses, day.otherIncome, day.salesCount, day.purchaseCount, day.treasury],
      [20, 10, 3, 0, 1, 0, -43]);
    const from = p.call('kpis', '2025-03-06', '');
    assert.deepEqual([from.salesTotal, from.expenses, from.otherIncome], [30, 7, 7]);
  });

  test('an invoice without a party counts in sales and money but in no balance', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5, { partyId: null }); p.tick();
    p.sell(p.ids.tea, 2, 10, { partyId: null, paid: 20, paymentType: 'cash' });
    assert.deepEqual(p.get(`[kpis().salesTotal, cashBalance(), partyTotals('customer').owed, partyTotals('supplier').owed]`), [20, 20, 100, 0]);
  });

  test('recent activity: newest invoices and vouchers of any status', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick();
    const s = p.sell(p.ids.tea, 1, 10); p.tick();
    const v = p.call('createVoucher', { kind: 'expense', amount: 4 }); p.tick();
    p.call('cancelInvoice', s.id);
    assert.deepEqual(p.get('recentActivity(2).map((e) => [e.kind, e.label, e.amount, e.status, e.route])'), [
      ['فاتورة مبيعات', s.number, 10, 'cancelled', 'sales'],
      ['مصروف', v.number, 4, 'approved', 'treasury'],
    ]);
    assert.equal(p.get('recentActivity().length'), 3);
  });
});

describe('the figures memo', () => {
  // Counts the reads of the invoice list while a list of parties asks for every balance.
  function countedReads(p, expr) {
    p.run(`globalThis.__reads = 0; globalThis.__coll = coll;
      coll = function (name) { if (name === 'invoices') __reads++; return __coll(name); }`);
    p.run(expr);
    const n = p.run('__reads');
    p.run('coll = __coll');
    return n;
  }

  test('every customer balance, the totals and the key figures come from one pass', () => {
    const p = shop();
    p.buy(p.ids.tea, 100, 5); p.tick();
    p.run(`for (let i = 0; i < 50; i++) saveMaster('customer', null, { name: 'ع' + i, openingBalance: i })`);
    p.run(`for (const c of S.db.customers.slice(0, 20)) createInvoice({ type: 'sale', partyId: c.id, warehouseId: S.db.warehouses[0].id, lines: [{ productId: S.db.products[0].id, qty: 1, price: 3 }] })`);
    const reads = countedReads(p, `for (const c of S.db.customers) customerBalance(c.id); partyTotals('customer'); kpis(); kpis()`);
    assert.ok(reads >= 1 && reads <= 2, 'invoices read ' + reads + ' times');
    // Still right after a change: the next read sees the new sale.
    const before = p.run(`customerBalance(S.db.customers[5].id)`);
    p.run(`createInvoice({ type: 'sale', partyId: S.db.customers[5].id, warehouseId: S.db.warehouses[0].id, lines: [{ productId: S.db.products[0].id, qty: 1, price: 7 }] })`);
    assert.equal(p.run(`customerBalance(S.db.customers[5].id)`), before + 7);
    // And after a change made by the generic record road (an opening balance edited).
    p.run(`update('customers', S.db.customers[5].id, { openingBalance: 1000 })`);
    assert.equal(p.run(`customerBalance(S.db.customers[5].id)`), 1000 + 3 + 7);
    // And after a settings edit of the opening cash, which no record write announces.
    const cash = p.run('cashBalance()');
    p.run('S.db.settings.openingCash = 77');
    assert.equal(p.run('cashBalance()'), r2(cash + 77));
  });
});

function r2(n) { return Math.round(n * 100) / 100; }
