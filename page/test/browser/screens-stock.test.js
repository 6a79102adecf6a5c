// Warehouses and stock: the warehouse cards with rounded quantities and negative stock, the
// warehouse stock dialog, a transfer and a stock count with their numbers and refusals, and the
// stock move list cut at 400 with its pill, filters and an export of every filtered move.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const { startServer, openShop, lastToast, shot, shopDB, rec, PHONE, EVIL } = require('./screens-support.js');

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

let seq = 0;
const move = (o) => rec({ id: 'm_' + (++seq), date: '2026-01-02', refType: 'x', note: '', ...o });
const money = (n) => '\u202A' + n + '\u00A0ج.م\u202C';

describe('warehouses', () => {
  test('cards count the non-empty products, value negative stock, and ignore a rounding rest', async () => {
    const moves = [
      move({ productId: 'p_1', warehouseId: 'w_1', qty: 10, unitCost: 20, kind: 'purchase' }),
      move({ productId: 'p_2', warehouseId: 'w_1', qty: -2, unitCost: 15, kind: 'sale' }),
      move({ productId: 'p_3', warehouseId: 'w_1', qty: 0.1, unitCost: 25, kind: 'purchase' }),
      move({ productId: 'p_3', warehouseId: 'w_1', qty: -0.10001, unitCost: 25, kind: 'sale' }),
    ];
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: moves }) });
    const { page } = app;
    try {
      const cards = await page.$$eval('#view .wh-card', (c) => c.map((x) => [x.querySelector('h3').textContent, x.querySelector('.chip').textContent,
        [...x.querySelectorAll('.kv')].map((k) => k.textContent)]));
      assert.deepEqual(cards[0], ['المخزن الرئيسي', '2 صنف', ['قيمة المخزون' + money('170.00'), 'الموقعالقاهرة', 'المسؤولسعيد']]);
      assert.deepEqual(cards[1], ['مخزن الفرع', '0 صنف', ['قيمة المخزون' + money('0.00'), 'الموقع-', 'المسؤول-']]);
      await shot(page, 'warehouses-wide');
      await page.click('#view .wh-card >> nth=0 >> text=عرض أرصدة المخزن');
      await page.waitForSelector('.wh-stock');
      const rows = await page.$$eval('.wh-stock tbody tr', (r) => r.map((tr) => [...tr.cells].map((c) => c.textContent)));
      assert.deepEqual(rows, [['IT-0001', 'شاي العروسة', '10', '20.00', money('200.00')], ['IT-0002', 'سكر الأسرة', '\u200E-2', '15.00', money('\u200E-30.00')]]);
      assert.equal(await page.textContent('.wh-stock .totals'), 'إجمالي قيمة المخزن' + money('170.00'));
      await shot(page, 'warehouse-stock-wide');
      await page.evaluate(() => { closeTopModal(); warehouseStock('w_2'); });
      assert.equal(await page.textContent('.wh-stock .empty'), 'المخزن فارغ');
      await page.evaluate(() => closeTopModal());
      await page.click('text=+ مخزن');
      await page.click('.wh-dlg .modal-f .btn.p');
      assert.equal(await lastToast(page), 'اسم المخزن مطلوب');
      await page.fill('.wh-dlg #f-name', 'مخزن <جديد>');
      await page.click('.wh-dlg .modal-f .btn.p');
      await page.waitForSelector('.wh-dlg', { state: 'detached' });
      assert.equal(await page.textContent('#view .wh-card >> nth=2 >> h3'), 'مخزن <جديد>');
    } finally { await app.close(); }
  });

  test('a transfer moves stock with its number; refusals keep the dialog; one warehouse is not enough', async () => {
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: [move({ productId: 'p_1', warehouseId: 'w_1', qty: 5, unitCost: 20, kind: 'purchase' })] }) });
    const { page } = app;
    try {
      await page.click('text=تحويل بين المخازن');
      await page.waitForSelector('.transfer-dlg');
      assert.deepEqual(await page.evaluate(() => [document.querySelector('#f-fromId').value, document.querySelector('#f-toId').value, document.querySelector('#f-qty').value]), ['w_1', 'w_2', '1']);
      await shot(page, 'transfer-wide');
      const cases = [
        { qty: '9', to: 'w_2', msg: 'الكمية المتاحة 5 فقط' },
        { qty: '2', to: 'w_1', msg: 'اختر مخزنين مختلفين' },
        { qty: '0', to: 'w_2', msg: 'الكمية يجب أن تكون أكبر من صفر' },
      ];
      for (const c of cases) {
        await page.fill('.transfer-dlg #f-qty', c.qty);
        await page.selectOption('.transfer-dlg #f-toId', c.to);
        await page.click('text=تنفيذ التحويل');
        assert.equal(await lastToast(page), c.msg);
        assert.equal(await page.locator('.transfer-dlg').count(), 1);
      }
      await page.fill('.transfer-dlg #f-qty', '2');
      await page.selectOption('.transfer-dlg #f-toId', 'w_2');
      await page.click('text=تنفيذ التحويل');
      assert.equal(await lastToast(page), 'تم التحويل TR-0001');
      assert.deepEqual(await page.evaluate(() => [stockOf('p_1', 'w_1'), stockOf('p_1', 'w_2')]), [3, 2]);
      assert.equal(await page.textContent('#view .wh-card >> nth=1 >> .chip'), '1 صنف');
      await page.evaluate(() => { S.db.warehouses[1].deleted = true; S.db.warehouses[1].rev++; openTransfer(); });
      assert.equal(await lastToast(page), 'تحتاج صنفين ومخزنين على الأقل');
    } finally { await app.close(); }
  });

  test('a stock count starts empty, refuses an empty box, counts a typed 0 and follows the warehouse in its live line', async () => {
    const moves = [move({ productId: 'p_1', warehouseId: 'w_1', qty: 7, unitCost: 20, kind: 'purchase' }),
      move({ productId: 'p_1', warehouseId: 'w_2', qty: 3, unitCost: 20, kind: 'purchase' })];
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: moves }) });
    const { page } = app;
    try {
      await page.click('text=جرد فعلي');
      await page.waitForSelector('.count-dlg .count-live b');
      assert.equal(await page.inputValue('.count-dlg #f-counted'), '');
      assert.equal(await page.textContent('.count-dlg .count-live'), 'الرصيد الحالي: 7 · الفرق: \u200E-7');
      await page.selectOption('.count-dlg #f-warehouseId', 'w_2');
      assert.equal(await page.textContent('.count-dlg .count-live'), 'الرصيد الحالي: 3 · الفرق: \u200E-3');
      await page.fill('.count-dlg #f-counted', '5');
      assert.equal(await page.textContent('.count-dlg .count-live'), 'الرصيد الحالي: 3 · الفرق: 2');
      await shot(page, 'stock-count-wide');
      await page.fill('.count-dlg #f-counted', '');
      await page.click('text=تسجيل الجرد');
      assert.equal(await lastToast(page), 'أدخل الكمية الفعلية');
      assert.equal(await page.evaluate(() => S.db.stockmoves.length), 2);
      await page.fill('.count-dlg #f-counted', '3');
      await page.click('text=تسجيل الجرد');
      assert.equal(await lastToast(page), 'لا فرق في الجرد');
      await page.evaluate(() => openStockCount());
      await page.waitForSelector('.count-dlg');
      await page.fill('.count-dlg #f-counted', '0');
      await page.click('text=تسجيل الجرد');
      assert.equal(await lastToast(page), 'تم تسجيل الجرد CNT-0001');
      const m = await page.evaluate(() => S.db.stockmoves[2]);
      assert.deepEqual([m.kind, m.qty, m.warehouseId], ['count_loss', -7, 'w_1']);
    } finally { await app.close(); }
  });
});

describe('stock moves', () => {
  test('450 moves: the newest 400 in batches, the pill "400 من 450", filters kept together, an export of every filtered move', async () => {
    const moves = [];
    for (let i = 0; i < 449; i++) {
      const day = String(1 + (i % 28)).padStart(2, '0');
      moves.push(move({ productId: i % 2 ? 'p_1' : 'p_2', warehouseId: i % 3 ? 'w_1' : 'w_2', qty: i % 5 ? 1 : -1, unitCost: 10,
        kind: i % 5 ? 'purchase' : 'sale', date: '2026-0' + (1 + (i % 3)) + '-' + day, createdAt: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
        note: 'حركة ' + i }));
    }
    // The newest: a sales return, whose kind shows as stored, with a note written as markup.
    moves.push(move({ productId: 'p_1', warehouseId: 'w_1', qty: 1, unitCost: 10, kind: 'sale_return', date: '2026-03-29', note: EVIL }));
    moves.push(move({ productId: 'p_1', warehouseId: 'w_1', qty: 1, unitCost: 1, kind: 'purchase', date: '2026-03-28', deleted: true }));
    const app = await openShop(server, { route: 'stockmoves', db: shopDB({ stockmoves: moves }) });
    const { page } = app;
    try {
      assert.equal(await page.textContent('#view .move-pill'), '400 من 450');
      assert.equal(await page.locator('#view tbody tr').count(), 150);
      const first = await page.$$eval('#view tbody tr:nth-child(1) td', (c) => c.map((x) => x.textContent));
      assert.deepEqual([first[0], first[3], first[4], first[7]], ['29/03/2026', 'مرتجع مبيعات', '1', EVIL]);
      await page.evaluate(() => { listMore('stockmoves'); listMore('stockmoves'); listMore('stockmoves'); });
      assert.equal(await page.locator('#view tbody tr').count(), 400);
      assert.equal(await page.locator('#view .list-more').count(), 0);
      const dates = await page.$$eval('#view tbody tr td:first-child', (c) => c.map((x) => x.textContent.split('/').reverse().join('-')));
      assert.deepEqual(dates, dates.slice().sort().reverse());
      await shot(page, 'stockmoves-wide');
      await page.selectOption('#f-mf-wh', 'w_2');
      await page.fill('#f-mf-from', '2026-02-01');
      await page.dispatchEvent('#f-mf-from', 'change');
      const want = moves.filter((m) => !m.deleted && m.warehouseId === 'w_2' && m.date >= '2026-02-01').length;
      assert.equal(await page.textContent('#view .move-pill'), want + ' حركة');
      assert.deepEqual(await page.evaluate(() => S.ui.moveFilter), { warehouseId: 'w_2', from: '2026-02-01', to: '' });
      await page.evaluate(() => { S.ui.moveFilter = {}; render(); });
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('text=تصدير Excel')]);
      assert.ok(fs.statSync(await download.path()).size > 0);
      const exported = await page.evaluate(() => { let got = null; const real = exportExcel;
        exportExcel = (t, h, r) => { got = { t, h, n: r.length, row: r.find((x) => x[7] === 'حركة 448') }; }; exportMoves(); exportExcel = real; return got; });
      assert.deepEqual([exported.t, exported.n], ['حركة المخزون', 450]);
      assert.deepEqual(exported.h, ['التاريخ', 'الصنف', 'المخزن', 'النوع', 'داخل', 'خارج', 'تكلفة الوحدة', 'البيان']);
      assert.deepEqual(exported.row.slice(1, 6), ['سكر الأسرة', 'المخزن الرئيسي', 'شراء', '1', '-']);
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      // Moves appended later are placed into the order as a full sort would place them.
      const [placed, sorted, inserted] = await page.evaluate(() => {
        createTransfer({ productId: 'p_1', fromId: 'w_1', toId: 'w_2', qty: 1, date: '2026-02-15' });
        render();
        const a = moveListIndex();
        delete LIST_INDEXES.stockmoves;
        return [a.rows.map((m) => m.id), moveListIndex().rows.map((m) => m.id), a.splices.length];
      });
      assert.equal(inserted, 2);
      assert.deepEqual(placed, sorted);
      assert.equal(placed.length, 452);
    } finally { await app.close(); }
  });

  test('on a phone each move is a card with its signed quantity', async () => {
    const moves = [move({ productId: 'p_1', warehouseId: 'w_1', qty: 4, unitCost: 20, kind: 'purchase', note: 'أول شراء' }),
      move({ productId: 'p_1', warehouseId: 'w_1', qty: -1, unitCost: 20, kind: 'sale', date: '2026-01-03' })];
    const app = await openShop(server, { route: 'stockmoves', viewport: PHONE, db: shopDB({ stockmoves: moves }) });
    const { page } = app;
    try {
      const cards = await page.$$eval('#view .mcard', (c) => c.map((x) => [x.querySelector('.mc-amt').textContent, x.querySelector('.mc-amt').className, x.querySelector('.mc-mid').textContent]));
      assert.deepEqual(cards, [['\u200E-1', 'mc-amt t-bad', 'المخزن الرئيسي · بيع · 03/01/2026'], ['+4', 'mc-amt t-ok', 'المخزن الرئيسي · شراء · 02/01/2026']]);
      await shot(page, 'stockmoves-phone');
      await page.evaluate(() => go('warehouses'));
      await page.waitForSelector('#view .wh-card');
      await shot(page, 'warehouses-phone');
      await page.evaluate(() => openStockCount());
      await page.waitForSelector('.count-dlg .count-live b');
      await shot(page, 'stock-count-phone');
      await page.evaluate(() => { closeTopModal(); openTransfer(); });
      await page.waitForSelector('.transfer-dlg');
      await shot(page, 'transfer-phone');
    } finally { await app.close(); }
  });
});
