'use strict';
// The receipt's pure pieces: the chat number of a phone, the receipt text and the chat link.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

const { run } = loadUnits({ units: ['core', 'ledger', 'shell/screens', 'shell/render', 'pos'], now: '2025-03-09T10:00:00.000Z' });
const call = (fn, ...args) => run(fn)(...args);

describe('waPhone', () => {
  const cases = [
    ['01001234567', '201001234567'],
    ['1001234567', '201001234567'],
    ['0020 100 123 4567', '201001234567'],
    ['+20 100 123 4567', '201001234567'],
    ['(010) 0123-4567', '201001234567'],
    ['٠١٠٠١٢٣٤٥٦٧', '201001234567'],
    ['۰۱۰۰ ۱۲۳ ۴۵۶۷', '201001234567'],
    ['+966 50 123 4567', '966501234567'],
    ['0223456789', '0223456789'],
    ['', ''],
    [null, ''],
    ['بدون رقم', ''],
  ];
  for (const [raw, want] of cases) test(`${JSON.stringify(raw)} gives ${JSON.stringify(want)}`, () => assert.equal(call('waPhone', raw), want));
});

// A stored sale of n lines, its company and customer.
function sale(n, over = {}) {
  run(`S.db = defaultDB(); S.db.settings.company = ${JSON.stringify(over.company ?? 'بقالة النور')};`);
  run(`S.db.customers.push({ id: 'c_1', name: 'سعيد', phone: ${JSON.stringify(over.phone ?? '01001234567')} });`);
  const lines = Array.from({ length: n }, (_, i) => ({ productId: 'p_' + i, name: over.name ?? 'صنف ' + (i + 1), qty: i + 1, price: 2.5, discount: 0 }));
  return { id: 'inv_1', number: 'S-2025-00012', type: 'sale', date: '2025-03-09', partyId: 'c_1', partyName: 'سعيد',
    paymentType: over.pay ?? 'credit', paid: over.paid ?? 0, lines };
}

describe('receiptText', () => {
  test('a 15-line credit sale: 12 item lines, the rest counted, the remaining amount, and the thanks', () => {
    const text = call('receiptText', sale(15));
    const lines = text.split('\n');
    assert.deepEqual(lines.slice(0, 5), ['فاتورة S-2025-00012', 'بقالة النور', '09/03/2025', '', '• صنف 1 1 × 2.50 = 2.50']);
    assert.equal(lines.filter((l) => l.startsWith('• صنف')).length, 12);
    assert.equal(lines[15], '• صنف 12 12 × 2.50 = 30.00');
    assert.equal(lines[16], '• و3 صنف آخر');
    assert.deepEqual(lines.slice(17), ['', 'الإجمالي: 300.00 ج.م', 'المدفوع: 0.00 ج.م', 'المتبقي: 300.00 ج.م', '', 'شكراً لتعاملكم معنا']);
  });

  test('a paid sale has no remaining line; an empty company name reads as the brand', () => {
    const text = call('receiptText', sale(2, { pay: 'cash', paid: 7.5, company: '  ' }));
    assert.equal(text.split('\n')[1], 'زلتا');
    assert.ok(!text.includes('المتبقي'));
    assert.ok(text.includes('المدفوع: 7.50 ج.م'));
  });
});

describe('posWaUrl', () => {
  test('the chat service, the number and the text percent-encoded', () => {
    const inv = sale(2);
    const url = call('posWaUrl', inv);
    const u = new URL(url);
    assert.deepEqual([u.origin, u.pathname], ['https://wa.me', '/201001234567']);
    assert.equal(u.searchParams.get('text'), call('receiptText', inv));
  });

  test('no customer, no phone, or a phone without digits give no link', () => {
    const walkIn = Object.assign(sale(1), { partyId: null, partyName: '' });
    assert.equal(call('posWaUrl', walkIn), '');
    assert.equal(call('posWaUrl', sale(1, { phone: '' })), '');
    assert.equal(call('posWaUrl', sale(1, { phone: 'لا يوجد' })), '');
  });

  test('a name holding a lone surrogate still gives a link, with the replacement character', () => {
    const url = call('posWaUrl', sale(1, { name: 'شاي \uD83D' }));
    assert.ok(url.startsWith('https://wa.me/201001234567?text='), url);
    assert.ok(new URL(url).searchParams.get('text').includes('شاي \uFFFD'));
  });

  test('only addresses of the chat service with a number and a text are accepted', () => {
    const cases = [['https://wa.me/201001234567?text=x', true], ['https://wa.me.evil.test/2010?text=x', false],
      ['https://evil.test/?u=https://wa.me/1&text=x', false], ['https://wa.me/20abc?text=x', false],
      ['https://wa.me/2010', false], ['javascript:alert(1)//https://wa.me/1?text=', false], ['http://wa.me/2010?text=x', false]];
    for (const [url, want] of cases) assert.equal(call('isWaLink', url), want, url);
  });
});
