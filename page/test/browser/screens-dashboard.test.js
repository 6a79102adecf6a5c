// The dashboard and the home figures: a new dataset, a treasury below zero, the low-stock list
// and the latest operations, and both screens drawn at once right after a large dataset was
// loaded, their figures filled in once the ledger's warm-up has built them.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { startServer, openShop, go, shot, shopDB, rec, PHONE, EVIL } = require('./screens-support.js');
const { genShop } = require(path.join(__dirname, '..', '..', '..', 'bench', 'gen-shop.js'));

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

const money = (n) => '\u202A' + n + '\u00A0ج.م\u202C';
const kpis = (page) => page.$$eval('#view .kpi', (k) => k.map((x) => [x.querySelector('.kpi-l').textContent, x.querySelector('.kpi-v').textContent,
  [...x.querySelectorAll('.kpi-s')].map((s) => s.textContent).join(' | '), x.className]));

describe('dashboard', () => {
  test('a new dataset: the welcome box, zero figures, counts 0 / 0 / 0 and both empty messages', async () => {
    const db = JSON.stringify({ version: 1, settings: { company: '', setupDone: true, warehousesSeeded: true, rev: 1 } });
    const app = await openShop(server, { route: 'dashboard', db });
    const { page } = app;
    try {
      await page.evaluate(() => { S.db.settings.setupDone = false; render(); });
      assert.equal(await page.textContent('#view .dash-welcome'), 'مرحباً بك في زلتا. ابدأ بضبط اسم النشاط والمخازن من الإعدادات، ثم أضف العملاء والأصناف.');
      const k = await kpis(page);
      assert.deepEqual(k.map((x) => x[1]), [money('0.00'), money('0.00'), money('0.00'), money('0.00'), money('0.00'), money('0.00'), money('0.00'), '0 / 0 / 0']);
      assert.deepEqual(k[0].slice(2), ['0 فاتورة', 'kpi g']);
      assert.deepEqual(k[3].slice(2), ['نقدية متاحة', 'kpi w']);
      assert.deepEqual(k[4][2], 'مقدم ' + money('0.00') + ' | الصافي ' + money('0.00'));
      const empties = await page.$$eval('#view .dash-list .empty', (e) => e.map((x) => x.textContent));
      assert.deepEqual(empties, ['لا توجد عمليات بعد. ابدأ بفاتورة مبيعات أو مشتريات.', 'لا توجد أصناف تحت الحد الأدنى']);
      await shot(page, 'dashboard-empty-wide');
    } finally { await app.close(); }
  });

  test('a treasury below zero, twelve low products (pill 12, list 8) and a cancelled invoice first among the operations', async () => {
    const products = Array.from({ length: 14 }, (_, i) => rec({ id: 'p_' + i, code: 'IT-' + String(i + 1).padStart(4, '0'), name: i === 0 ? EVIL : 'صنف ' + i,
      unit: 'قطعة', purchasePrice: 1, salePrice: 2, minQty: i < 12 ? 10 + i : 0 }));
    const app = await openShop(server, { route: 'dashboard', db: shopDB({ products }) });
    const { page } = app;
    try {
      await page.evaluate(() => {
        createVoucher({ kind: 'expense', amount: 70, category: 'إيجار' });
        createInvoice({ type: 'purchase', partyId: 's_1', warehouseId: 'w_1', paymentType: 'credit', lines: [{ productId: 'p_0', qty: 4, price: 1 }] });
        const inv = createInvoice({ type: 'sale', partyId: 'c_1', warehouseId: 'w_1', paymentType: 'cash', paid: 2, lines: [{ productId: 'p_0', qty: 1, price: 2 }] });
        cancelInvoice(inv.id, '');
        render();
      });
      const k = await kpis(page);
      assert.deepEqual(k[3], ['رصيد الخزينة', money('\u200E-70.00'), 'على المكشوف · راجع حركة الخزينة', 'kpi r']);
      assert.deepEqual(k[2].slice(1), [money('\u200E-70.00'), 'بعد التكلفة والمصروفات', 'kpi r']);
      assert.equal(k[7][1], '2 / 1 / 14');
      const cards = await page.$$eval('#dash-figs .grid2 .card', (c) => c.map((x) => ({ pill: (x.querySelector('.pill') || {}).textContent,
        rows: [...x.querySelectorAll('.list-row')].map((r) => [r.querySelector('b').textContent, r.querySelector('.lr-sub').textContent, r.lastElementChild.textContent]) })));
      assert.equal(cards[0].rows[0][0].startsWith('فاتورة مبيعات S-'), true);
      assert.match(cards[0].rows[0][1], / · ملغاة$/);
      assert.equal(cards[0].rows[0][2], money('2.00'));
      assert.equal(cards[1].pill, '12');
      assert.equal(cards[1].rows.length, 8);
      // Furthest under its minimum first: p_11 (0 of 21), p_10 (0 of 20), ...; p_0 (3 of 10) is not among the first eight.
      assert.deepEqual(cards[1].rows[0], ['صنف 11', 'IT-0012 · الحد الأدنى 21', '0']);
      assert.equal(await page.$eval('#dash-figs .grid2 .card >> nth=1 >> .tag', (t) => t.className), 'tag bad');
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      await shot(page, 'dashboard-wide');
      await page.setViewportSize(PHONE);
      await page.evaluate(() => render());
      await shot(page, 'dashboard-phone');
    } finally { await app.close(); }
  });
});

describe('drawn at once after a large load', () => {
  test('home and the dashboard draw before the figures are built and fill them in after the warm-up', async () => {
    const shop = JSON.stringify(genShop({ seed: 7, scale: 0.12 }));
    const app = await openShop(server, { route: 'home' });
    const { page } = app;
    try {
      const drawn = await page.evaluate((text) => {
        S.db = mergeStored(JSON.parse(text));
        invalidateLedger();
        S.route = 'home';
        render();
        const home = { waiting: !!document.querySelector('#home-figs[data-waiting] .skel'), built: !!(LEDGER.table && LEDGER.table.arr === S.db.stockmoves) };
        S.route = 'dashboard';
        render();
        const dash = { waiting: !!document.querySelector('#dash-figs[data-waiting] .skel'), built: !!(LEDGER.table && LEDGER.table.arr === S.db.stockmoves) };
        warmLedger();
        return { home, dash, size: S.db.stockmoves.length + S.db.invoices.length };
      }, shop);
      assert.ok(drawn.size > 20000);
      assert.deepEqual(drawn.home, { waiting: true, built: false });
      assert.deepEqual(drawn.dash, { waiting: true, built: false });
      await page.waitForFunction(() => !document.querySelector('#dash-figs[data-waiting]'), null, { timeout: 10000 });
      const filled = await page.evaluate(() => [document.querySelector('#dash-figs .kpi-v').textContent, fmtMoney(kpis().netSales)]);
      assert.equal(filled[0], filled[1]);
      await go(page, 'home');
      const home = await page.evaluate(() => [document.querySelector('#home-figs[data-waiting]'), document.querySelector('#home-figs b').textContent, fmtMoney(kpis().netSales)]);
      assert.deepEqual(home, [null, home[2], home[2]]);
    } finally { await app.close(); }
  });
});
