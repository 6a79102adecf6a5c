// The home tiles fitted to the window, on a computer and on a phone, and the screenshots of
// home and of a dialog over a list that the run leaves in build/screenshots.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, openMember, setupDoneDB, shotPath } = require('./shell-support.js');

const at = new Date().toISOString();
const CUSTOMERS = ['محمد عبد الرحمن', 'شركة النيل للتوريدات', 'فاطمة الزهراء', 'مكتبة الأمل', 'أحمد سمير', 'سوبر ماركت البركة']
  .map((name, i) => ({ id: 'c_' + i, code: 'C-000' + (i + 1), name, phone: '0100000000' + i, address: 'القاهرة', openingBalance: (i * 775.5) % 2000, rev: 1, createdAt: at, updatedAt: at }));

let server;
before(async () => {
  server = await startServer({ 'member-cashier': { member: { email: 'cash@example.com', name: 'سعيد', role: 'cashier', active: true } } });
});
after(() => server.close());

// What the home screen looks like right now: the tiles' boxes and whether the page scrolls.
const measure = (page) => page.evaluate(() => {
  const grid = document.getElementById('home-tiles');
  const tiles = [...grid.querySelectorAll('.tile')].map((t) => t.getBoundingClientRect());
  const cs = getComputedStyle(grid);
  return {
    tiles: tiles.length, columns: cs.gridTemplateColumns.split(' ').length,
    rows: [...new Set(tiles.map((r) => Math.round(r.top)))].length,
    heights: [...new Set(tiles.map((r) => Math.round(r.height)))],
    bottom: Math.max(...tiles.map((r) => r.bottom)), right: Math.max(...tiles.map((r) => r.right)), left: Math.min(...tiles.map((r) => r.left)),
    vh: innerHeight, vw: innerWidth,
    scrollsY: document.documentElement.scrollHeight > innerHeight, scrollsX: document.documentElement.scrollWidth > innerWidth,
    inlineRows: grid.style.gridTemplateRows, icon: grid.style.getPropertyValue('--tile-icon'),
    svg: Math.round(grid.querySelector('.tile svg').getBoundingClientRect().width),
    titleSize: getComputedStyle(grid.querySelector('.tile .tt')).fontSize,
  };
});

describe('home grid', () => {
  test('fits every tile on one screen at 1400x880 and 390x844, without scrolling', async () => {
    for (const viewport of [{ width: 1400, height: 880 }, { width: 390, height: 844 }]) {
      const app = await openLocal(server, { viewport, localStorage: { 'zelta.db.v1': setupDoneDB() } });
      const { page } = app;
      try {
        await page.evaluate(() => document.fonts.ready);
        await page.waitForTimeout(200);
        const m = await measure(page);
        const label = viewport.width + 'x' + viewport.height + ' ' + JSON.stringify(m);
        assert.equal(m.tiles, 16);
        assert.equal(m.columns, 4, label);
        assert.equal(m.rows, 4, label);
        assert.equal(m.heights.length, 1, 'equal rows ' + label);
        assert.ok(m.bottom <= m.vh, 'the last row is on screen ' + label);
        assert.equal(m.scrollsY, false, label);
        assert.equal(m.scrollsX, false, label);
        assert.ok(m.left >= 0 && m.right <= m.vw, label);
        if (viewport.width > 760) {
          assert.ok(m.vh - m.bottom <= 30, 'the rows take the height that is left ' + label);
          assert.match(m.inlineRows, /^repeat\(4, \d+px\)$/);
        } else {
          assert.equal(m.inlineRows, '', 'a phone keeps the style sheet sizes');
          assert.equal(m.svg, 26);
          assert.equal(m.titleSize, '11px');
          assert.equal(await page.isVisible('.hh-figs'), false);
          assert.equal(await page.isVisible('#sync-bar .box'), false);
        }
        // Every tile keeps its title readable inside it.
        const clipped = await page.$$eval('#home-tiles .tile', (ts) => ts.filter((t) => {
          const r = t.getBoundingClientRect(); const q = t.querySelector('.tt').getBoundingClientRect();
          return q.top < r.top || q.bottom > r.bottom || q.left < r.left - 1 || q.right > r.right + 1;
        }).map((t) => t.textContent));
        assert.deepEqual(clipped, [], label);
        await page.screenshot({ path: shotPath('home-' + viewport.width + 'x' + viewport.height) });
      } finally { await app.close(); }
    }
  });

  test('3 columns at 1000 pixels, a 74-pixel floor on a low window, and re-fitting across the phone width', async () => {
    const app = await openLocal(server, { viewport: { width: 1000, height: 800 }, localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      let fit = await page.evaluate(() => fitHomeGrid());
      assert.equal(fit.columns, 3);
      assert.equal(fit.rows, 6);
      let m = await measure(page);
      assert.deepEqual([m.columns, m.rows, m.heights.length], [3, 6, 1]);

      await page.setViewportSize({ width: 1400, height: 420 });
      await page.waitForTimeout(300);
      m = await measure(page);
      assert.deepEqual(m.heights, [74]);
      assert.equal(m.scrollsY, true);
      assert.equal(m.titleSize, '11.5px');

      await page.setViewportSize({ width: 700, height: 800 });
      await page.waitForTimeout(300);
      m = await measure(page);
      assert.deepEqual([m.inlineRows, m.icon], ['', '']);
      assert.equal(await page.evaluate(() => fitHomeGrid()), undefined);

      await page.setViewportSize({ width: 1280, height: 800 });
      await page.waitForFunction(() => document.getElementById('home-tiles').style.gridTemplateRows !== '', null, { timeout: 2000 });
      m = await measure(page);
      assert.deepEqual([m.rows, m.heights.length, m.scrollsY], [4, 1, false]);
      assert.ok(m.vh - m.bottom <= 30, JSON.stringify(m));
      fit = await page.evaluate(() => fitHomeGrid());
      assert.ok(fit.h >= 74 && fit.h <= 168 && fit.top > 0, JSON.stringify(fit));
      // A foot line under the grid is measured and left room for, so the page still does not scroll.
      fit = await page.evaluate(() => {
        document.getElementById('home-tiles').insertAdjacentHTML('afterend', '<div style="height:50px">foot</div>');
        return fitHomeGrid();
      });
      m = await measure(page);
      assert.equal(m.scrollsY, false, JSON.stringify({ fit, m }));
      assert.equal(fit.reserve, 64);
      assert.equal(await page.evaluate(() => { document.getElementById('home-tiles').remove(); return fitHomeGrid(); }), undefined);
    } finally { await app.close(); }
  });

  test('the tiles open their routes; the returns tile shows the four squares; a cashier fits in one row', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      const returns = await page.$eval('.tile[data-route="returns"] svg', (s) => [s.querySelectorAll('rect').length, s.getAttribute('aria-hidden'), s.getAttribute('stroke')]);
      assert.deepEqual(returns, [4, 'true', '#ffffff']);
      await page.click('.tile[data-route="treasury"]');
      await page.waitForFunction(() => S.route === 'treasury' && location.hash === '#/treasury');
    } finally { await app.close(); }

    const cashier = await openMember(server, 'member-cashier', { localStorage: { 'zelta.db.v1': setupDoneDB() } });
    try {
      const fit = await cashier.page.evaluate(() => fitHomeGrid());
      assert.equal(fit.rows, 1);
      assert.deepEqual(await cashier.page.$$eval('.tile', (ts) => ts.map((t) => t.dataset.route)), ['pos', 'returns', 'expenses', 'settings']);
    } finally { await cashier.close(); }
  });
});

describe('screenshots', () => {
  test('a dialog over a list, at 1400x880 and 390x844', async () => {
    for (const viewport of [{ width: 1400, height: 880 }, { width: 390, height: 844 }]) {
      const app = await openLocal(server, { viewport, hash: '#/customers', localStorage: { 'zelta.db.v1': setupDoneDB({ customers: CUSTOMERS }) } });
      const { page } = app;
      try {
        await page.evaluate(() => {
          // The customers screen when it is in the page; otherwise a list drawn from the same pieces.
          if (!SCREENS.customers) {
            SCREENS.customers = () => '<div class="card">' + tableHTML([
              { t: 'الكود', k: 'code', cls: 'mono', w: '90px' }, { t: 'الاسم', k: 'name' }, { t: 'الهاتف', k: 'phone', cls: 'mono' },
              { t: 'الرصيد', f: (c) => fmtMoney(c.openingBalance), cls: 'num' }, { t: 'العنوان', k: 'address' },
              { t: '', f: () => '<button class="btn sm">تعديل</button>', cls: 'act' }], active('customers')) + '</div>';
          }
          render();
          confirmBox('حذف العميل', 'سيتم حذف العميل «مكتبة الأمل» من القوائم، وتبقى فواتيره وسنداته كما هي.', () => {}, 'حذف', true);
        });
        const size = viewport.width + 'x' + viewport.height;
        const inside = () => page.$eval('.mask .modal', (m) => { const r = m.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, w: innerWidth, h: innerHeight }; });
        const fits = (d) => d.left >= 0 && d.right <= d.w && d.top >= 0 && d.bottom <= d.h;
        await page.waitForTimeout(300);
        let d = await inside();
        assert.ok(fits(d), JSON.stringify(d));
        await page.screenshot({ path: shotPath('dialog-over-list-' + size) });
        // The device profile form, the longest dialog of the shell, over the same list.
        await page.evaluate(() => { closeTopModal(); openUser(); });
        await page.waitForTimeout(300);
        d = await inside();
        assert.ok(fits(d), JSON.stringify(d));
        await page.screenshot({ path: shotPath('profile-dialog-' + size) });
      } finally { await app.close(); }
    }
  });
});
