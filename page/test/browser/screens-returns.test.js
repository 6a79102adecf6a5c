// The returns screen: the return cases of the ledger driven through the picker and the form,
// the reversal, the refund choices, a product on two lines, the picker's order, limit and
// search, the cashier without purchase returns, and the screenshots.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB, shotPath } = require('./shell-support.js');
const { seedShop, becomeMember, lastToast, moneyText: M } = require('./screens-shop.js');

let server;
let app;
let ids;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/returns' });
  await seedShop(app.page, { date: '2026-01-01' });
  ids = await app.page.evaluate(() => {
    const sale = (o) => createInvoice(Object.assign({ type: 'sale', warehouseId: 'w_1', paymentType: 'cash' }, o)).id;
    const out = {
      ten: sale({ partyId: 'c_1', date: '2026-01-10', paid: 300, lines: [{ productId: 'p_tea', qty: 10, price: 30 }] }),
      twoLines: sale({ partyId: 'c_1', date: '2026-01-09', paid: 0, paymentType: 'credit', lines: [{ productId: 'p_tea', qty: 2, price: 30 },
        { productId: 'p_sugar', qty: 1, price: 15 }, { productId: 'p_tea', qty: 3, price: 28 }] }),
      walkIn: sale({ date: '2026-01-08', paid: 15, lines: [{ productId: 'p_sugar', qty: 1, price: 15 }] }),
    };
    out.numbers = [byId('invoices', out.ten).number, byId('invoices', out.twoLines).number];
    render();
    return out;
  });
});
after(async () => { await app.close(); await server.close(); });

const rows = (page) => page.evaluate(() => $$('#view table.tbl tbody tr').map((tr) => Array.from(tr.cells, (c) => c.textContent.trim())));

// Picks the invoice numbered `number` in the sales picker and types the quantities per product name.
async function returnThrough(page, number, qty, refund) {
  await page.click('#view >> text=مرتجع مبيعات');
  await page.click('.modal .pick-card:has-text("' + number + '")');
  for (const [name, q] of Object.entries(qty)) {
    await page.fill('.modal .ret-line:has-text("' + name + '") [data-ret-product]', String(q));
  }
  if (refund) await page.selectOption('.modal [data-field="refund"]', refund);
  await page.click('#ret-save');
}

describe('returns screen', () => {
  test('sale of 10: return 3, 8 refused, 7 passes, then nothing is left to return', async () => {
    const { page } = app;
    const number = await page.evaluate((id) => byId('invoices', id).number, ids.ten);
    const cash0 = await page.evaluate(() => cashBalance());
    await returnThrough(page, number, { 'شاي': 3 });
    assert.equal(await lastToast(page, 'ok'), 'تم تسجيل المرتجع R-0001');
    const today = await page.evaluate(() => fmtDate(todayISO()));
    assert.deepEqual(await rows(page), [['R-0001', today, number, 'محمود حسن', M('90.00'), 'نقدية', 'معتمد', 'عكس']]);
    assert.equal(await page.evaluate(() => cashBalance()), cash0 - 90);
    assert.match(await page.textContent('#view .chip'), /إجمالي المرتجعات: .90\.00/);

    await returnThrough(page, number, { 'شاي': 8 });
    assert.equal(await lastToast(page, 'bad'), 'لا يمكن إرجاع 8 من "شاي": المتاح للإرجاع 7');
    assert.deepEqual(await page.evaluate(() => [$$('.mask').length, $('#ret-save').disabled]), [1, false]);
    await page.fill('.modal [data-ret-product]', '7');
    await page.click('#ret-save');
    assert.equal(await lastToast(page, 'ok'), 'تم تسجيل المرتجع R-0002');

    await page.click('#view >> text=مرتجع مبيعات');
    assert.equal(await page.$$eval('.modal .pick-card', (c, n) => c.filter((x) => x.textContent.includes(n)).length, number), 0);
    await page.click('.modal-f >> text=إغلاق');
    await page.evaluate((id) => openReturn(id), ids.ten);
    assert.equal(await lastToast(page, 'bad'), 'لا توجد كمية متبقية للإرجاع في هذه الفاتورة');
  });

  test('reversing a return: marked, not reversible again, its quantity returnable and the stock out again', async () => {
    const { page } = app;
    const before = await page.evaluate((id) => ({ stock: stockOf('p_tea', 'w_1'), cash: cashBalance(), returnable: returnableQty(id, 'p_tea') }), ids.ten);
    await page.click('#view tbody tr:has-text("R-0001") >> text=عكس');
    assert.equal(await page.textContent('.modal.confirm .box'), 'سيعود المخزون والمال كما كانا قبل المرتجع، ويبقى المرتجع الأصلي في القائمة.');
    await page.click('.modal.confirm >> text=تأكيد');
    assert.equal(await lastToast(page, 'ok'), 'تم العكس R-0003');
    const byNumber = Object.fromEntries((await rows(page)).map((r) => [r[0], [r[4], r[6], r[7]]]));
    assert.deepEqual(byNumber, { 'R-0003': [M('90.00'), 'عكس', ''], 'R-0002': [M('210.00'), 'معتمد', 'عكس'], 'R-0001': [M('90.00'), 'معكوس', ''] });
    const after = await page.evaluate((id) => ({ stock: stockOf('p_tea', 'w_1'), cash: cashBalance(), returnable: returnableQty(id, 'p_tea') }), ids.ten);
    assert.deepEqual(after, { stock: before.stock - 3, cash: before.cash + 90, returnable: 3 });
    assert.match(await page.textContent('#view .chip'), /إجمالي المرتجعات: .210\.00/, 'reversed returns and reversals stay out of the sum');
  });

  test('a product on two lines is offered once; on account lowers the balance only; the same return twice is refused', async () => {
    const { page } = app;
    const number = await page.evaluate((id) => byId('invoices', id).number, ids.twoLines);
    await page.click('#view >> text=مرتجع مبيعات');
    await page.click('.modal .pick-card:has-text("' + number + '")');
    const form = await page.evaluate(() => ({
      lines: $$('.modal .ret-line').map((l) => [l.querySelector('b').textContent, l.querySelector('.mini').textContent,
        l.querySelector('[data-ret-product]').max]),
      refund: $$('.modal [data-field="refund"] option').map((o) => o.textContent), chosen: $('.modal [data-field="refund"]').value }));
    assert.deepEqual(form.lines, [['شاي', 'مبيع 2 · مرتجع سابقاً 0 · متاح 2', '2'], ['سكر', 'مبيع 1 · مرتجع سابقاً 0 · متاح 1', '1']]);
    assert.deepEqual(form.refund, ['نقدية', 'بطاقة', 'على حساب العميل']);
    assert.equal(form.chosen, 'credit');
    const before = await page.evaluate(() => ({ bal: customerBalance('c_1'), money: treasuryBalance() }));
    await page.fill('.modal .ret-line:has-text("شاي") [data-ret-product]', '1');
    await page.fill('.modal [data-field="reason"]', 'تالف');
    await page.click('#ret-save');
    assert.equal(await lastToast(page, 'ok'), 'تم تسجيل المرتجع R-0004');
    const after = await page.evaluate(() => ({ bal: customerBalance('c_1'), money: treasuryBalance() }));
    assert.deepEqual(after, { bal: before.bal - 30, money: before.money });

    await page.click('#view >> text=مرتجع مبيعات');
    await page.click('.modal .pick-card:has-text("' + number + '")');
    await page.fill('.modal .ret-line:has-text("شاي") [data-ret-product]', '1');
    await page.fill('.modal [data-field="reason"]', 'تالف');
    await page.click('#ret-save');
    assert.equal(await lastToast(page, 'bad'), 'تم تسجيل هذا المرتجع بالفعل');
    await page.click('.modal-f >> text=إلغاء');
  });

  test('an invoice without a party is not offered on account', async () => {
    const { page } = app;
    await page.evaluate((id) => openReturn(id), ids.walkIn);
    assert.deepEqual(await page.$$eval('.modal [data-field="refund"] option', (o) => o.map((x) => x.value)), ['cash', 'card']);
    await page.click('.modal-f >> text=إلغاء');
  });

  test('the picker lists the newest 30 first and searches by number or party', async () => {
    const { page } = app;
    const numbers = await page.evaluate(() => {
      const out = [];
      for (let i = 1; i <= 35; i++) {
        out.push(createInvoice({ type: 'sale', warehouseId: 'w_1', paymentType: 'cash', paid: 15, date: '2026-02-' + String(i % 28 + 1).padStart(2, '0'),
          lines: [{ productId: 'p_sugar', qty: 1, price: 15 }] }).number);
      }
      return out;
    });
    await page.click('#view >> text=مرتجع مبيعات');
    const shown = await page.$$eval('.modal .pick-card .lr-main > b', (c) => c.map((x) => x.textContent));
    assert.equal(shown.length, 30);
    const dates = await page.$$eval('.modal .pick-card .lr-sub', (c) => c.map((x) => x.textContent.split(' · ')[1]));
    const iso = dates.map((d) => d.split('/').reverse().join('-'));
    assert.deepEqual(iso, iso.slice().sort().reverse(), 'newest first');
    assert.equal(dates[0], '28/02/2026');
    await page.fill('#ret-pick-q', numbers[4].slice(-5));
    assert.deepEqual(await page.$$eval('.modal .pick-card .lr-main > b', (c) => c.map((x) => x.textContent)), [numbers[4]]);
    await page.fill('#ret-pick-q', 'محمود');
    assert.deepEqual(await page.$$eval('.modal .pick-card .lr-main > b', (c) => c.map((x) => x.textContent)), ids.numbers.slice(0, 2));
    await page.fill('#ret-pick-q', 'لا يوجد مثل هذا');
    assert.equal(await page.textContent('#ret-pick-list'), 'لا توجد فواتير فيها كمية قابلة للإرجاع');
    await page.click('.modal-f >> text=إغلاق');
  });

  test('screenshots at both sizes; the phone draws cards', async () => {
    const { page } = app;
    await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); render(); });
    await page.screenshot({ path: shotPath('returns-wide'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await page.evaluate(() => render());
      assert.equal(await page.$$eval('#view .mcard', (c) => c.length), 4);
      assert.deepEqual(await page.$$eval('#view .mcard button', (b) => b.map((x) => x.textContent)), ['عكس المرتجع', 'عكس المرتجع']);
      await page.screenshot({ path: shotPath('returns-phone'), fullPage: true });
    } finally { await page.setViewportSize({ width: 1400, height: 880 }); }
  });

  test('a cashier has no purchase-return button and is refused the purchase picker', async () => {
    const member = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/returns' });
    try {
      const { page } = member;
      await becomeMember(page, { email: 'cashier@example.com', role: 'cashier', name: 'كريم' });
      assert.deepEqual(await page.$$eval('#view .page-head button', (b) => b.map((x) => x.textContent)), ['مرتجع مبيعات']);
      await page.evaluate(() => openReturnPicker('purchase'));
      assert.equal(await lastToast(page, 'bad'), 'مرتجع المشتريات من صلاحية مدير المبيعات أو المالك');
      assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
    } finally { await member.close(); }
  });
});
