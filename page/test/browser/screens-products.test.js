// Products: the stock columns per warehouse rounded before they are shown, low stock in red,
// the cost column, search by category, the dialog with its barcode rules and picture, the
// read-only view of a viewer, the movement card, and record texts shown as text.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openShop, lastToast, shot, shopDB, rec, PHONE, EVIL } = require('./screens-support.js');

let server;
before(async () => { server = await startServer({ viewer: { member: { email: 'v@x.test', role: 'viewer', name: 'مشاهد' } } }); });
after(() => server.close());

const move = (o) => rec({ id: 'm_' + Math.random().toString(36).slice(2), date: '2026-01-02', refType: 'x', note: '', ...o });

// p_1: 5 in the main warehouse (its minimum is 5); p_2: a sale and a return leaving -0.00001 in
// the branch, which is shown and counted as 0.
const STOCK = [
  move({ productId: 'p_1', warehouseId: 'w_1', qty: 5, unitCost: 21.5, kind: 'purchase' }),
  move({ productId: 'p_2', warehouseId: 'w_2', qty: 0.3, unitCost: 15, kind: 'purchase' }),
  move({ productId: 'p_2', warehouseId: 'w_2', qty: -0.30001, unitCost: 15, kind: 'sale' }),
];

const cells = () => [...document.querySelectorAll('#view tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent.trim()));

describe('product list', () => {
  test('stock per warehouse, totals in red when at the minimum, cost from the average or the purchase price', async () => {
    const app = await openShop(server, { route: 'products', db: shopDB({ stockmoves: STOCK }) });
    const { page } = app;
    try {
      const head = await page.$$eval('#view thead th', (t) => t.map((x) => x.textContent));
      assert.deepEqual(head, ['الكود', 'الصنف', 'الباركود', 'المخزن الرئيسي', 'مخزن الفرع', 'الإجمالي', 'التكلفة (م.مرجح)', 'سعر البيع', '']);
      const rows = await page.evaluate(cells);
      assert.deepEqual(rows.map((r) => r.slice(3, 8)), [
        ['5', '0', '5', '21.50', '30.00'],
        ['0', '0', '0', '15.00', '20.00'],
        ['0', '0', '0', '25.00', '32.00'],
      ]);
      assert.equal(rows[2][2], '-');
      const red = await page.$$eval('#view tbody td:nth-child(6) b', (b) => b.map((x) => x.className));
      assert.deepEqual(red, ['t-bad', '', '']);
      assert.equal(await page.textContent('#view .pill'), '3 صنف');
      await page.fill('#q-products', 'مشروب');
      assert.deepEqual((await page.evaluate(cells)).map((r) => r[0]), ['IT-0001']);
      assert.equal(await page.textContent('#view .pill'), '1 صنف');
      await page.fill('#q-products', '6221000000028');
      assert.deepEqual((await page.evaluate(cells)).map((r) => r[0]), ['IT-0002']);
      await page.fill('#q-products', '');
      await shot(page, 'products-wide');
    } finally { await app.close(); }
  });

  test('the movement card of a transferred product: one out and one in of the same date, the running total kept', async () => {
    const app = await openShop(server, { route: 'products', db: shopDB({ stockmoves: STOCK.slice(0, 1) }) });
    const { page } = app;
    try {
      await page.evaluate(() => createTransfer({ productId: 'p_1', fromId: 'w_1', toId: 'w_2', qty: 2, date: '2026-01-03' }));
      await page.click('#view tbody tr:nth-child(1) >> text=حركة الصنف');
      await page.waitForSelector('.product-card');
      const card = await page.evaluate(() => ({
        title: document.querySelector('.product-card h3').textContent,
        kpis: [...document.querySelectorAll('.product-card .kpi-v')].map((k) => k.textContent),
        rows: [...document.querySelectorAll('.product-card tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
      }));
      assert.equal(card.title, 'حركة الصنف: شاي العروسة');
      assert.deepEqual(card.kpis, ['5', '21.50', '\u202A107.50\u00A0ج.م\u202C', '30.00']);
      assert.deepEqual(card.rows.map((r) => [r[0], r[1], r[2], r[3], r[5]]), [
        ['03/01/2026', 'مخزن الفرع', 'إضافة', '2', '5'],
        ['03/01/2026', 'المخزن الرئيسي', 'صرف', '2', '3'],
        ['02/01/2026', 'المخزن الرئيسي', 'إضافة', '5', '5'],
      ]);
      await shot(page, 'product-card-wide');
    } finally { await app.close(); }
  });
});

describe('product dialog', () => {
  test('saving trims the barcode and refuses one held by another product; the name is required', async () => {
    const app = await openShop(server, { route: 'products' });
    const { page } = app;
    try {
      await page.click('text=+ صنف جديد');
      await page.waitForSelector('.product-dlg');
      assert.equal(await page.inputValue('.product-dlg #f-unit'), 'قطعة');
      assert.deepEqual(await page.$$eval('#prod-cats option', (o) => o.map((x) => x.value)), ['مشروبات', 'بقالة']);
      const cases = [
        { name: '', barcode: '', msg: 'اسم الصنف مطلوب' },
        { name: 'بن', barcode: ' 6221000000011 ', msg: 'الباركود مستخدم لصنف آخر' },
      ];
      for (const c of cases) {
        await page.fill('.product-dlg #f-name', c.name);
        await page.fill('.product-dlg #f-barcode', c.barcode);
        await page.click('.product-dlg .modal-f .btn.p');
        assert.equal(await lastToast(page), c.msg);
        assert.equal(await page.locator('.product-dlg').count(), 1);
      }
      await page.fill('.product-dlg #f-barcode', '  7770001  ');
      await page.fill('.product-dlg #f-salePrice', '12.5');
      await shot(page, 'product-dialog-wide');
      await page.click('.product-dlg .modal-f .btn.p');
      await page.waitForSelector('.product-dlg', { state: 'detached' });
      const p = await page.evaluate(() => S.db.products.find((x) => x.name === 'بن'));
      assert.deepEqual([p.code, p.barcode, p.salePrice], ['IT-0004', '7770001', 12.5]);
      // Editing a product keeps its own barcode.
      await page.evaluate(() => openProduct('p_1'));
      await page.click('.product-dlg .modal-f .btn.p');
      assert.equal(await lastToast(page), 'تم الحفظ');
    } finally { await app.close(); }
  });

  test('a price below zero is refused with its own message, in either digit form; zero is a price', async () => {
    const app = await openShop(server, { route: 'products' });
    const { page } = app;
    try {
      await page.evaluate(() => openProduct('p_1'));
      await page.waitForSelector('.product-dlg');
      const cases = [
        { sale: '-5', buy: '20', msg: 'سعر البيع لا يمكن أن يكون أقل من صفر' },
        { sale: '30', buy: '-٠٫٥', msg: 'سعر الشراء لا يمكن أن يكون أقل من صفر' },
      ];
      for (const c of cases) {
        await page.fill('.product-dlg #f-salePrice', c.sale);
        await page.fill('.product-dlg #f-purchasePrice', c.buy);
        await page.click('.product-dlg .modal-f .btn.p');
        assert.equal(await lastToast(page), c.msg, c.msg);
        assert.equal(await page.locator('.product-dlg').count(), 1);
      }
      assert.deepEqual(await page.evaluate(() => { const p = S.db.products.find((x) => x.id === 'p_1'); return [p.salePrice, p.purchasePrice]; }), [30, 20]);
      await page.fill('.product-dlg #f-purchasePrice', '0');
      await page.click('.product-dlg .modal-f .btn.p');
      await page.waitForSelector('.product-dlg', { state: 'detached' });
      assert.equal(await page.evaluate(() => S.db.products.find((x) => x.id === 'p_1').purchasePrice), 0);
    } finally { await app.close(); }
  });

  test('barcodes and codes are compared by their digits, whatever their form', async () => {
    const app = await openShop(server, { route: 'products' });
    const { page } = app;
    try {
      await page.click('text=+ صنف جديد');
      await page.waitForSelector('.product-dlg');
      await page.fill('.product-dlg #f-name', 'بن');
      // p_1 holds 6221000000011; the same barcode in Arabic-Indic or Persian digits is the same barcode.
      for (const code of ['٦٢٢١٠٠٠٠٠٠٠١١', '۶۲۲۱۰۰۰۰۰۰۰۱۱']) {
        await page.fill('.product-dlg #f-barcode', code);
        await page.click('.product-dlg .modal-f .btn.p');
        assert.equal(await lastToast(page), 'الباركود مستخدم لصنف آخر', code);
      }
      await page.fill('.product-dlg #f-barcode', '٧٧٧٠٠٠١');
      await page.click('.product-dlg .modal-f .btn.p');
      await page.waitForSelector('.product-dlg', { state: 'detached' });
      assert.equal(await page.evaluate(() => S.db.products.find((x) => x.name === 'بن').barcode), '٧٧٧٠٠٠١', 'kept as typed');
      // A Western barcode is then refused against it, and the invoice editor finds either by the other form.
      await page.click('text=+ صنف جديد');
      await page.fill('.product-dlg #f-name', 'بن محوج');
      await page.fill('.product-dlg #f-barcode', '7770001');
      await page.click('.product-dlg .modal-f .btn.p');
      assert.equal(await lastToast(page), 'الباركود مستخدم لصنف آخر');
      await page.evaluate(() => closeTopModal());
      await page.evaluate(() => openPurchaseInvoice());
      await page.waitForSelector('.modal.inv [data-line="0"]');
      for (const [typed, want] of [['٦٢٢١٠٠٠٠٠٠٠١١', 'IT-0001 - شاي العروسة'], ['7770001', 'IT-0004 - بن'], ['IT-٠٠٠٢', 'IT-0002 - سكر الأسرة']]) {
        const box = page.locator('.modal.inv [data-line="0"] .pp-inp');
        await box.click();
        await box.fill(typed);
        await page.keyboard.press('Enter');
        assert.equal(await page.inputValue('.modal.inv [data-line="0"] .pp-inp'), want, typed);
      }
    } finally { await app.close(); }
  });

  test('a picture is reduced to 220 pixels on its longer side, a small one kept; a late one after closing is dropped', async () => {
    const app = await openShop(server, { route: 'products' });
    const { page } = app;
    try {
      const png = (w, h) => page.evaluate(([w, h]) => { const c = document.createElement('canvas'); c.width = w; c.height = h;
        c.getContext('2d').fillRect(0, 0, w, h); return c.toDataURL('image/png').split(',')[1]; }, [w, h]);
      const size = () => page.evaluate(() => new Promise((r) => { const i = new Image(); i.onload = () => r([i.width, i.height]); i.src = PRODUCT_PIC.image; }));
      for (const [w, h, want] of [[1000, 500, [220, 110]], [100, 80, [100, 80]], [3000, 2, [220, 1]]]) {
        await page.evaluate(() => { while (MODALS.length) closeTopModal(); openProduct('p_1'); });
        await page.setInputFiles('#prod-pic', { name: 'a.png', mimeType: 'image/png', buffer: Buffer.from(await png(w, h), 'base64') });
        await page.waitForFunction(() => PRODUCT_PIC.image.startsWith('data:image/jpeg'));
        assert.deepEqual(await size(), want);
      }
      await page.click('.product-dlg .modal-f .btn.p');
      const img = await page.evaluate(() => ({ stored: S.db.products[0].image.slice(0, 23), src: document.querySelector('#view tbody img.thumb').getAttribute('src') }));
      assert.equal(img.stored, 'data:image/jpeg;base64,');
      assert.match(img.src, /^blob:/);
      // A picture still being read when its dialog closes never reaches another dialog.
      const late = await png(50, 50);
      await page.evaluate((b64) => {
        openProduct('p_2');
        const el = document.getElementById('prod-pic');
        const dt = new DataTransfer();
        dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'b.png', { type: 'image/png' }));
        el.files = dt.files;
        pickProductImage(el);
        closeTopModal();
        openProduct('p_3');
      }, late);
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => PRODUCT_PIC.image), '');
      await page.click('.product-dlg .modal-f .btn.p');
      assert.equal(await page.evaluate(() => S.db.products[2].image), '');
    } finally { await app.close(); }
  });

  test('a viewer sees "عرض" buttons, no new product, and the read-only view', async () => {
    const db = shopDB({ stockmoves: STOCK.slice(0, 1) });
    const { openMember } = require('./shell-support.js');
    const app = await openMember(server, 'viewer', { localStorage: { 'zelta.db.v1': db }, hash: '#/products' });
    const { page } = app;
    try {
      await page.waitForFunction(() => S.route === 'products' && document.querySelector('#view tbody'));
      assert.equal(await page.locator('text=+ صنف جديد').count(), 0);
      assert.equal(await page.textContent('#view .page-head .mini'), 'عرض فقط: إضافة الأصناف وتعديلها من صلاحية مالك الشركة');
      await page.click('#view tbody tr:nth-child(1) >> text=عرض');
      await page.waitForSelector('.product-view');
      const v = await page.evaluate(() => [...document.querySelectorAll('.product-view .kv')].map((k) => k.textContent));
      assert.deepEqual(v, ['الكودIT-0001', 'التصنيفمشروبات', 'الوحدةقطعة', 'سعر البيع30.00', 'سعر الشراء20.00', 'المتاح5', 'المخزن الرئيسي5', 'مخزن الفرع0']);
      assert.equal(await page.textContent('.product-view .box.info'), 'تعديل الأصناف من صلاحية مالك الشركة.');
      await page.evaluate(() => { closeTopModal(); openProduct(); });
      assert.equal(await lastToast(page), 'إضافة الأصناف من صلاحية مالك الشركة');
    } finally { await app.close(); }
  });
});

describe('product texts and phones', () => {
  test('a product named as markup is text in the list, the card and the dialogs; on a phone a tap opens it', async () => {
    const db = shopDB({ products: [rec({ id: "p_'1", code: 'IT-0001', name: EVIL, barcode: EVIL, category: EVIL, unit: EVIL, salePrice: 3, image: 'javascript:alert(1)' })] });
    const app = await openShop(server, { route: 'products', viewport: PHONE, db });
    const { page } = app;
    try {
      assert.equal(await page.textContent('#view .mcard .mc-title'), EVIL);
      await shot(page, 'products-phone');
      await page.click('#view .mcard .mc-title');
      await page.waitForSelector('.product-dlg');
      assert.equal(await page.inputValue('.product-dlg #f-name'), EVIL);
      assert.equal(await page.locator('#prod-pic-preview[src]').count(), 0);
      await shot(page, 'product-dialog-phone');
      await page.evaluate(() => { closeTopModal(); productCard("p_'1"); });
      assert.equal(await page.textContent('.product-card h3'), 'حركة الصنف: ' + EVIL);
      await shot(page, 'product-card-phone');
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      assert.equal(await page.locator('#view img, .mask img:not(#prod-pic-preview)').count(), 0);
    } finally { await app.close(); }
  });
});
