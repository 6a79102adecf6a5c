// Shared pieces of the screen suites: a small shop dataset, opening the page on it at a route,
// reading toasts, typing at full speed, and screenshots at the two window sizes.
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

// Keys as a keyboard sends them (each key down with its character, then up; '\n' is Enter;
// Arabic-Indic digits on the digit keys), the whole text handed to the browser's input queue at
// once: the page takes them one by one in order, each key's handlers done before the next key
// arrives, but the suite waits once for the text instead of twice for every key.
const KEY_SESSIONS = new WeakMap();

function keyOf(ch) {
  if (ch === '\n') return { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' };
  const indic = ch.charCodeAt(0) - 0x0660;
  const digit = /[0-9]/.test(ch) ? Number(ch) : indic >= 0 && indic <= 9 ? indic : -1;
  if (digit >= 0) return { key: ch, code: 'Digit' + digit, windowsVirtualKeyCode: 48 + digit, text: ch };
  if (/[a-z]/i.test(ch)) {
    const up = ch.toUpperCase();
    return { key: ch, code: 'Key' + up, windowsVirtualKeyCode: up.charCodeAt(0), text: ch, modifiers: ch === up ? 8 : 0 };
  }
  const marks = { '-': ['Minus', 189], '.': ['Period', 190], ' ': ['Space', 32] };
  if (marks[ch]) return { key: ch, code: marks[ch][0], windowsVirtualKeyCode: marks[ch][1], text: ch };
  return { key: ch, text: ch };
}

// With `gapMs`, each key carries its own time, that many milliseconds after the one before
// (as a scanner's burst), however late a busy machine hands the keys over.
async function typeKeys(page, text, gapMs) {
  if (!KEY_SESSIONS.has(page)) KEY_SESSIONS.set(page, page.context().newCDPSession(page));
  const cdp = await KEY_SESSIONS.get(page);
  const start = Date.now() / 1000;
  const at = (i) => (gapMs === undefined ? {} : { timestamp: start + (i * gapMs) / 1000 });
  await Promise.all(Array.from(text).flatMap((ch, i) => {
    const { text: typed, ...k } = keyOf(ch);
    return [cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: typed, ...k, ...at(i) }),
      cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...k, ...at(i) })];
  }));
}

async function shot(page, name) {
  await page.waitForTimeout(350);
  await page.screenshot({ path: shotPath(name) });
}

module.exports = { startServer, openShop, go, settle, toasts, lastToast, shot, typeKeys, shopDB, rec, at, WIDE, PHONE, EVIL };
