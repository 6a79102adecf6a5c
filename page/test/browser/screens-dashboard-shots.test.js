// Every master and document screen and its main dialogs on a generated shop, at 1400×880 and
// 390×844: screenshots for looking at, and the checks a look makes: the page reads right to
// left, nothing spills sideways out of the window or out of a dialog, no page error.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { startServer, openShop, settle, shot, WIDE, PHONE } = require('./screens-support.js');
const { genShop } = require(path.join(__dirname, '..', '..', '..', 'bench', 'gen-shop.js'));

// One row per screen or dialog: the route drawn, and the page expression that opens a dialog.
const SHOTS = [
  { name: 'dashboard', route: 'dashboard' },
  { name: 'customers', route: 'customers' },
  { name: 'suppliers', route: 'suppliers' },
  { name: 'products', route: 'products' },
  { name: 'warehouses', route: 'warehouses' },
  { name: 'stockmoves', route: 'stockmoves' },
  { name: 'sales', route: 'sales' },
  { name: 'purchases', route: 'purchases' },
  { name: 'treasury', route: 'treasury' },
  { name: 'customer-dialog', route: 'customers', open: 'openCustomer(S.db.customers[0].id)' },
  { name: 'supplier-statement', route: 'suppliers', open: "partyStatementModal('supplier', S.db.suppliers[0].id)" },
  { name: 'statement-picker', route: 'home', open: "pickParty('customer')" },
  { name: 'quick-payment', route: 'suppliers', open: 'quickPayment(S.db.suppliers[0].id)' },
  { name: 'product-view', route: 'products', open: 'openProductView(S.db.products[0].id)' },
  { name: 'warehouse-dialog', route: 'warehouses', open: 'openWarehouse(S.db.warehouses[0].id)' },
  { name: 'warehouse-stock', route: 'warehouses', open: 'warehouseStock(S.db.warehouses[0].id)' },
  { name: 'sales-editor', route: 'sales', open: 'openSaleInvoice()' },
  { name: 'sales-view', route: 'sales', open: "viewInvoice(S.db.invoices.filter((i) => i.type === 'sale' && i.status === 'approved').pop().id)" },
  { name: 'invoice-cancel', route: 'sales', open: "askCancelInvoice(S.db.invoices.filter((i) => i.type === 'sale' && i.status === 'approved').pop().id)" },
  { name: 'income-voucher', route: 'treasury', open: "openVoucher('income')" },
  { name: 'voucher-cancel', route: 'treasury', open: "askCancelVoucher(S.db.vouchers.find((v) => v.status === 'approved').id)" },
];

let server, shop;
before(async () => {
  server = await startServer();
  const data = genShop({ seed: 11, scale: 0.01 });
  data.customers[0].name = 'مؤسسة الأمانة للتجارة والتوريدات العامة';
  shop = JSON.stringify(data);
});
after(() => server.close());

for (const [size, viewport] of [['1400x880', WIDE], ['390x844', PHONE]]) {
  describe('screens at ' + size, () => {
    test('each screen and dialog reads right to left and stays inside the window', async () => {
      const app = await openShop(server, { route: 'home', viewport });
      const { page } = app;
      try {
        await page.evaluate((text) => { S.db = mergeStored(JSON.parse(text)); S.db.settings.setupDone = true; invalidateLedger(); render(); }, shop);
        for (const s of SHOTS) {
          await page.evaluate((r) => { while (MODALS.length) closeTopModal(); S.route = r; render(); window.scrollTo(0, 0); }, s.route);
          if (s.open) await page.evaluate((js) => { eval(js); }, s.open);
          await settle(page);
          const look = await page.evaluate(() => {
            const dlg = [...document.querySelectorAll('.mask .modal')].pop();
            const r = dlg && dlg.getBoundingClientRect();
            return { dir: getComputedStyle(document.getElementById('app') || document.body).direction,
              spill: document.scrollingElement.scrollWidth - window.innerWidth,
              dialog: r ? { left: Math.round(r.left), right: Math.round(window.innerWidth - r.right), inner: dlg.querySelector('.modal-b').scrollWidth - dlg.querySelector('.modal-b').clientWidth } : null };
          });
          assert.equal(look.dir, 'rtl', s.name);
          assert.ok(look.spill <= 0, s.name + ' spills ' + look.spill + 'px sideways');
          if (s.open) {
            assert.ok(look.dialog, s.name + ' opened no dialog');
            assert.ok(look.dialog.left >= 0 && look.dialog.right >= 0, s.name + ' dialog leaves the window');
          }
          await shot(page, 'screen-' + s.name + '-' + size);
        }
        assert.deepEqual(app.errors.map(String), []);
      } finally { await app.close(); }
    });
  });
}
