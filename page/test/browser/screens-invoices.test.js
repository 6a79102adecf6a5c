// Invoices: a sale written in the editor and followed through the list, the stock columns, the
// customer's balance and the treasury; the stock refusal; editor totals with line and extra
// discounts; the refusals that keep the editor open; mixed payments; cancelling and what leaves
// which figure; the view printed without cost; a product named as markup.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openShop, go, lastToast, shot, shopDB, rec, PHONE, WIDE, EVIL } = require('./screens-support.js');

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

const money = (n) => '\u202A' + n + '\u00A0ج.م\u202C';

// A purchase of 10 of p_1 at 20 and 8 of p_2 at 15 into the main warehouse, booked through the ledger.
const PURCHASE = `createInvoice({ type: 'purchase', partyId: 's_1', warehouseId: 'w_1', paymentType: 'credit', paid: 0,
  lines: [{ productId: 'p_1', qty: 10, price: 20 }, { productId: 'p_2', qty: 8, price: 15 }] });`;
const STOCKED = '(() => { ' + PURCHASE + ' render(); })()';

async function pickProduct(page, line, text, shotName) {
  const box = page.locator('.modal.inv [data-line="' + line + '"] .pp-inp');
  await box.click();
  await box.fill(text);
  if (shotName) await shot(page, shotName);
  await page.click('.modal.inv [data-line="' + line + '"] .pp-hit >> nth=0');
}

describe('a sale from the editor', () => {
  test('written with line and extra discounts, then seen in the list, the stock, the balance and the treasury', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      await page.click('text=+ فاتورة جديدة');
      await page.waitForSelector('.modal.inv [data-line="0"]');
      assert.equal(await page.textContent('.modal.inv h3'), 'فاتورة مبيعات جديدة');
      assert.equal(await page.textContent('.modal.inv [data-line="0"] .il-avail'), '10');
      // Line 1: 3 × 30 less 5; line 2: the sugar found by its barcode, 2 × 20.
      await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', '3');
      await page.fill('.modal.inv [data-line="0"] td:nth-child(5) input', '5');
      await page.click('text=+ إضافة صنف');
      await pickProduct(page, 1, '6221000000028', 'invoice-product-search-wide');
      assert.equal(await page.inputValue('.modal.inv [data-line="1"] .pp-inp'), 'IT-0002 - سكر الأسرة');
      assert.equal(await page.inputValue('.modal.inv [data-line="1"] td:nth-child(4) input'), '20');
      assert.equal(await page.textContent('.modal.inv [data-line="1"] .il-avail'), '8');
      // Arabic-Indic digits are taken as typed.
      await page.fill('.modal.inv [data-line="1"] td:nth-child(3) input', '٢');
      await page.fill('#inv-extra', '10');
      await page.fill('#inv-paid', '٥٠');
      const totals = await page.evaluate(() => ['inv-count', 'inv-net', 'inv-rem', 'inv-total'].map((id) => document.getElementById(id).textContent));
      assert.deepEqual(totals, ['2', '125.00', '65.00', '115.00']);
      await shot(page, 'invoice-editor-wide');
      await page.click('text=حفظ واعتماد الفاتورة');
      await page.click('text=تسجيل الباقي آجلاً');
      await page.waitForSelector('.inv-view');
      assert.match(await lastToast(page), /^تم اعتماد الفاتورة S-\d{4}-00001$/);
      const view = await page.evaluate(() => ({ title: document.querySelector('.inv-view h3').textContent,
        doc: document.querySelector('#inv-print').textContent }));
      assert.match(view.title, /^فاتورة مبيعات S-\d{4}-00001$/);
      assert.match(view.doc, /تكلفة البضاعة المباعة/);
      assert.match(view.doc, /ربح الفاتورة/);
      await shot(page, 'invoice-view-wide');
      // The printed copy for the customer shows neither cost nor profit.
      const printed = await page.evaluate(() => invoiceDocHTML(S.db.invoices.find((i) => i.type === 'sale'), false));
      assert.doesNotMatch(printed, /تكلفة|ربح/);
      await page.evaluate(() => closeTopModal());
      const row = await page.evaluate(() => [...document.querySelector('#view tbody tr').cells].map((c) => c.textContent));
      assert.equal(row[2], 'محمود حسن');
      assert.deepEqual(row.slice(4, 8), [money('115.00'), money('50.00'), money('65.00'), 'معتمدة']);
      assert.deepEqual(await page.$$eval('#view .inv-chips .chip', (c) => c.map((x) => x.textContent)),
        ['إجمالي: ' + money('115.00'), 'غير مسدد: ' + money('65.00')]);
      await go(page, 'products');
      const stock = await page.evaluate(() => [...document.querySelectorAll('#view tbody tr')].slice(0, 2).map((tr) => [...tr.cells].slice(3, 6).map((c) => c.textContent)));
      assert.deepEqual(stock, [['7', '0', '7'], ['6', '0', '6']]);
      await go(page, 'customers');
      assert.equal(await page.textContent('#view tbody tr:nth-child(1) td:nth-child(5)'), money('65.00'));
      await go(page, 'treasury');
      const move = await page.evaluate(() => [...document.querySelector('#view .card tbody tr').cells].map((c) => c.textContent));
      assert.match(move[1], /^فاتورة مبيعات S-/);
      assert.equal(move[3], money('50.00'));
      assert.deepEqual(app.errors, []);
    } finally { await app.close(); }
  });

  test('refusals keep the editor open: stock, negative quantity, total or paid below zero, no line left', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      await page.evaluate(() => openSaleInvoice());
      await page.waitForSelector('.modal.inv [data-line="0"]');
      // The available quantity follows the chosen warehouse.
      await page.selectOption('#f-inv-wh', 'w_2');
      assert.equal(await page.textContent('.modal.inv [data-line="0"] .il-avail'), '0');
      const cases = [
        { name: 'stock', qty: '4', wh: 'w_2', msg: 'الكمية المتاحة من "شاي العروسة" في مخزن الفرع هي 0 فقط' },
        { name: 'negative quantity', qty: '-2', wh: 'w_1', msg: 'الكمية يجب أن تكون أكبر من صفر' },
        { name: 'total below zero', qty: '1', wh: 'w_1', extra: '40', msg: 'الإجمالي لا يمكن أن يكون أقل من صفر' },
        { name: 'paid below zero', qty: '1', wh: 'w_1', paid: '-5', msg: 'المدفوع لا يمكن أن يكون أقل من صفر' },
        { name: 'all lines at zero', qty: '0', wh: 'w_1', msg: 'أضف صنفاً واحداً على الأقل' },
      ];
      for (const c of cases) {
        await page.selectOption('#f-inv-wh', c.wh);
        await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', c.qty);
        await page.fill('#inv-extra', c.extra || '0');
        await page.fill('#inv-paid', c.paid || '0');
        await page.click('text=حفظ واعتماد الفاتورة');
        assert.equal(await lastToast(page), c.msg, c.name);
        assert.equal(await page.locator('.modal.inv').count(), 1, c.name);
        assert.equal(await page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale').length), 0, c.name);
      }
      // An extra discount above the lines' value shows a total of 0 before saving.
      await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', '1');
      await page.fill('#inv-extra', '40');
      assert.equal(await page.textContent('#inv-total'), '0.00');
      await page.click('.modal.inv [data-line="0"] button[aria-label="حذف السطر"]');
      assert.equal(await lastToast(page), 'الفاتورة تحتاج صنفاً واحداً على الأقل');
    } finally { await app.close(); }
  });

  test('refused saves use no number: the sale saved after two stock refusals is the first', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      await page.evaluate(() => openSaleInvoice());
      await page.waitForSelector('.modal.inv [data-line="0"]');
      await page.selectOption('#f-inv-wh', 'w_1');
      for (const qty of ['50', '11', '1']) {
        await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', qty);
        await page.click('text=حفظ واعتماد الفاتورة');
      }
      await page.waitForSelector('.inv-view');
      assert.match(await lastToast(page), /^تم اعتماد الفاتورة S-\d{4}-00001$/);
    } finally { await app.close(); }
  });

  test('a cash sale is paid its total until another amount is typed; paid below the total asks before the rest is owed', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      await page.click('text=+ فاتورة جديدة');
      await page.waitForSelector('.modal.inv [data-line="0"]');
      await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', '3');
      const boxes = () => page.evaluate(() => [document.getElementById('inv-paid').value, document.getElementById('inv-rem').textContent]);
      assert.deepEqual(await boxes(), ['90', '0.00'], 'the paid box follows the total');
      await page.selectOption('#f-inv-pay', 'credit');
      assert.deepEqual(await boxes(), ['0', '90.00'], 'a credit sale is paid nothing');
      await page.selectOption('#f-inv-pay', 'cash');
      await page.fill('#inv-paid', '40');
      await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', '4');
      assert.deepEqual(await boxes(), ['40', '80.00'], 'a typed amount stays');
      await page.click('text=حفظ واعتماد الفاتورة');
      const ask = await page.textContent('.modal.confirm .box');
      assert.match(ask, /الباقي/);
      assert.ok(ask.includes(money('80.00')), ask);
      await shot(page, 'invoice-editor-cash-short-wide');
      await page.click('.modal.confirm >> text=رجوع');
      assert.equal(await page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale').length), 0);
      await page.setViewportSize(PHONE);
      await page.click('text=حفظ واعتماد الفاتورة');
      await shot(page, 'invoice-editor-cash-short-phone');
      await page.click('text=تسجيل الباقي آجلاً');
      await page.waitForSelector('.inv-view');
      await page.evaluate(() => closeTopModal());
      await page.setViewportSize(WIDE);
      // A second cash sale left untouched is saved paid in full, with no question.
      await page.click('text=+ فاتورة جديدة');
      await page.waitForSelector('.modal.inv [data-line="0"]');
      await page.fill('.modal.inv [data-line="0"] td:nth-child(3) input', '2');
      await page.click('text=حفظ واعتماد الفاتورة');
      await page.waitForSelector('.inv-view');
      const saved = await page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale').map((i) => [i.paymentType, i.paid]));
      assert.deepEqual(saved, [['cash', 40], ['cash', 60]]);
      assert.deepEqual(app.errors, []);
    } finally { await app.close(); }
  });

  test('a sale\'s prices follow the price permission as at the till; a purchase\'s stay open', async () => {
    const db = JSON.parse(shopDB());
    db.appusers = [rec({ id: 'u_admin', name: 'المدير', role: 'admin', perms: {}, active: true }),
      rec({ id: 'u_2', name: 'بائع', role: 'user', perms: { sales: true, purchases: true }, active: true })];
    const app = await openShop(server, { route: 'sales', db: JSON.stringify(db) });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      await page.evaluate(() => { S.actorId = 'u_2'; render(); });
      const price = '.modal.inv [data-line="0"] td:nth-child(4) input';
      for (const [open, readonly] of [['openSaleInvoice', true], ['openPurchaseInvoice', false]]) {
        await page.evaluate((fn) => window[fn](), open);
        await page.waitForSelector(price);
        assert.equal(await page.$eval(price, (el) => el.readOnly), readonly, open);
        await page.evaluate(() => closeTopModal());
      }
      // A typed price reaching the line anyway is put back.
      await page.evaluate(() => openSaleInvoice());
      await page.waitForSelector(price);
      await page.evaluate(() => setInvLine(0, 'price', '1'));
      assert.deepEqual(await page.evaluate(() => [window.__inv.lines[0].price, document.getElementById('inv-total').textContent]), [30, '30.00']);
    } finally { await app.close(); }
  });

  test('closing a form with typed changes asks first: Escape, the cross and the cancel button', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      const masks = () => page.locator('.mask').count();
      // Untouched, the editor closes at once.
      await page.click('text=+ فاتورة جديدة');
      await page.waitForSelector('.modal.inv [data-line="0"]');
      await page.keyboard.press('Escape');
      assert.equal(await masks(), 0);
      await page.click('text=+ فاتورة جديدة');
      await page.waitForSelector('.modal.inv [data-line="0"]');
      await page.click('text=+ إضافة صنف');
      await page.fill('.modal.inv [data-line="1"] td:nth-child(3) input', '4');
      for (const close of [() => page.keyboard.press('Escape'), () => page.click('.modal.inv .modal-h .x'), () => page.click('.modal.inv .modal-f >> text=إلغاء')]) {
        await close();
        assert.match(await page.textContent('.modal.confirm .box'), /تغييرات لم تُحفظ/);
        await page.click('.modal.confirm >> text=رجوع');
        assert.equal(await page.locator('.modal.inv').count(), 1);
      }
      assert.equal(await page.inputValue('.modal.inv [data-line="1"] td:nth-child(3) input'), '4', 'the typed work is still there');
      await page.keyboard.press('Escape');
      await shot(page, 'invoice-editor-close-ask-wide');
      await page.click('.modal.confirm .btn.d');
      assert.equal(await masks(), 0);
      // The customer dialog: a typed name asks, an untouched dialog closes.
      await page.evaluate(() => openCustomer());
      await page.waitForSelector('.party-dlg');
      await page.keyboard.press('Escape');
      assert.equal(await masks(), 0);
      await page.evaluate(() => openCustomer());
      await page.waitForSelector('.party-dlg');
      await page.fill('.party-dlg #f-name', 'سعاد');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.modal.confirm').count(), 1);
      await page.setViewportSize(PHONE);
      await shot(page, 'customer-close-ask-phone');
      await page.setViewportSize(WIDE);
      await page.click('.modal.confirm .btn.d');
      assert.equal(await masks(), 0);
      assert.equal(await page.evaluate(() => S.db.customers.some((c) => c.name === 'سعاد')), false);
    } finally { await app.close(); }
  });

  test('a mixed payment keeps cash and card adding up to the paid amount and books both', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(STOCKED);
      await page.evaluate(() => openSaleInvoice());
      await page.waitForSelector('.modal.inv [data-line="0"]');
      assert.equal(await page.isVisible('#inv-card'), false);
      await page.selectOption('#f-inv-pay', 'mixed');
      await page.fill('#inv-paid', '30');
      assert.equal(await page.inputValue('#inv-cash'), '30');
      await page.fill('#inv-card', '12');
      assert.equal(await page.inputValue('#inv-cash'), '18');
      await shot(page, 'invoice-editor-mixed-wide');
      await page.click('text=حفظ واعتماد الفاتورة');
      await page.waitForSelector('.inv-view');
      const inv = await page.evaluate(() => { const i = S.db.invoices.find((x) => x.type === 'sale'); return [i.paymentType, i.paid, i.paidCash, i.paidCard, cashBalance(), cardBalance()]; });
      assert.deepEqual(inv, ['mixed', 30, 18, 12, 18, 12]);
      assert.match(await page.textContent('#inv-print'), /مختلط/);
    } finally { await app.close(); }
  });

  test('with no customer the editor does not open; on a phone the lines are cards', async () => {
    const app = await openShop(server, { route: 'sales', viewport: PHONE, db: shopDB({ customers: [] }) });
    const { page } = app;
    try {
      await page.evaluate(() => openSaleInvoice());
      assert.equal(await lastToast(page), 'أضف عميلاً أولاً');
      assert.equal(await page.locator('.modal.inv').count(), 0);
      await page.evaluate(() => openPurchaseInvoice());
      await page.waitForSelector('.modal.inv .inv-line[data-line="0"]');
      await shot(page, 'invoice-editor-phone');
      await page.click('.inv-line .pp-inp');
      await page.fill('.inv-line .pp-inp', 'أرز');
      assert.deepEqual(await page.$$eval('.pp-hit b', (b) => b.map((x) => x.textContent)), ['أرز الضحى']);
      // The match list lies under its box, inside the window, whatever scrolls around it.
      const place = await page.evaluate(() => { const b = document.querySelector('.inv-line .pp-inp').getBoundingClientRect();
        const h = document.querySelector('.pp-hits').getBoundingClientRect(); return [Math.round(h.top - b.bottom), h.left >= 0, h.right <= innerWidth]; });
      assert.deepEqual(place, [2, true, true]);
      await shot(page, 'invoice-product-search-phone');
      await page.click('.pp-hit');
      assert.equal(await page.inputValue('.inv-line .il-grid input >> nth=1'), '25');
      // From the keyboard: the arrows move the mark over the matches, Enter takes the marked one.
      await page.click('.inv-line .pp-inp');
      await page.fill('.inv-line .pp-inp', 'IT-000');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      assert.equal(await page.inputValue('.inv-line .pp-inp'), 'IT-0002 - سكر الأسرة');
      assert.equal(await page.inputValue('.inv-line .il-grid input >> nth=1'), '15');
      await page.click('text=حفظ واعتماد الفاتورة');
      await page.waitForSelector('.inv-view');
      await shot(page, 'invoice-view-phone');
      await page.evaluate(() => { closeTopModal(); go('purchases'); });
      await page.waitForSelector('#view .mcard');
      await shot(page, 'purchases-phone');
    } finally { await app.close(); }
  });
});

describe('cancelling and the view', () => {
  test('cancelling a sale takes it out of the chips, stock, balance and treasury; the filter shows it as cancelled', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      await page.evaluate(`(() => { ${PURCHASE} createInvoice({ type: 'sale', partyId: 'c_1', warehouseId: 'w_1', paymentType: 'cash', paid: 60,
        lines: [{ productId: 'p_1', qty: 4, price: 30 }] }); render(); })()`);
      const before = await page.evaluate(() => [stockOf('p_1', 'w_1'), customerBalance('c_1'), cashBalance()]);
      assert.deepEqual(before, [6, 60, 60]);
      await page.click('#view tbody >> text=إلغاء');
      await page.waitForSelector('.cancel-dlg');
      assert.equal(await page.textContent('.cancel-dlg .box.warn'), 'الإلغاء يعكس أثر الفاتورة على المخزون وحساب العميل والخزينة. الفاتورة تبقى محفوظة في السجل ولا تُحذف.');
      await shot(page, 'invoice-cancel-wide');
      await page.fill('.cancel-dlg #f-reason', 'خطأ في الصنف');
      await page.click('text=تأكيد الإلغاء');
      assert.equal(await lastToast(page), 'تم إلغاء الفاتورة وعكس أثرها');
      assert.deepEqual(await page.evaluate(() => [stockOf('p_1', 'w_1'), customerBalance('c_1'), cashBalance()]), [10, 0, 0]);
      const row = await page.evaluate(() => [...document.querySelector('#view tbody tr').cells].map((c) => c.textContent));
      assert.equal(row[7], 'ملغاة');
      assert.equal(row[8], 'عرض');
      await page.selectOption('#f-st-sales', 'cancelled');
      assert.equal(await page.locator('#view tbody tr').count(), 1);
      assert.deepEqual(await page.$$eval('#view .inv-chips .chip', (c) => c.map((x) => x.textContent)),
        ['إجمالي: ' + money('0.00'), 'غير مسدد: ' + money('0.00')]);
      await page.click('#view tbody >> text=عرض');
      const box = await page.textContent('.inv-view .box.bad');
      assert.match(box, /^أُلغيت هذه الفاتورة .* · السبب: خطأ في الصنف\. تم عكس أثرها على المخزون والحسابات\.$/);
      assert.equal(await page.locator('.inv-view >> text=إلغاء الفاتورة').count(), 0);
    } finally { await app.close(); }
  });

  test('an invoice with a return offers no cancel; a purchase view has no cost rows; a product named as markup stays text', async () => {
    const db = shopDB();
    const app = await openShop(server, { route: 'sales', db });
    const { page } = app;
    try {
      await page.evaluate((evil) => {
        S.db.products[0].name = evil;
        S.db.customers[0].name = evil;
        createInvoice({ type: 'purchase', partyId: 's_1', warehouseId: 'w_1', paymentType: 'credit', lines: [{ productId: 'p_1', qty: 5, price: 20 }] });
        const inv = createInvoice({ type: 'sale', partyId: 'c_1', warehouseId: 'w_1', paymentType: 'credit', lines: [{ productId: 'p_1', qty: 2, price: 30 }] });
        createReturn({ invoiceId: inv.id, refundMethod: 'credit', lines: [{ productId: 'p_1', qty: 1 }] });
        render();
      }, EVIL);
      const acts = await page.textContent('#view tbody td.act');
      assert.equal(acts, 'عرض');
      await page.click('#view tbody >> text=عرض');
      await page.waitForSelector('.inv-view');
      const v = await page.evaluate(() => ({ foot: document.querySelector('.inv-view .modal-f').textContent,
        name: document.querySelector('.inv-view .inv-view-lines tbody b').textContent, party: document.querySelector('.inv-view .inv-facts').textContent,
        returns: document.querySelector('.inv-view .inv-doc').textContent }));
      assert.doesNotMatch(v.foot, /إلغاء الفاتورة/);
      assert.match(v.foot, /مرتجع/);
      assert.equal(v.name, '<img src=x onerror="window.__xss=1">');
      assert.ok(v.party.includes('<img src=x onerror="window.__xss=1">'));
      assert.match(v.returns, /مرتجعات هذه الفاتورة/);
      await page.evaluate(() => { closeTopModal(); viewInvoice(S.db.invoices.find((i) => i.type === 'purchase').id); });
      await page.waitForSelector('.inv-view');
      assert.doesNotMatch(await page.textContent('.inv-view'), /تكلفة البضاعة المباعة|ربح الفاتورة/);
      await page.evaluate(() => { closeTopModal(); openSaleInvoice(); });
      await page.waitForSelector('.modal.inv .pp-inp');
      await page.fill('.modal.inv .pp-inp', 'img');
      assert.equal(await page.textContent('.pp-hit b'), '<img src=x onerror="window.__xss=1">');
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      assert.equal(await page.locator('.mask img, #view img').count(), 0);
    } finally { await app.close(); }
  });
});
