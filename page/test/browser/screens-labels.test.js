// Words instead of keys: the audit screen names the profile and says the action and collection
// in Arabic, the stock moves name the returns, the purchase-return dialog speaks of a purchase,
// and a sale without a customer is a walk-in customer's in the sales report.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openShop, go, shot, PHONE, WIDE } = require('./screens-support.js');

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

const cells = (sel) => [...document.querySelectorAll(sel + ' tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent.trim()));

describe('labels', () => {
  test('audit, stock moves, the purchase return and the walk-in customer are shown in words', async () => {
    const app = await openShop(server, { route: 'sales' });
    const { page } = app;
    try {
      const ids = await page.evaluate(() => {
        const buy = createInvoice({ type: 'purchase', partyId: 's_1', warehouseId: 'w_1', paymentType: 'credit', paid: 0,
          lines: [{ productId: 'p_1', qty: 20, price: 20 }] });
        const sale = createInvoice({ type: 'sale', partyId: null, warehouseId: 'w_1', paymentType: 'cash', paid: 60,
          lines: [{ productId: 'p_1', qty: 2, price: 30 }] });
        createReturn({ invoiceId: sale.id, lines: [{ productId: 'p_1', qty: 1 }], refundMethod: 'cash' });
        createReturn({ invoiceId: buy.id, lines: [{ productId: 'p_1', qty: 3 }], refundMethod: 'credit' });
        return { buy: buy.id, actor: S.actorId, name: byId('appusers', S.actorId).name };
      });
      await go(page, 'audit');
      const audit = await page.evaluate(cells, '#view');
      const ops = audit.map((r) => r[2]);
      assert.ok(ops.includes('تسجيل المرتجعات'), ops.join(' | '));
      assert.ok(ops.includes('اعتماد الفواتير'), ops.join(' | '));
      assert.ok(audit.every((r) => !/[a-z_]{4,}/.test(r[1] + r[2])), 'no raw keys: ' + JSON.stringify(audit.slice(0, 3)));
      assert.ok(audit.some((r) => r[1] === ids.name), 'the profile by its name');
      await shot(page, 'audit-labels-wide');
      await go(page, 'stockmoves');
      const kinds = (await page.evaluate(cells, '#view')).map((r) => r.join(' '));
      assert.ok(kinds.some((r) => r.includes('مرتجع مبيعات')) && kinds.some((r) => r.includes('مرتجع مشتريات')), kinds.join(' | '));
      assert.ok(!kinds.some((r) => /_return/.test(r)));
      await shot(page, 'stockmoves-labels-wide');
      await page.evaluate((id) => openReturn(id), ids.buy);
      assert.match(await page.textContent('.ret-line .mini'), /^مشترى 20 · مرتجع سابقاً 3/);
      await page.evaluate(() => closeTopModal());
      await page.evaluate(() => { S.ui.report = { type: 'sales', from: '', to: '' }; go('reports'); });
      await page.waitForSelector('#report-body tbody tr');
      assert.deepEqual((await page.evaluate(cells, '#report-body')).map((r) => r[2]), ['عميل نقدي']);
      await page.setViewportSize(PHONE);
      await go(page, 'audit');
      await shot(page, 'audit-labels-phone');
      await go(page, 'stockmoves');
      await shot(page, 'stockmoves-labels-phone');
      await page.setViewportSize(WIDE);
      assert.deepEqual(app.errors, []);
    } finally { await app.close(); }
  });
});
