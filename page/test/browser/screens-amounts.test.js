// Negative amounts as they are drawn: one form, the sign on the left of the digits, in tables,
// on the dashboard, in the statement and in the lists beside Arabic words alike. What is checked
// is the order of the glyphs on the screen, not the text behind them.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openShop, go, shopDB, rec } = require('./screens-support.js');

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

// A customer who paid 86.50 in advance, a cash box 86.50 below zero, a product 3 below zero.
function negativeShop() {
  const db = JSON.parse(shopDB({
    customers: [rec({ id: 'c_1', code: 'C-0001', name: 'محمود حسن', phone: '01001234567', address: 'شارع النيل', openingBalance: -86.5 })],
    stockmoves: [rec({ id: 'm_1', type: 'adjust', productId: 'p_1', warehouseId: 'w_1', qty: -3, unitCost: 20, date: '2026-01-02', note: 'جرد' })],
  }));
  db.settings.openingCash = -86.5;
  return JSON.stringify(db);
}

// The number of each element matched, its sign, digits and separators in the order they are
// drawn from left to right.
// Only the elements whose text matches `holding` when it is given.
function drawn(page, selector, holding) {
  return page.$$eval(selector, (all, src) => all.filter((el) => !src || new RegExp(src).test(el.textContent)).map((el) => {
    const glyphs = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      for (let i = 0; i < n.data.length; i++) {
        if (!/[-0-9.,]/.test(n.data[i])) continue;
        const r = document.createRange();
        r.setStart(n, i); r.setEnd(n, i + 1);
        const box = r.getBoundingClientRect();
        if (box.width) glyphs.push([box.left, n.data[i]]);
      }
    }
    const line = glyphs.sort((a, b) => a[0] - b[0]).map((g) => g[1]).join('');
    // The number with the sign on whichever side it is drawn (the point of "ج.م" left out).
    const m = /-?\d(?:[\d.,]*\d)?-?/.exec(line);
    return m ? m[0] : line;
  }), holding ? holding.source : null);
}

describe('negative amounts', () => {
  test('a negative balance reads "-86.50" in the table, on the dashboard and in the statement', async () => {
    const app = await openShop(server, { db: negativeShop(), route: 'customers' });
    const { page } = app;
    try {
      // [where, route, elements, the text of those holding the amount, what they read]
      const places = [
        ['the customers table', 'customers', '#view table.tbl tbody td.num', /86\.50/, ['-86.50']],
        ['the dashboard\'s cash figure', 'dashboard', '#view .kpi-v', /86\.50/, ['-86.50']],
        ['the dashboard\'s low-stock list', 'dashboard', '#view .dash-list .tag', null, ['-3']],
        ['the products table', 'products', '#view table.tbl tbody td.num', /^\D*3$/, ['-3', '-3']],
      ];
      for (const [where, route, selector, holding, want] of places) {
        await go(page, route);
        assert.deepEqual(await drawn(page, selector, holding), want, where);
      }
      await go(page, 'customers');
      await page.click('#view table.tbl tbody >> text=كشف حساب');
      await page.waitForSelector('.stmt-dlg .st-row');
      assert.deepEqual(await drawn(page, '.stmt-dlg .st-badge'), ['-86.50'], 'the statement\'s debit, beside its Arabic word');
      assert.deepEqual(await drawn(page, '.stmt-dlg .st-bal'), ['-86.50'], 'the running balance');
    } finally { await app.close(); }
  });
});
