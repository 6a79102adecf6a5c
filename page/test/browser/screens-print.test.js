// The print path and the printed party statement: the frame and its document, the print state
// of overlapping prints, the Android bridge, and the statement on A4 paper turned into PNG.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { startServer, openLocal, setupDoneDB, SHOTS } = require('./shell-support.js');
const { seedShop } = require('./screens-shop.js');
const { pdfPages, pdftoppmMissing } = require('./screens-files.js');

const SALE_NO = 'S-' + new Date().getFullYear() + '-00001';
const EVIL = '<img src=x onerror="window.__pwned=1">';
let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB({ settings: undefined }) } });
  await app.page.evaluate(() => { S.db.settings.company = 'متجر <الأمل> & أولاده'; S.db.settings.phone = '0223334444'; });
  await seedShop(app.page, { customer: EVIL, date: '2026-01-02' });
  await app.page.evaluate(() => {
    createInvoice({ type: 'sale', partyId: 'c_1', warehouseId: 'w_1', paymentType: 'credit', paid: 100, date: '2026-01-05',
      lines: [{ productId: 'p_tea', qty: 10, price: 30 }] });
    createVoucher({ kind: 'receipt', partyId: 'c_1', amount: 50, date: '2026-01-06', method: 'cash' });
  });
});
after(async () => { await app.close(); await server.close(); });

// The frames the page made for printing, and what each holds.
const frames = (page) => page.evaluate(() => $$('iframe.print-frame').map((f) => ({
  title: f.contentDocument.title, dir: f.contentDocument.documentElement.dir,
  styles: f.contentDocument.querySelectorAll('style').length, imgs: f.contentDocument.querySelectorAll('img').length,
  text: f.contentDocument.body.textContent,
})));

describe('printing', () => {
  test('the statement prints in a frame with the style sheet; every record text stays text', async () => {
    const { page } = app;
    await page.evaluate(() => { window.__printed = 0; printStatement('customer', 'c_1'); });
    const [f] = await frames(page);
    assert.equal(f.title, 'كشف حساب');
    assert.equal(f.dir, 'rtl');
    assert.equal(f.styles, 2);
    assert.equal(f.imgs, 0, 'the customer name is not markup');
    assert.ok(f.text.includes(EVIL), 'the name is printed literally');
    assert.ok(f.text.includes('متجر <الأمل> & أولاده'));
    const rows = await page.evaluate(() => {
      const d = $('iframe.print-frame').contentDocument;
      return Array.from(d.querySelectorAll('.pst tbody tr, .pst tfoot tr'), (tr) => Array.from(tr.cells, (c) => c.textContent));
    });
    assert.deepEqual(rows.slice(0, 4).map((r) => r.slice(2)), [
      ['-', '', '', '0.00'],
      [SALE_NO, '300.00', '', '300.00'],
      [SALE_NO, '', '100.00', '200.00'],
      ['RC-0001', '', '50.00', '150.00'],
    ]);
    assert.deepEqual(rows[1].slice(0, 2), ['05/01/2026', 'فاتورة مبيعاتمنها مدفوع 100.00']);
    assert.deepEqual(rows[4], ['الإجمالي · الرصيد الختامي (عليه)', '300.00', '150.00', '150.00']);
    assert.equal(await page.evaluate(() => document.body.classList.contains('printing')), true);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // afterprint removes the frame at once and ends the print state.
    await page.evaluate(() => $('iframe.print-frame').contentWindow.dispatchEvent(new Event('afterprint')));
    assert.deepEqual(await page.evaluate(() => [$$('iframe.print-frame').length, document.body.classList.contains('printing'),
      document.getElementById('print-root').innerHTML]), [0, false, '']);
  });

  test('two prints within the timer: the later one keeps the print state until its own timer ends', async () => {
    const { page } = app;
    await page.evaluate(() => { printFrame('<p>أول</p>', 'a'); setTimeout(() => printFrame('<p>ثاني</p>', 'b'), 1500); });
    await page.waitForTimeout(4000); // the first print's timer has run out, the second's not yet
    assert.deepEqual(await page.evaluate(() => [document.body.classList.contains('printing'), $('#print-root').textContent,
      $$('iframe.print-frame').map((f) => f.contentDocument.title)]), [true, 'ثاني', ['b']]);
    await page.waitForTimeout(1600);
    assert.deepEqual(await page.evaluate(() => [document.body.classList.contains('printing'), $$('iframe.print-frame').length]), [false, 0]);
  });

  test('inside the Android shell the bridge prints and no frame is made', async () => {
    const { page } = app;
    const calls = await page.evaluate(async () => {
      window.Android = { printPage: () => { window.__native = (window.__native || 0) + 1; } };
      try {
        printStatement('customer', 'c_1');
        const during = [document.body.classList.contains('printing'), $$('iframe.print-frame').length];
        await new Promise((r) => setTimeout(r, 400));
        return { during, native: window.__native };
      } finally { delete window.Android; }
    });
    assert.deepEqual(calls, { during: [true, 0], native: 1 });
  });

  test('printArea takes the invoice view or the first dialog body; nothing open is refused', async () => {
    const { page } = app;
    const got = await page.evaluate(() => {
      $$('iframe.print-frame').forEach((f) => f.remove());
      printArea('x');
      const refused = $$('#toasts .toast').pop().textContent;
      const mid = openModal('فاتورة', '<div class="receipt">إيصال رقم 7</div>');
      printArea('فاتورة');
      const f = $$('iframe.print-frame').pop();
      const out = { refused, title: f.contentDocument.title, body: f.contentDocument.querySelector('.modal-b .receipt').textContent };
      closeModal(mid);
      return out;
    });
    assert.deepEqual(got, { refused: 'لا يوجد محتوى للطباعة', title: 'فاتورة', body: 'إيصال رقم 7' });
  });

  test('the statement on A4 paper, as PNG', async (t) => {
    const { page, context } = app;
    await page.evaluate(() => { $$('iframe.print-frame').forEach((f) => f.remove()); printStatement('customer', 'c_1'); });
    const html = await page.evaluate(() => $('iframe.print-frame').contentDocument.documentElement.outerHTML);
    const paper = await context.newPage();
    try {
      await paper.setContent('<!doctype html>' + html);
      await paper.emulateMedia({ media: 'print' });
      const layout = await paper.evaluate(() => {
        const t = document.querySelector('.pst table');
        const w = (i) => Math.round(t.rows[0].cells[i].getBoundingClientRect().width);
        const doc = document.querySelector('.pst td.doc');
        return { fixed: getComputedStyle(t).tableLayout, widths: [w(0), w(2), w(3), w(4), w(5)], spill: doc.scrollWidth > doc.clientWidth + 1 };
      });
      assert.equal(layout.fixed, 'fixed');
      assert.deepEqual(layout.widths, [76, 128, 76, 76, 88]);
      assert.equal(layout.spill, false);
      const pdf = await paper.pdf({ preferCSSPageSize: true, printBackground: true });
      const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf.toString('latin1'));
      assert.deepEqual([Math.round(box[1]), Math.round(box[2])], [595, 842]);
      if (pdftoppmMissing()) { t.skip('pdftoppm (poppler-utils) is not installed: no PNG of the printout'); return; }
      const pngs = pdfPages(pdf, SHOTS, 'print-statement');
      assert.equal(pngs.length, 1);
    } finally { await paper.close(); }
  });
});
