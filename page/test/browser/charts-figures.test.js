// The charts in Chromium on a seeded shop: the dashboard's 30 daily bars against the key figures
// of each day, the money accounts' balances against their movements, a by-month chart over two
// years, the day-or-month choice at 62 days, hostile names in the top-ten lists, the empty
// range, the value under the pointer and the printed figures.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');
const { seedChartShop, drawCharts } = require('./charts-support.js');

const EVIL = '<img src=x onerror="window.__pwned=1">';
const EMPTY = 'لا توجد بيانات في هذه الفترة';
let server;
let app;
let shop;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/dashboard' });
  shop = await seedChartShop(app.page, { product: EVIL, customer: EVIL });
});
after(async () => { await app.close(); await server.close(); });

// What a drawn bar chart shows: per period its bar (value, height, x), and its table rows.
const readChart = (page, n) => page.evaluate((k) => {
  const fig = $$('#view figure.chart')[k];
  const bars = new Map($$('.chart-bar', fig).map((r) => [Number(r.dataset.i), {
    v: Number(r.dataset.v), h: Number(r.getAttribute('height')), x: Number(r.getAttribute('x')) }]));
  return {
    title: $('.chart-t', fig).textContent,
    note: $$('.chart-note span', fig).map((s) => s.textContent),
    hits: $$('.chart-hit', fig).length,
    bars: Object.fromEntries(bars),
    xLabels: $$('.chart-x span', fig).map((s) => s.textContent),
    rows: $$('.chart-data tbody tr', fig).map((tr) => Array.from(tr.cells, (c) => c.textContent)),
    empty: $('.chart-empty', fig) ? $('.chart-empty', fig).textContent : null,
    svg: $$('svg', fig).length,
  };
}, n);

describe('charts', () => {
  test('the 30 daily bars of the dashboard are the key figures of each day, oldest on the right', async () => {
    const { page } = app;
    await drawCharts(page, 'dashboardChartsHTML()');
    const c = await readChart(page, 0);
    const want = await page.evaluate((days) => days.map((d) => { const k = kpis(d, d); return { d, sales: k.salesTotal, gross: k.grossProfit }; }),
      shop.days.slice(-30));
    assert.equal(c.hits, 30);
    assert.deepEqual(c.rows, await page.evaluate((w) => w.map((x) => [fmtDate(x.d), fmtMoney(x.sales), fmtMoney(x.gross)]), want));
    const withSales = want.map((x, i) => [x, i]).filter(([x]) => x.sales !== 0);
    assert.ok(withSales.length >= 20 && withSales.length < 30, 'most days sold, some did not');
    assert.deepEqual(Object.keys(c.bars).map(Number).sort((a, b) => a - b), withSales.map(([, i]) => i), 'a bar for each day that sold');
    const scale = c.bars[withSales[0][1]].h / withSales[0][0].sales;
    for (const [x, i] of withSales) {
      assert.equal(c.bars[i].v, x.sales, x.d);
      assert.ok(Math.abs(c.bars[i].h - x.sales * scale) < 0.02, 'height of ' + x.d);
    }
    assert.ok(c.bars[withSales[0][1]].x > c.bars[withSales[withSales.length - 1][1]].x, 'time runs right to left');
    assert.equal(c.xLabels[c.xLabels.length - 1], await page.evaluate(() => fmtDate(todayISO()).slice(0, 5)), 'today is labelled');
    const month = await page.evaluate(() => ({ now: fmtMoney(kpis(monthStart(), todayISO()).salesTotal) }));
    assert.equal(c.note[0], 'هذا الشهر حتى اليوم: ' + month.now);
  });

  test('the cash box and card account end each day at the balance their movements give', async () => {
    const { page } = app;
    const c = await readChart(page, 1);
    const want = await page.evaluate((days) => {
      // The balance after the last movement dated on or before each day, from the accounts' own list.
      const moves = accountMovesWithBalance();
      const st = S.db.settings;
      const at = (acct, d) => { const m = moves.find((x) => x.acct === acct && x.date <= d); return m ? m.balance : r2(acct === 'card' ? st.openingCard : st.openingCash); };
      return days.map((d) => [fmtDate(d), fmtMoney(at('cash', d)), fmtMoney(at('card', d))]);
    }, shop.days.slice(-30));
    assert.deepEqual(c.rows, want);
    assert.equal(c.rows[29][1], await page.evaluate(() => fmtMoney(cashBalance())), 'today ends at the balance now');
    assert.notEqual(c.rows[0][1], c.rows[29][1]);
  });

  test('while the key figures are not ready the dashboard charts wait in place and are filled in once they are', async () => {
    const { page } = app;
    await page.evaluate(() => { window.__realReady = keyFiguresReady; window.__ready = false; keyFiguresReady = () => window.__ready; });
    try {
      await drawCharts(page, 'dashboardChartsHTML()');
      assert.deepEqual(await page.evaluate(() => [$$('#dash-charts[data-waiting] .skel').length, $$('#dash-charts figure').length]), [2, 0]);
      await page.evaluate(() => { window.__ready = true; });
      await page.waitForSelector('#dash-charts:not([data-waiting]) figure.chart');
      assert.equal((await readChart(page, 0)).hits, 30);
    } finally { await page.evaluate(() => { keyFiguresReady = window.__realReady; }); }
  });

  test('a range up to 62 days goes by day, a longer one by month; two years are 24 monthly bars', async () => {
    const { page } = app;
    const cases = [
      { from: '2024-01-01', to: '2025-12-31', periods: 24, first: '01/2024', last: '12/2025' },
      { from: '2025-01-01', to: '2025-03-03', periods: 62, first: '01/01/2025', last: '03/03/2025' },
      { from: '2025-01-01', to: '2025-03-04', periods: 3, first: '01/2025', last: '03/2025' },
    ];
    for (const k of cases) {
      await drawCharts(page, `reportChartHTML('sales', '${k.from}', '${k.to}')`);
      const c = await readChart(page, 0);
      assert.equal(c.hits, k.periods, k.from + '..' + k.to);
      assert.equal(c.rows.length, k.periods);
      assert.deepEqual([c.rows[0][0], c.rows[k.periods - 1][0]], [k.first, k.last]);
    }
    await drawCharts(page, "reportChartHTML('sales', '2024-01-01', '2025-12-31')");
    const c = await readChart(page, 0);
    assert.equal(Object.keys(c.bars).length, 24, 'every month sold');
    const want = await page.evaluate(() => {
      const out = [];
      for (let y = 2024; y <= 2025; y++) for (let m = 1; m <= 12; m++) {
        const k = kpis(y + '-' + pad2(m) + '-01', y + '-' + pad2(m) + '-31');
        out.push([pad2(m) + '/' + y, fmtMoney(k.salesTotal), fmtMoney(k.grossProfit)]);
      }
      return out;
    });
    assert.deepEqual(c.rows, want);
    assert.match(c.title, /حسب الشهر/);
    assert.ok(await page.evaluate(() => ['sales', { v: 'sales' }, { meta: { v: 'sales' } }].map((r) => reportChartHTML(r, '2024-01-01', '2025-12-31'))
      .every((h, i, all) => h === all[0] && h.length > 1000)), 'the report as its type, its row or itself');
  });

  test('each dated report draws its own figures over its range', async () => {
    const { page } = app;
    const from = shop.days[15], to = shop.today;
    const want = await page.evaluate(([f, t]) => {
      const k = kpis(f, t);
      let inSum = 0, outSum = 0;
      for (const m of accountMoves()) if (inPeriod(m.date, f, t)) { if (m.dir === 1) inSum += m.amount; else if (m.dir === -1) outSum += m.amount; }
      return { purchases: [k.purchasesTotal], profit: [k.grossProfit, k.netProfit], expenses: [k.expenses, k.otherIncome], treasury: [r2(inSum), r2(outSum)] };
    }, [from, to]);
    for (const [type, sums] of Object.entries(want)) {
      await drawCharts(page, `reportChartHTML('${type}', '${from}', '${to}')`);
      const got = await page.evaluate(() => {
        const rows = $$('#view .chart-data tbody tr').map((tr) => Array.from(tr.cells).slice(1).map((c) => num(c.textContent.replace(/[^\d.-]/g, ''))));
        return rows[0].map((x, j) => r2(rows.reduce((t, r) => t + r[j], 0)));
      });
      assert.deepEqual(got, sums, type);
    }
  });

  test('names in the top-ten lists are text: a hostile product or customer name runs nothing', async () => {
    const { page } = app;
    await drawCharts(page, "reportChartHTML('stock', monthStart(), todayISO()) + reportChartHTML('customers', '', '')");
    const got = await page.evaluate(() => ({
      lists: $$('#view figure.chart').map((f) => $$('.hbar', f).map((r) => [$('b', r).textContent, r.title])),
      imgs: $$('#view img').length,
      pwned: window.__pwned,
    }));
    assert.equal(got.imgs, 0);
    assert.equal(got.pwned, undefined);
    const [top, slow, customers] = got.lists;
    assert.deepEqual(top.map((r) => r[0]), ['شاي', 'سكر', EVIL], 'by stock value, highest first');
    assert.deepEqual(slow, [[EVIL, EVIL]], 'only the product with no sale this month');
    assert.deepEqual(customers, [[EVIL, EVIL]]);
    const values = await page.evaluate(() => $$('#view figure.chart')[0].querySelectorAll('.hb-v').length);
    assert.equal(values, 3);
  });

  test('an empty range says so instead of drawing an empty frame', async () => {
    const { page } = app;
    for (const type of ['sales', 'purchases', 'profit', 'expenses', 'treasury']) {
      await drawCharts(page, `reportChartHTML('${type}', '2019-01-01', '2019-03-31')`);
      const c = await readChart(page, 0);
      assert.deepEqual([c.empty, c.svg, c.hits], [EMPTY, 0, 0], type);
    }
    await drawCharts(page, "reportChartHTML('stock', '2000-01-01', '2000-01-02') + reportChartHTML('audit', '', '')");
    assert.equal(await page.$$eval('#view figure.chart', (f) => f.length), 2, 'the audit report has no chart');
    const fresh = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/dashboard' });
    try {
      await drawCharts(fresh.page, 'dashboardChartsHTML()');
      assert.deepEqual(await fresh.page.$$eval('#view figure.chart .chart-empty', (e) => e.map((x) => x.textContent)), [EMPTY, EMPTY]);
    } finally { await fresh.close(); }
  });

  test('the value of a day shows under the pointer and on a tap, and the figures print as a table', async () => {
    const { page } = app;
    await drawCharts(page, 'dashboardChartsHTML()');
    const i = 27;
    const hit = page.locator('#view figure.chart').first().locator('.chart-hit[data-i="' + i + '"]');
    await hit.hover();
    const tip = page.locator('#view figure.chart').first().locator('.chart-tip');
    const want = await page.evaluate((d) => [fmtDate(d), 'المبيعات: ' + fmtMoney(kpis(d, d).salesTotal), 'الربح الإجمالي: ' + fmtMoney(kpis(d, d).grossProfit)],
      shop.days.slice(-30)[i]);
    assert.equal(await tip.isVisible(), true);
    assert.deepEqual((await tip.innerText()).split('\n'), want);
    const box = await tip.boundingBox(), plot = await page.locator('#view .chart-plot').first().boundingBox();
    assert.ok(box.x >= plot.x - 0.5 && box.x + box.width <= plot.x + plot.width + 0.5, 'the tip stays over the plot');
    await page.mouse.move(5, 5);
    assert.equal(await tip.isVisible(), false);
    await hit.dispatchEvent('click');
    assert.equal(await tip.isVisible(), true);
    assert.equal(await page.locator('#view .chart-data').first().evaluate((t) => t.getBoundingClientRect().height), 1, 'hidden on screen');
    await page.emulateMedia({ media: 'print' });
    try {
      const printed = await page.evaluate(() => ({ table: $('#view .chart-data table').getBoundingClientRect().height, tip: getComputedStyle($('#view .chart-tip')).display }));
      assert.ok(printed.table > 100, 'the table prints');
      assert.equal(printed.tip, 'none');
    } finally { await page.emulateMedia({ media: 'screen' }); }
  });
});
