'use strict';
// Pictures of the till at a wide window and a phone: the cashier with two warehouses, the payment
// dialog paid in cash, split and on account, the receipt of a sale on account, its picture and its
// 80 mm print as a PDF; a product and a customer named as markup stay text throughout.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startServer, openLocal, shotPath } = require('./shell-support.js');
const { shopDB, seedShop, scan, chooseCustomer } = require('./pos-support.js');

const MARKUP = '<img src=x onerror=alert(1)>';
let server;
const opened = [];
before(async () => { server = await startServer(); });
after(async () => {
  await Promise.all(opened.map((a) => a.close().catch(() => {})));
  await server.close();
});

describe('screenshots of the till', () => {
  for (const [name, viewport] of [['wide', { width: 1400, height: 880 }], ['phone', { width: 390, height: 844 }]]) {
    test('till, payment by cash, split and on account, the receipt, its picture and its print at ' + viewport.width + '×' + viewport.height, async () => {
      const app = await openLocal(server, { localStorage: { 'zelta.db.v1': shopDB() }, viewport });
      opened.push(app);
      const { page } = app;
      const dialogs = [];
      page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss().catch(() => {}); });
      await seedShop(page);
      await page.evaluate((m) => {
        insert('warehouses', { id: 'w_2', code: 'W-0002', name: 'فرع المعادي' });
        insert('products', { id: 'p_m', name: m, code: 'IT-0009', barcode: '777', salePrice: 12.5, purchasePrice: 5, unit: 'قطعة' });
        insert('customers', { id: 'c_m', name: m, phone: '0100 222 3333', code: 'C-9' });
        createInvoice({ type: 'purchase', warehouseId: 'w_1', paid: 0, paymentType: 'credit', lines: [{ productId: 'p_m', qty: 10, price: 5 }] });
        render();
      }, MARKUP);
      for (const c of ['6221234567890', '777', 'AbC-123', '6221234567891']) await scan(page, c);
      await page.fill('#pos-code', 'جبن');
      await page.dispatchEvent('#pos-code', 'input');
      await page.keyboard.press('ArrowDown');
      const settle = () => page.waitForTimeout(250);
      await settle();
      await page.screenshot({ path: shotPath('till-cashier-' + name) });
      await page.fill('#pos-code', '');
      await page.dispatchEvent('#pos-code', 'input');
      await page.click('#pos-pay-btn');
      await page.waitForSelector('#pos-received');
      await page.fill('#pos-received', '200');
      await settle();
      await page.screenshot({ path: shotPath('till-pay-cash-' + name) });
      await page.click('.pay-opts button:text-is("مختلط")');
      await page.fill('#pos-cash-part', '50');
      await settle();
      await page.screenshot({ path: shotPath('till-pay-split-' + name) });
      await page.click('.pay-opts button:text-is("آجل")');
      await chooseCustomer(page, 'C-9');
      await page.fill('#pos-paid-now', '40');
      await settle();
      await page.screenshot({ path: shotPath('till-pay-credit-' + name) });
      await page.click('#pos-confirm');
      await page.waitForSelector('.pos-receipt-modal');
      await settle();
      await page.screenshot({ path: shotPath('till-receipt-' + name) });
      const receipt = await page.textContent('.pos-receipt-modal .receipt');
      assert.ok(receipt.includes(MARKUP) && receipt.includes('الكاشير') && receipt.includes('رصيد العميل'), receipt);
      const id = await page.evaluate(() => S.db.invoices[S.db.invoices.length - 1].id);
      const png = await page.evaluate((i) => receiptCanvas(posInvoice(i)).toDataURL('image/png'), id);
      fs.writeFileSync(shotPath('till-receipt-picture-' + name), Buffer.from(png.slice(png.indexOf(',') + 1), 'base64'));
      // the 80 mm print as a PDF: the print frame's document in a page of its own
      const html = await page.evaluate((i) => { const f = posPrint(i); f.contentWindow.print = () => {}; return f.contentDocument.documentElement.outerHTML; }, id);
      const printPage = await page.context().newPage();
      await printPage.setContent(html);
      await printPage.pdf({ path: shotPath('till-receipt-80mm-' + name).replace(/\.png$/, '.pdf'), preferCSSPageSize: true, printBackground: true });
      await printPage.close();
      assert.deepEqual([dialogs, await page.evaluate(() => document.querySelectorAll('#root img, .mask img').length)], [[], 0]);
    });
  }
});
