#!/usr/bin/env node
// Ledger figures in headless Chromium on the generated five-year shop (bench/gen-shop.js): a
// three-line sale, the ledger of every product, the stock value, every party's balance, the
// key figures and the busiest customer's statement, next to one plain pass over as many moves
// held in typed arrays. Each figure is printed in milliseconds and as a ratio to that pass.
//
//   node bench/ledger.bench.js [--scale F] [--seed N]
'use strict';
const fs = require('fs');
const { serve, openApp, tempProfile } = require('../page/test/lib/browser');
const { genShop } = require('./gen-shop');

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };

// Runs in the page: loads the dataset, then times each reader cold (right after the whole memo
// was emptied), after one sale (what a screen pays once the dataset changed) and warm.
async function measure() {
  const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
  const data = await (await fetch('/shop.json')).json();
  S.db = mergeStored(data);
  S.dirty = new Set();
  noteAllChanged();
  invalidateLedger();
  await flushLocal();
  // The very first read after the load: nothing of the dataset has been read into the ledger's
  // columns yet (what boot pays once).
  const firstRead = time(() => kpis());
  // The same after the idle-time warm-up boot starts once the first screen is drawn: the dataset
  // loaded again (fresh records), the warm-up run to its end, then the first read.
  S.db = mergeStored(await (await fetch('/shop.json')).json());
  noteAllChanged();
  invalidateLedger();
  await flushLocal();
  const warmStart = performance.now();
  await warmLedger();
  const warmUp = performance.now() - warmStart;
  const afterWarmUp = time(() => kpis());
  const customers = active('customers'), suppliers = active('suppliers'), products = active('products');
  const wh = S.db.warehouses[0].id;
  const out = { sizes: { moves: S.db.stockmoves.length, invoices: S.db.invoices.length, vouchers: S.db.vouchers.length,
    returns: S.db.returns.length, products: products.length, customers: customers.length, suppliers: suppliers.length } };

  // One plain pass over as many moves in typed arrays: quantity and value per product.
  const nm = S.db.stockmoves.length;
  const q = new Float64Array(nm), c = new Float64Array(nm), pi = new Int32Array(nm);
  const pIndex = new Map(products.map((p, i) => [p.id, i]));
  S.db.stockmoves.forEach((m, i) => { q[i] = m.qty; c[i] = m.unitCost; pi[i] = pIndex.get(m.productId) || 0; });
  const base = [];
  for (let k = 0; k < 15; k++) {
    base.push(time(() => {
      const qty = new Float64Array(products.length), val = new Float64Array(products.length);
      for (let i = 0; i < nm; i++) { const p = pi[i]; qty[p] += q[i]; val[p] += q[i] * c[i]; }
      out.baseCheck = qty[0] + val[0];
    }));
  }
  out.baseline = med(base);

  const allBalances = () => { for (const x of customers) customerBalance(x.id); for (const x of suppliers) supplierBalance(x.id); };
  const busiest = (() => {
    const n = new Map();
    for (const inv of S.db.invoices) if (inv.partyId && inv.type === 'sale') n.set(inv.partyId, (n.get(inv.partyId) || 0) + 1);
    return Array.from(n).sort((a, b) => b[1] - a[1])[0];
  })();
  out.busiest = { id: busiest[0], invoices: busiest[1] };
  // The products a sale takes: three well-stocked ones.
  const stocked = products.filter((p) => stockOf(p.id, wh) > 1000).slice(0, 3);
  const picks = (stocked.length === 3 ? stocked : products.slice(0, 3)).map((p) => p.id);
  S.db.settings.negativeStockAllowed = true;
  let sales = 0;
  const sale = () => createInvoice({ type: 'sale', partyId: customers[sales++ % customers.length].id, warehouseId: wh,
    lines: picks.map((productId, i) => ({ productId, qty: 1 + i, price: 10 })), paid: 0, paymentType: 'credit' });

  const readers = {
    productLedgers: () => { for (const p of products) productLedger(p.id); },
    stockValue: () => stockValue(),
    balances: allBalances,
    kpis: () => kpis(),
    statement: () => partyStatement('customer', busiest[0]),
  };
  const figures = {};
  for (const [name, fn] of Object.entries(readers)) {
    const cold = [], afterSale = [], warm = [];
    for (let k = 0; k < 5; k++) {
      invalidateLedger();
      cold.push(time(fn));
      warm.push(time(fn));
      // Warm every figure, then one sale drops what it changed.
      for (const f of Object.values(readers)) f();
      sale();
      afterSale.push(time(fn));
    }
    figures[name] = { cold: med(cold), afterSale: med(afterSale), warm: med(warm) };
  }
  out.figures = figures;
  out.firstRead = firstRead;
  out.warmUp = warmUp;
  out.afterWarmUp = afterWarmUp;

  // Sales: each one after the screens' figures are warm, and each one right after the memo was
  // emptied (the first sale after a pull). The store's own write is in both.
  const warmSales = [], coldSales = [];
  for (let k = 0; k < 25; k++) {
    await new Promise((r) => setTimeout(r, 300));
    for (const f of Object.values(readers)) f();
    warmSales.push(time(sale));
  }
  for (let k = 0; k < 10; k++) {
    await new Promise((r) => setTimeout(r, 300));
    invalidateLedger();
    coldSales.push(time(sale));
  }
  // The numbering scan alone, for comparison (it reads every invoice).
  const numbering = [];
  for (let k = 0; k < 15; k++) numbering.push(time(() => highestSeq('invoices', 'number', 'S-' + new Date().getFullYear() + '-')));
  // The ledger's own part of a sale: the same sale with the numbering scan and the store's
  // write left out (the counter alone still gives unique numbers).
  const realScan = highestSeq, realSave = saveLocal;
  const own = [];
  try {
    highestSeq = () => 0; saveLocal = () => {};
    for (let k = 0; k < 25; k++) { for (const f of Object.values(readers)) f(); own.push(time(sale)); }
  } finally { highestSeq = realScan; saveLocal = realSave; }
  out.sale = { warm: med(warmSales), warmMax: Math.max(...warmSales), cold: med(coldSales), numberingScan: med(numbering), own: med(own) };
  await flushLocal();
  return out;
}

async function main() {
  const scale = arg('--scale', 1);
  const t0 = Date.now();
  const shop = JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale }));
  const genMs = Date.now() - t0;
  const server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(shop); } });
  const userDataDir = tempProfile('zelta-ledger-bench');
  const init = () => addEventListener('load', () => { if (typeof boot !== 'function' && !S.storeReady) loadDB(); });
  const app = await openApp(server, { userDataDir, init });
  try {
    const r = await app.page.evaluate(measure);
    const f = (ms) => ms.toFixed(2).padStart(8) + ' ms' + ('(' + (ms / r.baseline).toFixed(1) + '×)').padStart(10);
    const s = r.sizes;
    console.log(`dataset (scale ${scale}, generated in ${genMs} ms): ${s.moves} stock moves, ${s.invoices} invoices, ${s.vouchers} vouchers, ` +
      `${s.returns} returns, ${s.products} products, ${s.customers} customers, ${s.suppliers} suppliers`);
    console.log(`baseline: one pass over ${s.moves} moves in typed arrays: ${r.baseline.toFixed(2)} ms (= 1×)`);
    console.log(`createInvoice, 3-line sale, figures warm:      ${f(r.sale.warm)}   (max ${r.sale.warmMax.toFixed(2)} ms)`);
    console.log(`createInvoice, 3-line sale, memo emptied:      ${f(r.sale.cold)}`);
    console.log(`  of which the invoice-number scan:            ${f(r.sale.numberingScan)}`);
    console.log(`  the ledger's own part (no scan, no write):   ${f(r.sale.own)}`);
    const labels = { productLedgers: 'ledger of every product', stockValue: 'stockValue', balances: 'every customer and supplier balance',
      kpis: 'key figures (kpis)', statement: `statement of the busiest customer (${r.busiest.invoices} invoices)` };
    for (const [k, v] of Object.entries(r.figures)) {
      console.log(`${labels[k]}:`);
      console.log(`  cold (memo emptied):  ${f(v.cold)}`);
      console.log(`  after one sale:       ${f(v.afterSale)}`);
      console.log(`  warm:                 ${f(v.warm)}`);
    }
    console.log(`key figures, first read after the dataset was loaded: ${f(r.firstRead)}`);
    console.log(`idle-time warm-up after the load (in slices, wall time): ${r.warmUp.toFixed(2).padStart(8)} ms`);
    console.log(`key figures, first read after the warm-up:            ${f(r.afterWarmUp)}`);
    if (app.errors.length) console.log('page errors:', app.errors.map((e) => e.message).join('; '));
  } finally {
    await app.close();
    await server.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
