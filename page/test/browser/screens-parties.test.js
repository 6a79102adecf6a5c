// Customers and suppliers: the lists with their order, search and chips, the statement of a
// worked example with its closing words, the quick receipt, the picker, a search among 1,500
// customers that keeps its focus through a background redraw, and record texts shown as text.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openShop, go, settle, lastToast, shot, shopDB, rec, PHONE, EVIL } = require('./screens-support.js');

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

const ROW_TEXTS = () => [...document.querySelectorAll('#view table.tbl tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent.trim()));

describe('customer and supplier lists', () => {
  test('ordered by code, searched on address without moving the chips, balances coloured by who owes', async () => {
    const db = shopDB({
      customers: [
        rec({ id: 'c_b', code: 'C-0010', name: 'علاء', phone: '0100', address: 'الزمالك', openingBalance: 120 }),
        rec({ id: 'c_a', code: 'C-0002', name: 'باسم', phone: null, address: null, openingBalance: -30 }),
        rec({ id: 'c_c', code: 'C-0001', name: 'جمال', address: 'شارع الزمالك الجديد', openingBalance: 0 }),
        rec({ id: 'c_d', code: 'C-0003', name: 'محذوف', deleted: true, openingBalance: 999 }),
      ],
    });
    const app = await openShop(server, { db, route: 'customers' });
    const { page } = app;
    try {
      const rows = await page.evaluate(ROW_TEXTS);
      assert.deepEqual(rows.map((r) => r[0]), ['C-0001', 'C-0002', 'C-0010']);
      assert.equal(rows[1][2], '-');
      const colours = await page.evaluate(() => [...document.querySelectorAll('#view tbody td.num b')].map((b) => b.className));
      assert.deepEqual(colours, ['t-ok', 't-ok', 't-bad']);
      const chips = () => page.evaluate(() => [...document.querySelectorAll('#view .card-h .chip')].map((c) => c.textContent));
      const before = await chips();
      assert.deepEqual(before, ['المستحق لك: \u202A120.00\u00A0ج.م\u202C', 'مقدم: \u202A30.00\u00A0ج.م\u202C']);
      await page.click('#q-customers');
      await page.keyboard.type('الزمالك');
      const found = await page.evaluate(ROW_TEXTS);
      assert.deepEqual(found.map((r) => r[0]), ['C-0001', 'C-0010']);
      assert.deepEqual(await chips(), before);
      assert.equal(await page.inputValue('#q-customers'), 'الزمالك');
      await go(page, 'suppliers');
      const sup = await page.evaluate(() => ({ head: [...document.querySelectorAll('#view thead th')].map((t) => t.textContent),
        cls: document.querySelector('#view tbody td.num b').className, btn: document.querySelector('#view tbody td.act').textContent }));
      assert.equal(sup.head[4], 'المستحق');
      assert.equal(sup.cls, '');
      assert.equal(sup.btn, 'تعديلكشف حسابسند صرف');
      assert.deepEqual(app.errors, []);
    } finally { await app.close(); }
  });

  test('adding a customer gives the next code; a missing name is refused with the dialog kept', async () => {
    const app = await openShop(server, { route: 'customers' });
    const { page } = app;
    try {
      await page.click('text=+ عميل جديد');
      await page.waitForSelector('.party-dlg');
      assert.equal(await page.inputValue('.party-dlg #f-code'), '(تلقائي)');
      await page.click('.party-dlg >> text=حفظ');
      assert.equal(await lastToast(page), 'اسم العميل مطلوب');
      assert.equal(await page.locator('.party-dlg').count(), 1);
      await page.fill('.party-dlg #f-name', 'هالة فؤاد');
      await page.fill('.party-dlg #f-openingBalance', '75.5');
      await page.click('.party-dlg >> text=حفظ');
      await page.waitForSelector('.party-dlg', { state: 'detached' });
      const saved = await page.evaluate(() => S.db.customers.find((c) => c.name === 'هالة فؤاد'));
      assert.equal(saved.code, 'C-0003');
      assert.equal(saved.openingBalance, 75.5);
      assert.match(await page.textContent('#view tbody'), /هالة فؤاد/);
    } finally { await app.close(); }
  });

  test('a phone number another customer holds, in other digits and spacing, is refused by name with the dialog kept', async () => {
    const app = await openShop(server, { route: 'customers' });
    const { page } = app;
    try {
      await page.click('text=+ عميل جديد');
      await page.waitForSelector('.party-dlg');
      await page.fill('.party-dlg #f-name', 'هالة فؤاد');
      await page.fill('.party-dlg #f-phone', '٠١٠٠ ١٢٣ ٤٥٦٧');
      await page.click('.party-dlg >> text=حفظ');
      assert.equal(await lastToast(page), 'رقم الهاتف مسجل للعميل "محمود حسن" (C-0001)');
      assert.deepEqual([await page.locator('.party-dlg').count(), await page.inputValue('.party-dlg #f-phone')], [1, '٠١٠٠ ١٢٣ ٤٥٦٧']);
      await page.fill('.party-dlg #f-phone', '0100 123 4568');
      await page.click('.party-dlg >> text=حفظ');
      await page.waitForSelector('.party-dlg', { state: 'detached' });
      assert.equal(await page.evaluate(() => S.db.customers.filter((c) => c.name === 'هالة فؤاد').map((c) => c.phone).join()), '0100 123 4568');
    } finally { await app.close(); }
  });
});

describe('statement, quick receipt and picker', () => {
  test('the worked example: five rows with their running balance, the closing words, printed and on screen', async () => {
    const db = shopDB({ customers: [rec({ id: 'c_1', code: 'C-0001', name: 'محمود حسن', phone: '0100', openingBalance: 100 })] });
    const app = await openShop(server, { db, route: 'customers' });
    const { page } = app;
    try {
      await page.evaluate(() => {
        S.db.settings.negativeStockAllowed = true;
        const inv = createInvoice({ type: 'sale', partyId: 'c_1', warehouseId: 'w_1', date: '2026-02-01', paymentType: 'cash', paid: 200,
          lines: [{ productId: 'p_1', qty: 10, price: 50 }] });
        createVoucher({ kind: 'receipt', partyId: 'c_1', amount: 100, date: '2026-02-02' });
        createReturn({ invoiceId: inv.id, date: '2026-02-03', refundMethod: 'credit', lines: [{ productId: 'p_1', qty: 1 }] });
        render();
      });
      await page.click('#view tbody >> text=كشف حساب');
      await page.waitForSelector('.stmt-dlg');
      const st = await page.evaluate(() => {
        const d = document.querySelector('.stmt-dlg');
        return {
          title: d.querySelector('.modal-h h3').textContent,
          rows: [...d.querySelectorAll('.st-row')].map((r) => [r.querySelector('.st-l1 b').textContent,
            [...r.querySelectorAll('.st-badge')].map((b) => b.textContent).join(' '), r.querySelector('.st-bal').textContent]),
          close: d.querySelector('.stmt-close').textContent, cls: d.querySelector('.stmt-close').className,
          cell: [...document.querySelectorAll('#view tbody tr')][0].cells[4].textContent,
        };
      });
      assert.equal(st.title, 'كشف حساب: محمود حسن');
      assert.deepEqual(st.rows, [
        ['رصيد افتتاحي', 'مدين 100.00', '100.00'],
        ['فاتورة مبيعات', 'مدين 500.00', '600.00'],
        ['مدفوع مع الفاتورة', 'دائن 200.00', '400.00'],
        ['سند قبض', 'دائن 100.00', '300.00'],
        ['مرتجع مبيعات', 'دائن 50.00', '250.00'],
      ]);
      assert.equal(st.close, 'الرصيد الختامي · عليه\u202A250.00\u00A0ج.م\u202Cالمطلوب من العميل للسداد: \u202A250.00\u00A0ج.م\u202C');
      assert.match(st.cls, /\bok\b/);
      assert.equal(st.cell, '\u202A250.00\u00A0ج.م\u202C');
      await shot(page, 'customer-statement-wide');
    } finally { await app.close(); }
  });

  test('a quick receipt starts at the balance, saves one voucher on a double click and tells the new balance', async () => {
    const db = shopDB({ customers: [rec({ id: 'c_1', code: 'C-0001', name: 'محمود حسن', openingBalance: 340 }),
      rec({ id: 'c_2', code: 'C-0002', name: 'دائن', openingBalance: -20 })] });
    const app = await openShop(server, { db, route: 'customers' });
    const { page } = app;
    try {
      await page.click('#view tbody tr:nth-child(1) >> text=سند قبض');
      await page.waitForSelector('.voucher-dlg');
      assert.equal(await page.textContent('.voucher-dlg .modal-h h3'), 'سند قبض من محمود حسن');
      assert.equal(await page.inputValue('.voucher-dlg #f-amount'), '340');
      await page.fill('.voucher-dlg #f-amount', '140');
      await shot(page, 'quick-receipt-wide');
      await page.dblclick('.voucher-dlg >> text=حفظ');
      assert.equal(await lastToast(page), 'سند قبض RC-0001 · الرصيد الآن \u202A200.00\u00A0ج.م\u202C');
      assert.equal(await page.evaluate(() => S.db.vouchers.length), 1);
      // A customer who is owed money starts at 0, which the form refuses.
      await page.click('#view tbody tr:nth-child(2) >> text=سند قبض');
      await page.waitForSelector('.voucher-dlg');
      assert.equal(await page.inputValue('.voucher-dlg #f-amount'), '0');
      await page.click('.voucher-dlg >> text=حفظ');
      assert.equal(await lastToast(page), 'المبلغ يجب أن يكون أكبر من صفر');
      assert.equal(await page.locator('.voucher-dlg').count(), 1);
    } finally { await app.close(); }
  });

  test('the picker matches name, code, phone and balance, and leads to the statement', async () => {
    const db = shopDB({ customers: [
      rec({ id: 'c_1', code: 'C-0001', name: 'محمود حسن', phone: '01001234567', openingBalance: 777 }),
      rec({ id: 'c_2', code: 'C-0002', name: 'أحمد', phone: null, openingBalance: 0 }),
    ] });
    const app = await openShop(server, { db, route: 'home' });
    const { page } = app;
    try {
      await page.click('.tile >> text=كشف حساب عميل');
      await page.waitForSelector('.pick-dlg');
      const names = () => page.evaluate(() => [...document.querySelectorAll('.pick-dlg .pick-row b:first-child')].map((b) => b.textContent));
      assert.deepEqual(await names(), ['أحمد', 'محمود حسن']);
      await page.fill('#pick-q', '1234');
      assert.deepEqual(await names(), ['محمود حسن']);
      await page.fill('#pick-q', '777');
      assert.deepEqual(await names(), ['محمود حسن']);
      await page.fill('#pick-q', '٧٧٧.٠٠');
      assert.deepEqual(await names(), ['محمود حسن']);
      await page.fill('#pick-q', '778');
      assert.deepEqual(await names(), []);
      await page.fill('#pick-q', 'c-0002');
      assert.deepEqual(await names(), ['أحمد']);
      await page.fill('#pick-q', '');
      assert.equal((await names()).length, 2);
      await shot(page, 'party-picker-wide');
      await page.click('.pick-row >> text=محمود حسن');
      await page.waitForSelector('.stmt-dlg');
      assert.equal(await page.locator('.pick-dlg').count(), 0);
      await page.evaluate(() => { closeTopModal(); S.db.suppliers = []; supplierStatement(); });
      assert.equal(await lastToast(page), 'أضف مورداً أولاً');
    } finally { await app.close(); }
  });
});

describe('many customers, phones and record texts', () => {
  test('1,500 customers: one batch drawn, more on scrolling, typing keeps focus and text through a background redraw', async () => {
    const customers = Array.from({ length: 1500 }, (_, i) => rec({ id: 'c_' + i, code: 'C-' + String(i + 1).padStart(4, '0'),
      name: 'عميل ' + (i + 1), phone: '010' + String(i).padStart(8, '0'), openingBalance: i % 7 }));
    const app = await openShop(server, { db: shopDB({ customers }), route: 'customers' });
    const { page } = app;
    try {
      const shown = () => page.evaluate(() => document.querySelectorAll('#view tbody tr').length);
      assert.equal(await shown(), 150);
      assert.equal(await page.textContent('#view .list-more .mini'), 'يعرض 150 من 1,500');
      await page.evaluate(() => document.querySelector('#view .list-more').scrollIntoView());
      await page.waitForFunction(() => document.querySelectorAll('#view tbody tr').length >= 300);
      assert.equal(await page.textContent('#view .list-more .mini'), 'يعرض 300 من 1,500');
      await page.click('#q-customers');
      await page.keyboard.type('عميل 14');
      await settle(page);
      await page.evaluate(() => document.activeElement.setSelectionRange(6, 6));
      await page.evaluate(() => render()); // what a sync cycle or the minute loop does
      await settle(page);
      const st = await page.evaluate(() => ({ focus: document.activeElement.id, value: document.activeElement.value,
        caret: document.activeElement.selectionStart, rows: document.querySelectorAll('#view tbody tr').length }));
      assert.deepEqual(st, { focus: 'q-customers', value: 'عميل 14', caret: 6, rows: 111 });
      await page.keyboard.type('9');
      assert.equal(await page.inputValue('#q-customers'), 'عميل 194');
    } finally { await app.close(); }
  });

  test('a customer named as markup is shown literally in the list, card, dialogs, picker and statement', async () => {
    const db = shopDB({ customers: [rec({ id: "c_'x", code: 'C-0001', name: EVIL, phone: EVIL, address: EVIL, notes: EVIL, openingBalance: 5 })],
      suppliers: [rec({ id: 's_1', code: 'S-0001', name: EVIL, openingBalance: 0 })] });
    const app = await openShop(server, { db, route: 'customers' });
    const { page } = app;
    try {
      assert.equal(await page.textContent('#view tbody td:nth-child(2) b'), EVIL);
      await page.click('#view tbody >> text=كشف حساب');
      await page.waitForSelector('.stmt-dlg');
      assert.equal(await page.textContent('.stmt-dlg h3'), 'كشف حساب: ' + EVIL);
      await page.evaluate(() => closeTopModal());
      await page.click('#view tbody >> text=تعديل');
      assert.equal(await page.inputValue('.party-dlg #f-name'), EVIL);
      await page.evaluate(() => { closeTopModal(); quickReceipt("c_'x"); });
      assert.equal(await page.textContent('.voucher-dlg h3'), 'سند قبض من ' + EVIL);
      await page.evaluate(() => { closeTopModal(); customerStatement(); });
      assert.equal(await page.textContent('.pick-row b'), EVIL);
      await go(page, 'suppliers');
      assert.equal(await page.textContent('#view tbody td:nth-child(2) b'), EVIL);
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      assert.equal(await page.locator('#view img, .mask img').count(), 0);
      await shot(page, 'customers-markup-name-wide');
    } finally { await app.close(); }
  });

  test('on a phone a tap on the card opens the edit dialog and its statement button only the statement', async () => {
    const app = await openShop(server, { route: 'customers', viewport: PHONE });
    const { page } = app;
    try {
      assert.equal(await page.locator('#view .mcard').count(), 2);
      await shot(page, 'customers-phone');
      await page.click('#view .mcard:nth-child(1) >> text=كشف حساب');
      await page.waitForSelector('.stmt-dlg');
      assert.equal(await page.locator('.party-dlg').count(), 0);
      await shot(page, 'customer-statement-phone');
      await page.evaluate(() => closeTopModal());
      await page.click('#view .mcard:nth-child(1) .mc-title');
      await page.waitForSelector('.party-dlg');
      assert.equal(await page.textContent('.party-dlg h3'), 'تعديل عميل');
      await shot(page, 'customer-dialog-phone');
      await page.evaluate(() => { closeTopModal(); go('suppliers'); });
      await page.waitForSelector('#view .mcard');
      await shot(page, 'suppliers-phone');
    } finally { await app.close(); }
  });
});
