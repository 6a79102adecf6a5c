// The reports: the sales and treasury reports against figures worked by hand, the range and its
// defaults, the export (titled with the report and its range, every row, also on a phone), and
// the printout on A4 with a party's markup-like name printed literally.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const fflate = require('fflate');
const { startServer, openLocal, setupDoneDB, shotPath, SHOTS } = require('./shell-support.js');
const { seedShop, moneyText: M } = require('./screens-shop.js');
const { pdfPages, pdftoppmMissing } = require('./screens-files.js');

const EVIL = '<img src=x onerror="window.__pwned=1">';
let server;
let app;
let no;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/reports' });
  await seedShop(app.page, { date: '2026-01-01', customer: EVIL });
  no = await app.page.evaluate(() => {
    const sale = (o) => createInvoice(Object.assign({ type: 'sale', warehouseId: 'w_1', paymentType: 'cash' }, o));
    const a = sale({ partyId: 'c_1', date: '2026-01-10', paid: 300, lines: [{ productId: 'p_tea', qty: 10, price: 30 }] });
    const b = sale({ partyId: 'c_1', date: '2026-01-12', paymentType: 'credit', paid: 0, lines: [{ productId: 'p_sugar', qty: 4, price: 15 }] });
    createVoucher({ kind: 'receipt', partyId: 'c_1', amount: 40, date: '2026-01-12', method: 'cash' });
    createVoucher({ kind: 'expense', amount: 25, date: '2026-01-13', method: 'bank', category: 'كهرباء' });
    createReturn({ invoiceId: a.id, lines: [{ productId: 'p_tea', qty: 2 }], refundMethod: 'cash', date: '2026-01-14' });
    const c = sale({ date: '2026-01-15', paymentType: 'mixed', paidCash: 20, paidCard: 40, lines: [{ productId: 'p_tea', qty: 2, price: 30 }] });
    const d = sale({ partyId: 'c_1', date: '2026-01-16', paid: 30, lines: [{ productId: 'p_tea', qty: 1, price: 30 }] });
    cancelInvoice(d.id, 'خطأ');
    sale({ date: '2026-02-01', paid: 30, lines: [{ productId: 'p_tea', qty: 1, price: 30 }] });
    S.ui.report = { type: 'sales', from: '2026-01-01', to: '2026-01-31' };
    render();
    return { a: a.number, b: b.number, c: c.number, d: d.number, buy: S.db.invoices[0].number };
  });
});
after(async () => { await app.close(); await server.close(); });

const table = (page) => page.evaluate(() => ({
  head: $$('#report-body thead th').map((c) => c.textContent),
  rows: $$('#report-body tbody tr').map((tr) => Array.from(tr.cells, (c) => c.textContent)),
  chips: $$('#view .card-h .chip').map((c) => c.textContent),
}));

describe('reports', () => {
  test('opening the screen shows this month up to today; clearing both dates covers all dates', async () => {
    const fresh = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/reports' });
    try {
      const { page } = fresh;
      const boxes = await page.$$eval('#view .card-h input[type=date]', (b) => b.map((x) => x.value));
      assert.deepEqual(boxes, await page.evaluate(() => [monthStart(), todayISO()]));
      await page.selectOption('#view .card-h select', 'profit');
      assert.deepEqual(await page.$$eval('#view .card-h input[type=date]', (b) => b.map((x) => x.value)), boxes, 'the range is kept');
    } finally { await fresh.close(); }
    const { page } = app;
    await page.evaluate(() => { S.ui.report = { type: 'sales', from: '', to: '' }; render(); });
    assert.equal((await table(page)).rows.length, 5);
    await page.evaluate(() => { S.ui.report = { type: 'sales', from: '2026-01-01', to: '2026-01-31' }; render(); });
  });

  test('the sales report of January: every invoice listed, cancelled ones counted but not summed', async () => {
    const { page } = app;
    const t = await table(page);
    assert.deepEqual(t.head, ['الرقم', 'التاريخ', 'الجهة', 'المخزن', 'الإجمالي', 'المدفوع', 'المتبقي', 'الحالة']);
    assert.deepEqual(t.rows, [
      [no.a, '10/01/2026', EVIL, 'المخزن الرئيسي', '300.00', '300.00', '0.00', 'معتمدة'],
      [no.b, '12/01/2026', EVIL, 'المخزن الرئيسي', '60.00', '0.00', '60.00', 'معتمدة'],
      [no.c, '15/01/2026', 'عميل نقدي', 'المخزن الرئيسي', '60.00', '60.00', '0.00', 'معتمدة'],
      [no.d, '16/01/2026', EVIL, 'المخزن الرئيسي', '30.00', '30.00', '0.00', 'ملغاة'],
    ]);
    assert.deepEqual(t.chips, ['عدد الفواتير: 4', 'إجمالي معتمد: ' + M('420.00'), 'غير مسدد: ' + M('60.00')]);
    assert.equal(await page.$$eval('#report-body img', (i) => i.length), 0);
    // The kept report follows a new invoice and a cancellation at once.
    const id = await page.evaluate(() => {
      const inv = createInvoice({ type: 'sale', warehouseId: 'w_1', paymentType: 'credit', paid: 0, date: '2026-01-20', lines: [{ productId: 'p_sugar', qty: 2, price: 15 }] });
      render();
      return inv.id;
    });
    assert.deepEqual((await table(page)).chips, ['عدد الفواتير: 5', 'إجمالي معتمد: ' + M('450.00'), 'غير مسدد: ' + M('90.00')]);
    await page.evaluate((x) => { cancelInvoice(x, 'تجربة'); render(); }, id);
    const after = await table(page);
    assert.deepEqual(after.chips, ['عدد الفواتير: 5', 'إجمالي معتمد: ' + M('420.00'), 'غير مسدد: ' + M('60.00')]);
    assert.equal(after.rows[4][7], 'ملغاة');
  });

  test('the treasury report follows the money accounts: mixed payments by part, refunds included, reconciling with the balance', async () => {
    const { page } = app;
    await page.selectOption('#view .card-h select', 'treasury');
    const t = await table(page);
    assert.deepEqual(t.head, ['التاريخ', 'البيان', 'الحساب', 'وارد', 'صادر']);
    assert.deepEqual(t.rows.map((r) => [r[0], r[2], r[3], r[4]]), [
      ['01/01/2026', 'نقدية', '', '1,500.00'],
      ['10/01/2026', 'نقدية', '300.00', ''],
      ['12/01/2026', 'نقدية', '40.00', ''],
      ['13/01/2026', 'بطاقة', '', '25.00'],
      ['14/01/2026', 'نقدية', '', '60.00'],
      ['15/01/2026', 'نقدية', '20.00', ''],
      ['15/01/2026', 'بطاقة', '40.00', ''],
    ]);
    assert.match(t.rows[4][1], /^مرتجع مبيعات R-0001/);
    assert.deepEqual(t.chips, ['إجمالي الوارد: ' + M('400.00'), 'إجمالي الصادر: ' + M('1,585.00'), 'رصيد الخزينة الآن: ' + M('\u200E-1,155.00')]);
    // Over all dates the rows add up to the balance of both accounts (opening balances 0).
    await page.evaluate(() => { S.ui.report.from = ''; S.ui.report.to = ''; render(); });
    const all = await table(page);
    const total = (i) => all.rows.reduce((s, r) => s + Number(r[i].replace(/,/g, '') || 0), 0);
    assert.equal(Math.round((total(3) - total(4)) * 100) / 100, await page.evaluate(() => treasuryBalance()));
    await page.evaluate(() => { S.ui.report.from = '2026-01-01'; S.ui.report.to = '2026-01-31'; render(); });
  });

  test('the other reports draw from the ledger without failing', async () => {
    const { page } = app;
    const seen = {};
    for (const type of ['purchases', 'profit', 'stock', 'customers', 'suppliers', 'expenses', 'audit']) {
      await page.selectOption('#view .card-h select', type);
      const t = await table(page);
      seen[type] = { n: t.rows.length, first: t.rows[0], chips: t.chips.length };
    }
    assert.deepEqual(seen.profit.first, ['إجمالي المبيعات', '420.00']);
    assert.deepEqual(seen.stock.first, ['IT-0001', 'شاي', 'علبة', '39', '39', '20.00', '780.00']);
    assert.deepEqual(seen.customers.first, ['C-0001', EVIL, '01001234567', '20.00']);
    assert.deepEqual(seen.expenses.first, ['EX-0001', '13/01/2026', 'مصروف', 'كهرباء', '25.00']);
    assert.equal(seen.audit.chips, 0);
    assert.ok(seen.audit.n > 5);
    await page.selectOption('#view .card-h select', 'sales');
  });

  test('the profit report takes the January return off the sales and its goods off the cost', async () => {
    const { page } = app;
    await page.selectOption('#view .card-h select', 'profit');
    const t = await table(page);
    // Sales 300 + 60 + 60; two tea back (60 at cost 20 each); the cancelled sale counts in nothing.
    const want = await page.evaluate(() => [[420, 0], [-60, 1], [360, 2], [-40, 4]].map(([v, i]) => [i, money2(v)]));
    for (const [i, v] of want) assert.equal(t.rows[i][1], v, t.rows[i][0]);
    assert.deepEqual([t.rows[1][0], t.rows[4][0]], ['مرتجعات المبيعات', 'تكلفة البضاعة المرتجعة']);
    const at = (label) => Number(t.rows.find((r) => r[0] === label)[1].replace(/[^0-9.-]/g, ''));
    assert.equal(at('الربح الإجمالي'), Math.round((at('صافي المبيعات') - at('تكلفة البضاعة المباعة (صافي)')) * 100) / 100);
    for (const [w, h] of [[1400, 880], [390, 844]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.waitForTimeout(500);
      await page.evaluate(() => document.querySelector('#report-body').scrollIntoView());
      await page.screenshot({ path: shotPath('reports-profit-returns-' + w) });
    }
    await page.setViewportSize({ width: 1400, height: 880 });
    await page.selectOption('#view .card-h select', 'sales');
  });

  test('the export holds every row, is titled with the report and its range, and works on a phone', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await page.evaluate(() => render());
      assert.equal(await page.$$eval('#report-body table', (t) => t.length), 0, 'a phone draws cards');
      const [dl] = await Promise.all([page.waitForEvent('download'), page.click('text=تصدير Excel')]);
      assert.match(dl.suggestedFilename(), /^zelta-report-sales-\d{4}-\d\d-\d\d\.xlsx$/);
      const parts = fflate.unzipSync(new Uint8Array(fs.readFileSync(await dl.path())));
      const sheet = fflate.strFromU8(parts['xl/worksheets/sheet1.xml']);
      assert.equal((sheet.match(/<row /g) || []).length, 2 + 5 + 1);
      assert.match(sheet, /<c r="A1" s="4" t="inlineStr"><is><t xml:space="preserve">تقرير المبيعات · من 01\/01\/2026 إلى 31\/01\/2026<\/t>/);
      assert.match(sheet, /&lt;img src=x onerror=&quot;window.__pwned=1&quot;&gt;/);
      assert.match(fflate.strFromU8(parts['xl/workbook.xml']), /<sheet name="تقرير المبيعات · من 01-01-2026 "/, 'a sheet name of 31 characters');
      await page.screenshot({ path: shotPath('reports-phone'), fullPage: true });
    } finally { await page.setViewportSize({ width: 1400, height: 880 }); }
    await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); render(); });
    await page.screenshot({ path: shotPath('reports-wide'), fullPage: true });
    await page.evaluate(() => { S.ui.report.from = '2030-01-01'; render(); exportReport(); });
    assert.equal(await page.evaluate(() => $$('#toasts .toast.bad').pop().textContent), 'لا توجد بيانات للتصدير');
    await page.evaluate(() => { S.ui.report.from = '2026-01-01'; render(); });
  });

  test('the printout: the whole report on A4, names printed as text', async (t) => {
    const { page, context } = app;
    await page.evaluate(() => printReport());
    const frame = await page.evaluate(() => {
      const d = $$('iframe.print-frame').pop().contentDocument;
      // the report's own table (the charts carry tables of their figures too)
      return { title: d.title, imgs: d.querySelectorAll('img').length, rows: d.querySelectorAll('table.tbl tbody tr').length,
        charts: d.querySelectorAll('.report-charts svg').length, text: d.body.textContent,
        html: d.documentElement.outerHTML };
    });
    assert.equal(frame.title, 'تقرير المبيعات · من 01/01/2026 إلى 31/01/2026');
    assert.equal(frame.imgs, 0);
    assert.equal(frame.rows, 5);
    assert.ok(frame.charts >= 1, 'the report prints with its chart');
    assert.ok(frame.text.includes(EVIL));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    const paper = await context.newPage();
    try {
      await paper.setContent('<!doctype html>' + frame.html);
      const pdf = await paper.pdf({ preferCSSPageSize: true, printBackground: true });
      const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf.toString('latin1'));
      assert.deepEqual([Math.round(box[1]), Math.round(box[2])], [595, 842]);
      if (pdftoppmMissing()) { t.skip('pdftoppm (poppler-utils) is not installed: no PNG of the printout'); return; }
      assert.equal(pdfPages(pdf, SHOTS, 'print-report').length, 1);
    } finally { await paper.close(); }
  });
});
