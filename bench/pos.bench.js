#!/usr/bin/env node
// The cashier in headless Chromium on the generated five-year shop (bench/gen-shop.js): a
// confirmation to its receipt on screen, stored durably, for baskets of 1, 5 and 10 lines; one
// key in the code field (the match list redrawn) for a typed name and a scanned barcode; the
// cashier screen drawn whole; today's own sales. Each figure in milliseconds and as a ratio to
// one plain pass over as many moves held in typed arrays.
//
//   node bench/pos.bench.js [--scale F] [--seed N]
'use strict';
const fs = require('fs');
const { serve, openApp, tempProfile } = require('../page/test/lib/browser');
const { genShop } = require('./gen-shop');

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };

async function measure() {
  const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const data = await (await fetch('/shop.json')).json();
  S.db = mergeStored(data);
  S.db.settings.setupDone = true;
  S.dirty = new Set();
  noteAllChanged();
  invalidateLedger();
  await flushLocal();
  await warmLedger();
  go('pos');
  await frame();
  const products = active('products');
  const out = { sizes: { moves: S.db.stockmoves.length, invoices: S.db.invoices.length, products: products.length } };

  const nm = S.db.stockmoves.length;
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

  // Confirm to receipt: the basket filled through the screen's own functions, the payment dialog
  // open, then posConfirm until the receipt is in the page (and until the next frame is drawn).
  // The ten best-stocked products (negative stock allowed, so that no run is refused).
  const wh = posWhId();
  const stocked = products.map((p) => [p, stockOf(p.id, wh)]).sort((a, b) => b[1] - a[1]).slice(0, 10).map((x) => x[0]);
  S.db.settings.negativeStockAllowed = true;
  out.confirm = {};
  for (const n of [1, 5, 10]) {
    const inDom = [], drawn = [];
    for (let k = 0; k < 21; k++) {
      posEmpty();
      for (const p of stocked.slice(0, n)) posAdd(p.id, 1 + (k % 3));
      posPay();
      await pause(60);
      const t = performance.now();
      await posConfirm();
      const shown = performance.now();
      if (!document.querySelector('.pos-receipt-modal')) throw new Error('no receipt');
      await frame();
      inDom.push(shown - t);
      drawn.push(performance.now() - t);
      closeTopModal();
      await pause(60);
    }
    out.confirm[n] = { inDom: med(inDom), drawn: med(drawn), max: Math.max(...inDom) };
  }

  // One key in the code field: the input event and the match list laid out.
  const code = document.getElementById('pos-code');
  const typeKeys = (text) => {
    const times = [];
    code.value = '';
    posSearch('');
    for (const ch of text) {
      code.value += ch;
      const t = performance.now();
      code.dispatchEvent(new Event('input', { bubbles: true }));
      void document.getElementById('pos-hits').offsetHeight;
      times.push(performance.now() - t);
    }
    return times;
  };
  const last = products[products.length - 1];
  const keys = { name: [], barcode: [], none: [] };
  for (let k = 0; k < 5; k++) {
    keys.name.push(...typeKeys(last.name));
    keys.barcode.push(...typeKeys(last.barcode));
    keys.none.push(...typeKeys('لا يطابق شيئاً'));
  }
  out.keys = Object.fromEntries(Object.entries(keys).map(([k, v]) => [k, { med: med(v), max: Math.max(...v), n: v.length }]));

  // The scanner's Enter: the product added and the page redrawn.
  const scans = [];
  for (let k = 0; k < 15; k++) {
    document.getElementById('pos-code').value = stocked[k % stocked.length].barcode;
    const t = performance.now();
    posScan();
    void document.getElementById('pos-cart').offsetHeight;
    scans.push(performance.now() - t);
  }
  out.scan = med(scans);
  if (posState().lines.length !== Math.min(15, stocked.length)) throw new Error('the scans did not add their products');

  const draws = [];
  for (let k = 0; k < 15; k++) { const t = performance.now(); render(); void document.body.offsetHeight; draws.push(performance.now() - t); }
  out.draw = med(draws);

  // Today's own sales: the first look (the whole list scanned), then warm.
  const cold = [], warm = [];
  for (let k = 0; k < 9; k++) {
    MY_TODAY.list = null;
    let t = performance.now(); myTodaySales(); cold.push(performance.now() - t);
    t = performance.now(); myTodaySales(); warm.push(performance.now() - t);
  }
  out.today = { cold: med(cold), warm: med(warm), count: myTodaySales().length };
  posEmpty();
  await flushLocal();
  return out;
}

async function main() {
  const scale = arg('--scale', 1);
  const shop = JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale }));
  const server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(shop); } });
  const userDataDir = tempProfile('zelta-pos-bench');
  const init = () => { sessionStorage.setItem('zelta.skipauth', '1'); };
  const app = await openApp(server, { userDataDir, init });
  try {
    await app.page.waitForSelector('#view');
    const r = await app.page.evaluate(measure);
    const f = (ms) => ms.toFixed(2).padStart(8) + ' ms' + ('(' + (ms / r.baseline).toFixed(1) + '×)').padStart(10);
    const s = r.sizes;
    console.log(`dataset (scale ${scale}): ${s.moves} stock moves, ${s.invoices} invoices, ${s.products} products`);
    console.log(`baseline: one pass over ${s.moves} moves in typed arrays: ${r.baseline.toFixed(2)} ms (= 1×)`);
    for (const [n, v] of Object.entries(r.confirm)) {
      console.log(`confirm to receipt, ${String(n).padStart(2)} line(s), stored durably: ${f(v.inDom)}   drawn: ${f(v.drawn)}   (max ${v.max.toFixed(2)} ms)`);
    }
    const kl = { name: 'a product name typed', barcode: 'a barcode typed digit by digit', none: 'a text that matches nothing' };
    for (const [k, v] of Object.entries(r.keys)) console.log(`one key in the code field, ${kl[k]}: ${f(v.med)}   (max ${v.max.toFixed(2)} ms over ${v.n} keys)`);
    console.log(`scanner's Enter, product added and the cashier redrawn: ${f(r.scan)}`);
    console.log(`cashier screen drawn whole:                          ${f(r.draw)}`);
    console.log(`today's own sales (${r.today.count}), first look over every invoice: ${f(r.today.cold)}`);
    console.log(`today's own sales, warm:                              ${f(r.today.warm)}`);
    if (app.errors.length) console.log('page errors:', app.errors.map((e) => e.message).join('; '));
  } finally {
    await app.close();
    await server.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
