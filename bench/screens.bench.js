#!/usr/bin/env node
// The screens in headless Chromium on the generated five-year shop (bench/gen-shop.js): the
// first drawing of every screen, a key typed in every search box and the opening of every main
// dialog, each timed to the next frame (layout and paint included), in milliseconds and as a
// ratio to one plain pass over as many moves held in typed arrays. Home and the dashboard are
// also timed right after the dataset was loaded, before the ledger's warm-up.
//
//   node bench/screens.bench.js [--scale F] [--seed N] [--phone] [--only TEXT]
//
// --only keeps the cases whose name holds TEXT.
// One row of CASES per screen, search box or dialog; a new screen adds its rows here.
//   screen: { kind: 'screen', name, route }
//   search: { kind: 'search', name, route, box (selector of the search input), text (typed) }
//   dialog: { kind: 'dialog', name, route, open (page expression that opens it) }
'use strict';
const fs = require('fs');
const { serve, openApp, tempProfile } = require('../page/test/lib/browser');
const { genShop } = require('./gen-shop');

const CASES = [
  { kind: 'screen', name: 'home', route: 'home' },
  { kind: 'screen', name: 'dashboard', route: 'dashboard' },
  { kind: 'screen', name: 'customers', route: 'customers' },
  { kind: 'screen', name: 'suppliers', route: 'suppliers' },
  { kind: 'screen', name: 'products', route: 'products' },
  { kind: 'screen', name: 'warehouses', route: 'warehouses' },
  { kind: 'screen', name: 'stock moves', route: 'stockmoves' },
  { kind: 'screen', name: 'sales invoices', route: 'sales' },
  { kind: 'screen', name: 'purchase invoices', route: 'purchases' },
  { kind: 'screen', name: 'treasury', route: 'treasury' },
  { kind: 'search', name: 'customers search', route: 'customers', box: '#q-customers', text: 'عميل 1' },
  { kind: 'search', name: 'suppliers search', route: 'suppliers', box: '#q-suppliers', text: 'مورد' },
  { kind: 'search', name: 'products search', route: 'products', box: '#q-products', text: 'صنف 2' },
  { kind: 'search', name: 'sales search', route: 'sales', box: '#q-sales', text: 'S-2024' },
  { kind: 'search', name: 'purchases search', route: 'purchases', box: '#q-purchases', text: 'مورد 1' },
  { kind: 'search', name: 'statement picker search', route: 'home', before: "pickParty('customer')", box: '#pick-q', text: 'عميل 12' },
  { kind: 'search', name: 'invoice line product search', route: 'sales', before: 'openSaleInvoice()', box: '.pp-inp', text: 'صنف 14' },
  { kind: 'dialog', name: 'sales invoice editor', route: 'sales', open: 'openSaleInvoice()' },
  { kind: 'dialog', name: 'purchase invoice editor', route: 'purchases', open: 'openPurchaseInvoice()' },
  { kind: 'dialog', name: 'invoice view', route: 'sales', open: "viewInvoice(S.db.invoices.filter((i) => i.type === 'sale').pop().id)" },
  { kind: 'dialog', name: 'invoice cancel', route: 'sales', open: "askCancelInvoice(S.db.invoices.filter((i) => i.type === 'sale').pop().id)" },
  { kind: 'dialog', name: 'customer dialog', route: 'customers', open: 'openCustomer(S.db.customers[0].id)' },
  { kind: 'dialog', name: 'busiest customer statement', route: 'customers', open: "partyStatementModal('customer', window.__busiest)" },
  { kind: 'dialog', name: 'statement picker', route: 'home', open: "pickParty('customer')" },
  { kind: 'dialog', name: 'quick receipt', route: 'customers', open: 'quickReceipt(window.__busiest)' },
  { kind: 'dialog', name: 'product dialog', route: 'products', open: 'openProduct(S.db.products[0].id)' },
  { kind: 'dialog', name: 'product card (busiest product)', route: 'products', open: 'productCard(window.__busiestProduct)' },
  { kind: 'dialog', name: 'warehouse stock', route: 'warehouses', open: 'warehouseStock(S.db.warehouses[0].id)' },
  { kind: 'dialog', name: 'transfer', route: 'warehouses', open: 'openTransfer()' },
  { kind: 'dialog', name: 'stock count', route: 'warehouses', open: 'openStockCount()' },
  { kind: 'dialog', name: 'count sheet', route: 'warehouses', open: 'openCountSheet()' },
  { kind: 'search', name: 'count sheet picker', route: 'warehouses', before: 'openCountSheet()', box: '#cs-pick', text: 'IT-٠٢٣' },
  { kind: 'dialog', name: 'transfer of many lines', route: 'warehouses', open: 'openTransferSheet()' },
  { kind: 'search', name: 'transfer picker', route: 'warehouses', before: 'openTransferSheet()', box: '#ts-pick', text: 'صنف 14' },
  { kind: 'dialog', name: 'receipt voucher', route: 'treasury', open: "openVoucher('receipt')" },
  { kind: 'search', name: 'receipt voucher customer search', route: 'treasury', before: "openVoucher('receipt')", box: '.voucher-dlg .inp[id^="pick-"], .voucher-dlg #f-partyId', text: 'عميل 14' },
  { kind: 'dialog', name: 'till payment (customer choice)', route: 'pos', open: 'posEmpty(); posAdd(S.db.products[0].id, 1); posPay()' },
  { kind: 'dialog', name: 'till payment kind changed (dialog redrawn)', route: 'pos', open: "posEmpty(); posAdd(S.db.products[0].id, 1); posPay(); posSetPay('credit')" },
  { kind: 'search', name: 'till customer search', route: 'pos', before: 'posEmpty(); posAdd(S.db.products[0].id, 1); posPay()', box: '#pos-party', text: 'عميل 14' },
  { kind: 'dialog', name: 'voucher cancel', route: 'treasury', open: "askCancelVoucher(S.db.vouchers.find((v) => v.status === 'approved').id)" },
  { kind: 'dialog', name: 'sale saved (list redrawn, view opened)', route: 'sales',
    open: "openSaleInvoice(); saveInvoiceEditor(document.querySelector('.modal.inv .modal-f .btn.p'))" },
  { kind: 'screen', name: 'expenses', route: 'expenses' },
  { kind: 'screen', name: 'returns', route: 'returns' },
  { kind: 'screen', name: 'reports', route: 'reports' },
  { kind: 'screen', name: 'device users', route: 'users' },
  { kind: 'screen', name: 'audit', route: 'audit' },
  { kind: 'screen', name: 'settings', route: 'settings' },
  { kind: 'dialog', name: 'report: sales, all dates', route: 'reports', open: "(S.ui.report = { type: 'sales', from: '', to: '' }, render())" },
  { kind: 'dialog', name: 'report: treasury, all dates', route: 'reports', open: "(S.ui.report = { type: 'treasury', from: '', to: '' }, render())" },
  { kind: 'dialog', name: 'report: profit, one year', route: 'reports', open: "(S.ui.report = { type: 'profit', from: '2024-01-01', to: '2024-12-31' }, render())" },
  { kind: 'dialog', name: 'report: stock', route: 'reports', open: "(S.ui.report = { type: 'stock', from: '', to: '' }, render())" },
  { kind: 'dialog', name: 'report: customers', route: 'reports', open: "(S.ui.report = { type: 'customers', from: '', to: '' }, render())" },
  { kind: 'dialog', name: 'report export: sales of a year', route: 'reports', open: "(S.ui.report = { type: 'sales', from: '2024-01-01', to: '2024-12-31' }, exportReport())" },
  { kind: 'dialog', name: 'expense form', route: 'expenses', open: 'openExpense()' },
  { kind: 'dialog', name: 'return picker', route: 'returns', open: "openReturnPicker('sale')" },
  { kind: 'search', name: 'return picker search', route: 'returns', before: "openReturnPicker('sale')", box: '#ret-pick-q', text: 'S-2023' },
  { kind: 'dialog', name: 'return form', route: 'returns', open: "openReturn(S.db.invoices.filter((i) => i.type === 'sale' && i.status === 'approved').pop().id)" },
  { kind: 'dialog', name: 'printed statement (busiest customer)', route: 'customers', open: "printStatement('customer', window.__busiest)" },
];

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };

// Runs in the page: loads the dataset, times home and the dashboard before the warm-up, runs the
// warm-up, then every case (median of a few runs; a screen's first visit separately).
async function measure(cases) {
  const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const timed = async (fn) => { const t = performance.now(); fn(); await frame(); return performance.now() - t; };
  const closeAll = () => { while (MODALS.length) closeTopModal(); };
  const data = await (await fetch('/shop.json')).json();
  S.db = mergeStored(data);
  S.dirty = new Set();
  noteAllChanged();
  invalidateLedger();
  await flushLocal();
  const out = { sizes: { moves: S.db.stockmoves.length, invoices: S.db.invoices.length, vouchers: S.db.vouchers.length,
    products: S.db.products.length, customers: S.db.customers.length } };
  // Right after the load, as boot draws its first screen: home, then (after a fresh load) the dashboard.
  S.route = 'home';
  out.homeCold = await timed(() => render());
  const warm = warmLedger();
  await warm;
  S.db = mergeStored(await (await fetch('/shop.json')).json());
  noteAllChanged();
  invalidateLedger();
  await flushLocal();
  S.route = 'dashboard';
  out.dashboardCold = await timed(() => render());
  await warmLedger();
  await flushLocal();
  const t0 = performance.now();
  await new Promise((r) => whenKeyFigures(r));
  out.figuresAfterWarmUp = performance.now() - t0;

  const nm = S.db.stockmoves.length;
  const products = S.db.products;
  const q = new Float64Array(nm), c = new Float64Array(nm), pi = new Int32Array(nm);
  const pIndex = new Map(products.map((p, i) => [p.id, i]));
  S.db.stockmoves.forEach((m, i) => { q[i] = m.qty; c[i] = m.unitCost; pi[i] = pIndex.get(m.productId) || 0; });
  const base = [];
  for (let k = 0; k < 15; k++) {
    const t = performance.now();
    const qty = new Float64Array(products.length), val = new Float64Array(products.length);
    for (let i = 0; i < nm; i++) { const p = pi[i]; qty[p] += q[i]; val[p] += q[i] * c[i]; }
    out.baseCheck = qty[0] + val[0];
    base.push(performance.now() - t);
  }
  out.baseline = med(base);

  const count = (key) => { const n = new Map(); for (const r of key.list) if (key.keep(r)) n.set(key.id(r), (n.get(key.id(r)) || 0) + 1); return Array.from(n).sort((a, b) => b[1] - a[1])[0][0]; };
  window.__busiest = count({ list: S.db.invoices, keep: (i) => i.type === 'sale' && i.partyId, id: (i) => i.partyId });
  window.__busiestProduct = count({ list: S.db.stockmoves, keep: () => true, id: (m) => m.productId });
  S.db.settings.negativeStockAllowed = true; // the saved sales take the first product wherever it is

  const rows = [];
  for (const cs of cases) {
    closeAll();
    if (S.route !== cs.route) { S.route = cs.route; render(); await frame(); }
    const runs = [];
    let first = null;
    for (let k = 0; k < 7; k++) {
      if (cs.kind === 'screen') {
        const ms = await timed(() => { S.route = cs.route; render(); });
        if (first === null) first = ms; else runs.push(ms);
      } else if (cs.kind === 'search') {
        if (cs.before) { closeAll(); window.__caseCode[cs.name].before(); await new Promise((r) => setTimeout(r, 40)); }
        const box = document.querySelector(cs.box);
        box.focus();
        box.value = '';
        box.dispatchEvent(new Event('input', { bubbles: true }));
        await frame();
        let total = 0;
        for (const ch of cs.text) {
          const el = document.querySelector(cs.box);
          total = Math.max(total, await timed(() => { el.value += ch; el.dispatchEvent(new Event('input', { bubbles: true })); }));
        }
        runs.push(total);
      } else {
        closeAll();
        await frame();
        runs.push(await timed(() => window.__caseCode[cs.name].open()));
      }
    }
    rows.push({ name: cs.name, kind: cs.kind, first, ms: med(runs), max: Math.max(...runs) });
  }
  closeAll();
  out.rows = rows;
  return out;
}

async function main() {
  const scale = arg('--scale', 1);
  const phone = process.argv.includes('--phone');
  const t0 = Date.now();
  const shop = JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale }));
  const genMs = Date.now() - t0;
  const server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(shop); } });
  const userDataDir = tempProfile('zelta-screens-bench');
  const init = () => { sessionStorage.setItem('zelta.skipauth', '1'); };
  const app = await openApp(server, { userDataDir, init, viewport: phone ? { width: 390, height: 844 } : { width: 1400, height: 880 } });
  try {
    await app.page.waitForSelector('#view');
    // The cases' expressions become functions of the page through the debugger, which its
    // Content-Security-Policy (no eval inside the page) leaves alone.
    await app.page.evaluate('window.__caseCode = {' + CASES.map((c) => JSON.stringify(c.name) + ': { before: () => { ' + (c.before || '') +
      '\n}, open: () => { ' + (c.open || '') + '\n} }').join(',') + '}');
    const only = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : '';
    const r = await app.page.evaluate(measure, CASES.filter((c) => c.name.includes(only)));
    const f = (ms) => ms.toFixed(2).padStart(8) + ' ms' + ('(' + (ms / r.baseline).toFixed(1) + '×)').padStart(10);
    const s = r.sizes;
    console.log(`dataset (scale ${scale}, generated in ${genMs} ms): ${s.moves} stock moves, ${s.invoices} invoices, ${s.vouchers} vouchers, ` +
      `${s.products} products, ${s.customers} customers; window ${phone ? '390×844' : '1400×880'}`);
    console.log(`baseline: one pass over ${s.moves} moves in typed arrays: ${r.baseline.toFixed(2)} ms (= 1×)`);
    console.log(`home, right after the load (before the warm-up):      ${f(r.homeCold)}`);
    console.log(`dashboard, right after the load (before the warm-up): ${f(r.dashboardCold)}`);
    console.log(`  its figures filled in after the warm-up within:     ${r.figuresAfterWarmUp.toFixed(2).padStart(8)} ms`);
    const budget = { screen: 100, search: 50, dialog: 100 };
    const what = { screen: 'first draw', search: 'slowest key', dialog: 'open' };
    for (const row of r.rows) {
      const over = row.ms > budget[row.kind] ? '  OVER ' + budget[row.kind] + ' ms' : '';
      const first = row.first !== null ? `  (first visit ${row.first.toFixed(2)} ms)` : '';
      console.log(`${(row.kind + ' · ' + row.name).padEnd(44)} ${what[row.kind].padEnd(11)} ${f(row.ms)}  max ${row.max.toFixed(2)} ms${first}${over}`);
    }
    if (app.errors.length) console.log('page errors:', app.errors.map((e) => e.message).join('; '));
  } finally {
    await app.close();
    await server.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
