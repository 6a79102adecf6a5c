// Vouchers, the cash box and the card account, their movement lists, unrecognised kinds and the
// expense categories.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

function voucher(p, input) { p.tick(); return p.call('createVoucher', input); }

describe('creating vouchers', () => {
  const refusals = [
    { name: 'unknown kind', input: { kind: 'gift', amount: 10 }, error: 'نوع سند غير معروف', taken: false },
    { name: 'amount rounding to zero', input: { kind: 'expense', amount: 0.004 }, error: 'المبلغ يجب أن يكون أكبر من صفر', taken: false },
    { name: 'negative amount', input: { kind: 'income', amount: -5 }, error: 'المبلغ يجب أن يكون أكبر من صفر', taken: false },
    { name: 'receipt without a customer', input: { kind: 'receipt', amount: 10 }, error: 'اختر العميل', taken: true },
    { name: 'payment without a supplier', input: { kind: 'payment', amount: 10 }, error: 'اختر المورد', taken: true },
  ];
  for (const r of refusals) {
    test('refused: ' + r.name, () => {
      const p = shop();
      const before = p.get('[S.db.vouchers.length, S.db.audit.length, cashBalance()]');
      assert.equal(voucher(p, r.input).error, r.error);
      assert.deepEqual(p.get('[S.db.vouchers.length, S.db.audit.length, cashBalance()]'), before);
      const kind = r.input.kind === 'payment' ? 'payment' : 'receipt';
      const next = voucher(p, { kind, amount: 10, partyId: kind === 'payment' ? p.ids.nour : p.ids.ahmed });
      assert.equal(next.number, (kind === 'payment' ? 'PV-' : 'RC-') + (r.taken && r.input.kind === kind ? '0002' : '0001'));
    });
  }

  test('the saved voucher', () => {
    const p = shop();
    const v = voucher(p, { kind: 'receipt', amount: '150.456', partyId: p.ids.ahmed, notes: 'دفعة' });
    assert.deepEqual([v.number, v.amount, v.partyName, v.method, v.status, v.date, v.reversalOf, v.rev],
      ['RC-0001', 150.46, 'أحمد', 'cash', 'approved', '2025-03-10', null, 1]);
    const row = p.get('S.db.audit[S.db.audit.length - 1]');
    assert.deepEqual([row.action, row.label, row.detail], ['approve', 'RC-0001', { kind: 'receipt', amount: 150.46 }]);
    assert.equal(voucher(p, { kind: 'expense', amount: 5 }).number, 'EX-0001');
    assert.equal(voucher(p, { kind: 'income', amount: 5 }).number, 'IN-0001');
  });

  test('a double submission posts once; after 4 seconds or with any change it posts again', () => {
    const p = shop();
    const input = { kind: 'expense', amount: 20, date: '2025-03-10', category: 'إيجار', method: 'cash', notes: 'مارس' };
    assert.equal(voucher(p, input).number, 'EX-0001');
    p.tick(3999);
    assert.equal(p.call('createVoucher', input).error, 'تم تسجيل هذه العملية بالفعل');
    assert.equal(p.call('createVoucher', Object.assign({}, input, { notes: 'أبريل' })).number, 'EX-0002');
    assert.equal(p.call('createVoucher', Object.assign({}, input, { notes: 'أبريل' })).error, 'تم تسجيل هذه العملية بالفعل');
    p.tick(4000);
    assert.equal(p.call('createVoucher', Object.assign({}, input, { notes: 'أبريل' })).number, 'EX-0003');
    assert.equal(p.run('cashBalance()'), -60);
  });
});

describe('money accounts', () => {
  test('with no documents each account is its opening amount', () => {
    const p = shop();
    p.run('S.db.settings.openingCash = 500; S.db.settings.openingCard = 250.5');
    assert.deepEqual(p.get('[cashBalance(), cardBalance(), treasuryBalance()]'), [500, 250.5, 750.5]);
  });

  test('method decides the account; every kind moves it its way', () => {
    const p = shop();
    voucher(p, { kind: 'receipt', amount: 100, partyId: p.ids.ahmed, method: 'cash' });
    voucher(p, { kind: 'receipt', amount: 40, partyId: p.ids.ahmed, method: 'bank' });
    voucher(p, { kind: 'payment', amount: 30, partyId: p.ids.nour, method: 'card' });
    voucher(p, { kind: 'expense', amount: 12.5 });
    voucher(p, { kind: 'income', amount: 2.25 });
    assert.deepEqual(p.get('[cashBalance(), cardBalance()]'), [89.75, 10]);
  });

  test('the movement list: every approved document, newest first, with each account running', () => {
    const p = shop();
    p.run('S.db.settings.openingCash = 100');
    p.buy(p.ids.tea, 10, 5, { paid: 50, paymentType: 'cash', date: '2025-03-01' }); p.tick();
    const sale = p.sell(p.ids.tea, 2, 10, { paid: 20, paymentType: 'card', date: '2025-03-02' });
    p.tick();
    const mixed = p.sell(p.ids.tea, 3, 10, { paymentType: 'mixed', paidCash: 10, paidCard: 20, date: '2025-03-02' });
    voucher(p, { kind: 'expense', amount: 70, date: '2025-03-03' });
    p.run(`S.db.vouchers.push({ id: 'v_odd', number: 'XX-1', kind: 'bonus', amount: 999, status: 'approved', date: '2025-03-04', createdAt: '' })`);
    const cancelled = voucher(p, { kind: 'income', amount: 5, date: '2025-03-05' });
    p.call('cancelVoucher', cancelled.id);
    const rows = p.get('accountMovesWithBalance().map((e) => [e.kind, e.ref, e.acct, e.dir, e.amount, e.balance])');
    assert.deepEqual(rows, [
      ['bonus', 'XX-1', 'cash', 0, 999, -10],
      ['expense', 'EX-0001', 'cash', -1, 70, -10],
      ['sale', mixed.number, 'cash', 1, 10, 60],
      ['sale', mixed.number, 'card', 1, 20, 40],
      ['sale', sale.number, 'card', 1, 20, 20],
      ['purchase', 'P-2025-00001', 'cash', -1, 50, 50],
    ]);
    assert.equal(p.get('accountMoves()[2].label'), 'فاتورة مبيعات ' + mixed.number);
    assert.deepEqual(p.get('[cashBalance(), cardBalance()]'), [-10, 40]);
  });
});

describe('cancelling and reversing vouchers', () => {
  test('a cancelled voucher counts nowhere and cannot be cancelled twice', () => {
    const p = shop();
    const v = voucher(p, { kind: 'receipt', amount: 60, partyId: p.ids.ahmed });
    assert.equal(p.run(`customerBalance(${JSON.stringify(p.ids.ahmed)})`), 40);
    const c = p.call('cancelVoucher', v.id, 'مكرر');
    assert.deepEqual([c.status, c.cancelReason, c.rev], ['cancelled', 'مكرر', 2]);
    assert.deepEqual(p.get(`[cashBalance(), customerBalance(${JSON.stringify(p.ids.ahmed)}), accountMoves().length]`), [0, 100, 0]);
    assert.equal(p.call('cancelVoucher', v.id).error, 'السند ملغى بالفعل');
    assert.equal(p.call('cancelVoucher', 'v_gone').error, 'السند غير موجود');
  });

  test('reversing an expense: an income on the same account, both listed, the balance restored', () => {
    const p = shop();
    const ex = voucher(p, { kind: 'expense', amount: 200, category: 'إيجار', method: 'bank' });
    p.tick();
    const rv = p.call('reverseVoucher', ex.id, 'خطأ');
    assert.deepEqual([rv.kind, rv.amount, rv.method, rv.category, rv.notes, rv.reversalOf, rv.number],
      ['income', 200, 'bank', 'عكس إيجار', 'عكس EX-0001 · خطأ', ex.id, 'IN-0001']);
    assert.deepEqual(p.get('[cardBalance(), accountMoves().length]'), [0, 2]);
    const orig = p.get(`byId('vouchers', ${JSON.stringify(ex.id)})`);
    assert.deepEqual([orig.status, orig.reversedBy], ['approved', rv.id]);
    const row = p.get('S.db.audit[S.db.audit.length - 1]');
    assert.deepEqual([row.action, row.refId, row.detail], ['reverse', ex.id, { by: 'IN-0001', reason: 'خطأ' }]);
    p.tick();
    assert.equal(p.call('reverseVoucher', ex.id).error, 'هذا السند معكوس بالفعل');
    // An income without a category is reversed under its kind's label.
    const inc = voucher(p, { kind: 'income', amount: 7 });
    p.tick();
    assert.equal(p.call('reverseVoucher', inc.id).category, 'عكس إيراد آخر');
  });

  const refusals = [
    { name: 'a cancelled voucher', setup: (p, v) => p.call('cancelVoucher', v.id), kind: 'expense', error: 'لا يمكن عكس سند غير معتمد' },
    { name: 'a receipt', kind: 'receipt', error: 'سندات القبض والصرف تُلغى ولا تُعكس' },
    { name: 'a payment', kind: 'payment', error: 'سندات القبض والصرف تُلغى ولا تُعكس' },
  ];
  for (const r of refusals) {
    test('reversing refused: ' + r.name, () => {
      const p = shop();
      const v = voucher(p, { kind: r.kind, amount: 10, partyId: r.kind === 'payment' ? p.ids.nour : p.ids.ahmed });
      if (r.setup) r.setup(p, v);
      const before = p.get('[S.db.vouchers.length, cashBalance()]');
      p.tick();
      assert.equal(p.call('reverseVoucher', v.id).error, r.error);
      assert.deepEqual(p.get('[S.db.vouchers.length, cashBalance()]'), before);
    });
  }

  test('a reversed voucher is not cancelled behind its reversal; cancelling the reversal reopens it', () => {
    const p = shop();
    const ex = voucher(p, { kind: 'expense', amount: 80 });
    p.tick();
    const rv = p.call('reverseVoucher', ex.id);
    assert.equal(p.call('cancelVoucher', ex.id).error, 'لا يمكن إلغاء سند معكوس؛ ألغِ سند العكس أولاً');
    assert.equal(p.run('cashBalance()'), 0);
    p.call('cancelVoucher', rv.id);
    assert.equal(p.run('cashBalance()'), -80);
    assert.equal(p.get(`byId('vouchers', ${JSON.stringify(ex.id)}).reversedBy`), null);
    assert.equal(p.run(`S.dirty.has('vouchers/${ex.id}')`), true);
    p.tick();
    assert.equal(p.call('reverseVoucher', ex.id).kind, 'income');
    assert.equal(p.run('cashBalance()'), 0);
  });
});

describe('unrecognised kinds', () => {
  test('listed, outside every figure, and counted once given a kind', () => {
    const p = shop();
    p.run(`S.db.vouchers.push({ id: 'v_a', number: 'Z-1', kind: 'bonus', amount: 40, status: 'approved', date: '2025-03-01' },
      { id: 'v_b', amount: 5, status: 'approved' })`);
    p.run(`S.db.returns.push({ id: 'ret_a', number: 'R-9', type: 'swap', total: 12, status: 'approved', date: '2025-03-02' })`);
    p.run(`S.db.stockmoves.push({ id: 'm_a', productId: 'p', warehouseId: 'w', qty: 3, kind: 'gift', note: '', date: '2025-03-03' })`);
    assert.deepEqual(p.get('unknownDocuments()'), [
      { coll: 'vouchers', id: 'v_a', raw: 'bonus', number: 'Z-1', amount: 40, at: '2025-03-01' },
      { coll: 'vouchers', id: 'v_b', raw: '(بدون حقل النوع)', number: 'v_b', amount: 5, at: '' },
      { coll: 'returns', id: 'ret_a', raw: 'swap', number: 'R-9', amount: 12, at: '2025-03-02' },
      { coll: 'stockmoves', id: 'm_a', raw: 'gift', number: 'm_a', amount: 3, at: '2025-03-03' },
    ]);
    assert.equal(p.run('cashBalance()'), 0);
    assert.equal(p.call('mapVoucherKind', 'v_gone', 'expense').error, 'المستند غير موجود');
    assert.equal(p.call('mapVoucherKind', 'v_a', 'bonus').error, 'نوع غير معروف');
    const v = p.call('mapVoucherKind', 'v_a', 'income');
    assert.equal(v.kind, 'income');
    assert.equal(p.run('cashBalance()'), 40);
    assert.deepEqual(p.get('S.db.audit[S.db.audit.length - 1].detail'), { from: 'bonus', to: 'income' });
    p.call('mapVoucherKind', 'v_b', 'expense');
    assert.deepEqual(p.get('S.db.audit[S.db.audit.length - 1].detail'), { from: null, to: 'expense' });
    assert.equal(p.run('cashBalance()'), 35);
    // A voucher of a known kind keeps it.
    assert.equal(p.call('mapVoucherKind', 'v_a', 'expense').error, 'نوع هذا السند معروف بالفعل');
  });
});

describe('expense categories', () => {
  test('defaults, refusals and trimming', () => {
    const p = shop();
    assert.deepEqual(p.get('expenseCats()'), ['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة']);
    const rev = p.run('S.db.settings.rev');
    assert.equal(p.call('addExpenseCategory', 'إيجار').error, 'هذه الفئة موجودة');
    assert.equal(p.call('addExpenseCategory', '   ').error, 'اكتب اسم الفئة');
    assert.equal(p.call('addExpenseCategory', '  صيانة '), 'صيانة');
    assert.equal(p.get('expenseCats()').at(-1), 'صيانة');
    assert.equal(p.run('S.db.settings.rev'), rev + 1);
    assert.equal(p.run('S.db.settings.dirty'), true);
  });
});
