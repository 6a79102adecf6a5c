#!/usr/bin/env node
// The charts in headless Chromium on the generated five-year shop (bench/gen-shop.js): each chart
// of the dashboard and the reports, its figures and its markup, timed after one sale and after
// cancelling it (what a screen pays once the dataset changed), the first time after the document
// figures were built anew, and warm; then drawn into the page to the next frame.
// "Today" is the shop's last day, so the last 30 days hold documents. Target: 20 ms a chart.
//
//   node bench/charts.bench.js [--scale F] [--seed N]
'use strict';
const fs = require('fs');
const { serve, openApp, tempProfile } = require('../page/test/lib/browser');
const { genShop } = require('./gen-shop');

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };

async function measure() {
  const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  S.db = mergeStored(await (await fetch('/shop.json')).json());
  S.dirty = new Set();
  noteAllChanged();
  invalidateLedger();
  await flushLocal();
  await warmLedger();
  const last = S.db.invoices.reduce((m, i) => (i.date > m ? i.date : m), '');
  todayISO = () => last;
  monthStart = () => last.slice(0, 8) + '01';
  const year = String(Number(last.slice(0, 4)) - 1);
  const customers = active('customers'), wh = S.db.warehouses[0].id;
  const picks = active('products').slice(0, 3).map((p) => p.id);
  S.db.settings.negativeStockAllowed = true;
  let n = 0;
  const sale = () => createInvoice({ type: 'sale', partyId: customers[n++ % customers.length].id, warehouseId: wh, date: last,
    lines: picks.map((productId, i) => ({ productId, qty: 1 + i, price: 10 })), paid: 5, paymentType: 'cash' });
  const charts = [
    { name: 'dashboard: sales and gross profit, 30 days', figures: () => { dailySales(30); monthToDate(); }, html: dashSalesChartHTML },
    { name: 'dashboard: cash box and card, 30 days', figures: () => accountBalancesByDay(30), html: dashMoneyChartHTML },
  ];
  for (const type of ['sales', 'purchases', 'profit', 'expenses', 'treasury']) {
    charts.push({ name: type + ', this month by day', figures: () => reportSeries(type, monthStart(), last), html: () => reportChartHTML(type, monthStart(), last) });
    charts.push({ name: type + ', ' + year + ' by month', figures: () => reportSeries(type, year + '-01-01', year + '-12-31'),
      html: () => reportChartHTML(type, year + '-01-01', year + '-12-31') });
    charts.push({ name: type + ', all dates by month', figures: () => reportSeries(type, '', ''), html: () => reportChartHTML(type, '', '') });
  }
  charts.push({ name: 'stock: top value and slow movers of this month', figures: () => { topStockValue(); slowMovers(monthStart(), last); },
    html: () => reportChartHTML('stock', monthStart(), last) });
  charts.push({ name: 'stock: slow movers of ' + year, figures: () => slowMovers(year + '-01-01', year + '-12-31'),
    html: () => reportChartHTML('stock', year + '-01-01', year + '-12-31') });
  charts.push({ name: 'customers: largest balances', figures: () => topBalances('customer'), html: () => reportChartHTML('customers', '', '') });
  charts.push({ name: 'suppliers: largest balances', figures: () => topBalances('supplier'), html: () => reportChartHTML('suppliers', '', '') });
  const view = document.body.appendChild(document.createElement('div'));
  view.className = 'content';
  const out = { sizes: { invoices: S.db.invoices.length, moves: S.db.stockmoves.length, vouchers: S.db.vouchers.length }, last, rows: [] };
  for (const c of charts) {
    const afterSale = [], afterCancel = [], rebuilt = [], warm = [], figures = [], drawn = [];
    for (let k = 0; k < 7; k++) {
      for (const x of charts) x.html();
      const inv = sale();
      afterSale.push(time(c.html));
      warm.push(time(c.html));
      cancelInvoice(inv.id, 'bench');
      afterCancel.push(time(c.html));
      // The document figures built anew (as after a pull), then the chart's own first reading.
      invalidateLedger();
      kpis();
      rebuilt.push(time(c.html));
      figures.push(time(c.figures));
      const html = c.html();
      const t = performance.now();
      view.innerHTML = html;
      await frame();
      drawn.push(performance.now() - t);
    }
    out.rows.push({ name: c.name, afterSale: med(afterSale), afterCancel: med(afterCancel), rebuilt: med(rebuilt), warm: med(warm),
      figures: med(figures), drawn: med(drawn), bytes: c.html().length });
  }
  await flushLocal();
  return out;
}

async function main() {
  const scale = arg('--scale', 1);
  const shop = JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale }));
  const server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(shop); } });
  const userDataDir = tempProfile('zelta-charts-bench');
  const init = () => addEventListener('load', () => { if (typeof boot !== 'function' && !S.storeReady) loadDB(); });
  const app = await openApp(server, { userDataDir, init });
  try {
    const r = await app.page.evaluate(measure);
    const ms = (x) => x.toFixed(2).padStart(7) + ' ms';
    console.log(`dataset (scale ${scale}): ${r.sizes.invoices} invoices, ${r.sizes.moves} stock moves, ${r.sizes.vouchers} vouchers; today taken as ${r.last}`);
    console.log('figures and markup of each chart: after one sale, after cancelling it, the first after the document figures were');
    console.log('built anew (as after a pull), warm; the figures alone (warm); the markup drawn into the page to the next frame.');
    console.log('chart'.padEnd(48) + ' after sale  after cancel   rebuilt       warm    figures      drawn   markup');
    for (const x of r.rows) {
      const worst = Math.max(x.afterSale, x.afterCancel, x.warm);
      console.log(x.name.padEnd(48) + [x.afterSale, x.afterCancel, x.rebuilt, x.warm, x.figures, x.drawn].map(ms).join('  ') + '  ' +
        (x.bytes / 1024).toFixed(1).padStart(5) + ' KB' + (worst > 20 ? '   over 20 ms' : ''));
    }
    if (app.errors.length) console.log('page errors:', app.errors.map((e) => e.message).join('; '));
  } finally {
    await app.close();
    await server.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
