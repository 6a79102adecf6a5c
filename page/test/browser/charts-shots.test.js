// The charts on a page of their own with the page's style sheet, at the window's size and a
// phone's: the dashboard's two charts, the sales report by month and the stock report's top-ten
// lists, as screenshots, with the labels of each axis apart from each other and nothing wider
// than the window.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB, shotPath } = require('./shell-support.js');
const { seedChartShop, drawCharts } = require('./charts-support.js');

const SIZES = [{ name: 'wide', width: 1400, height: 880 }, { name: 'phone', width: 390, height: 844 }];
const SHEETS = [
  { name: 'dashboard', expr: 'dashboardChartsHTML()' },
  { name: 'report-sales', expr: "'<div class=\"card\">' + reportChartHTML('sales', '2024-01-01', '2025-12-31') + '</div>' +" +
    "'<div class=\"card mt\">' + reportChartHTML('profit', shiftDay(todayISO(), -40), todayISO()) + '</div>'" },
  { name: 'report-stock', expr: "'<div class=\"card\">' + reportChartHTML('stock', monthStart(), todayISO()) + '</div>' +" +
    "'<div class=\"card mt\">' + reportChartHTML('treasury', shiftDay(todayISO(), -20), todayISO()) + '</div>'" },
];

let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/dashboard' });
  await seedChartShop(app.page, { product: 'منظف أرضيات برائحة الليمون عبوة كبيرة ٣ لتر' });
});
after(async () => { await app.close(); await server.close(); });

// Overlaps between the shown labels of each axis, and how far the page reaches past the window.
const layout = (page) => page.evaluate(() => {
  const overlaps = [];
  for (const axis of $$('#view .chart-x, #view .chart-y')) {
    const boxes = $$('span', axis).filter((s) => s.offsetParent).map((s) => s.getBoundingClientRect());
    for (let i = 1; i < boxes.length; i++) {
      const a = boxes[i - 1], b = boxes[i];
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) overlaps.push(axis.className + ' ' + i);
    }
  }
  return { overlaps, wider: document.documentElement.scrollWidth - window.innerWidth, charts: $$('#view figure.chart').length };
});

describe('chart screenshots', () => {
  for (const size of SIZES) {
    test('at ' + size.width + 'x' + size.height, async () => {
      const { page } = app;
      await page.setViewportSize({ width: size.width, height: size.height });
      await page.waitForTimeout(400);   // the side panel's slide into the drawer is over
      for (const sheet of SHEETS) {
        await drawCharts(page, sheet.expr);
        const l = await layout(page);
        assert.ok(l.charts >= 2, sheet.name);
        assert.deepEqual(l.overlaps, [], sheet.name + ': axis labels apart');
        assert.ok(l.wider <= 0, sheet.name + ': nothing wider than the window');
        await page.screenshot({ path: shotPath('charts-' + sheet.name + '-' + size.name), fullPage: true });
      }
      assert.deepEqual(app.errors, []);
    });
  }
});
