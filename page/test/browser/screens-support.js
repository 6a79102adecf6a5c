// Shared pieces of the screen suites: a small shop dataset, opening the page on it at a route,
// reading toasts, and screenshots at the two window sizes.
'use strict';
const { startServer, openLocal, setupDoneDB, shotPath } = require('./shell-support.js');

const WIDE = { width: 1400, height: 880 };
const PHONE = { width: 390, height: 844 };
const EVIL = '<img src=x onerror="window.__xss=1">';

const at = '2026-01-01T08:00:00.000Z';
const rec = (o) => ({ rev: 1, createdAt: at, updatedAt: at, ...o });

// A small shop: two warehouses, products, parties and nothing booked yet; `extra` replaces or
// adds collections.
function shopDB(extra = {}) {
  const base = {
    warehouses: [
      rec({ id: 'w_1', code: 'W-0001', name: 'المخزن الرئيسي', location: 'القاهرة', keeper: 'سعيد' }),
      rec({ id: 'w_2', code: 'W-0002', name: 'مخزن الفرع', location: '', keeper: '' }),
    ],
    products: [
      rec({ id: 'p_1', code: 'IT-0001', name: 'شاي العروسة', barcode: '6221000000011', category: 'مشروبات', unit: 'قطعة', purchasePrice: 20, salePrice: 30, minQty: 5 }),
      rec({ id: 'p_2', code: 'IT-0002', name: 'سكر الأسرة', barcode: '6221000000028', category: 'بقالة', unit: 'كجم', purchasePrice: 15, salePrice: 20, minQty: 0 }),
      rec({ id: 'p_3', code: 'IT-0003', name: 'أرز الضحى', barcode: null, category: '', unit: 'كجم', purchasePrice: 25, salePrice: 32, minQty: 0 }),
    ],
    customers: [
      rec({ id: 'c_1', code: 'C-0001', name: 'محمود حسن', phone: '01001234567', address: 'شارع النيل', openingBalance: 0 }),
      rec({ id: 'c_2', code: 'C-0002', name: 'سارة علي', phone: null, address: 'المعادي', openingBalance: 50 }),
    ],
    suppliers: [
      rec({ id: 's_1', code: 'S-0001', name: 'شركة الشاي المتحدة', phone: '0223456789', address: '', openingBalance: 0 }),
    ],
  };
  return setupDoneDB({ ...base, ...extra });
}

// Opens the page on a dataset at a route and waits for the screen.
async function openShop(server, { db = shopDB(), route = 'home', viewport = WIDE, init } = {}) {
  const opts = { localStorage: { 'zelta.db.v1': db }, hash: '#/' + route, viewport };
  if (init) opts.init = init;
  const app = await openLocal(server, opts);
  await app.page.waitForFunction((r) => S.route === r && document.getElementById('view'), route);
  await settle(app.page);
  return app;
}

async function go(page, route) {
  await page.evaluate((r) => go(r), route);
  await page.waitForFunction((r) => S.route === r && document.body.getAttribute('data-route') === r, route);
  await settle(page);
}

// The lists drawn hold their whole first batch (its rows after the first ones follow a frame later).
async function settle(page) {
  await page.waitForFunction(() => LIST_FILLS.pending === 0);
}

// The texts of the toasts shown so far, newest last.
async function toasts(page) {
  return page.evaluate(() => [...document.querySelectorAll('#toasts .toast')].map((t) => t.textContent));
}

async function lastToast(page) {
  await page.waitForSelector('#toasts .toast');
  const all = await toasts(page);
  return all[all.length - 1];
}

async function shot(page, name) {
  await page.waitForTimeout(350);
  await page.screenshot({ path: shotPath(name) });
}

module.exports = { startServer, openShop, go, settle, toasts, lastToast, shot, shopDB, rec, at, WIDE, PHONE, EVIL };
