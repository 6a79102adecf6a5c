// Stock documents of many lines: a count sheet of 200 products of a warehouse of the five-year
// shop typed in by code (Arabic-Indic and Western digits) and saved once, a draft that survives a
// restart with its untouched lines left out, the paper sheet with its blank column, and a
// transfer of 20 lines with a refusal by name; both sheets downloaded as workbooks and read back;
// both dialogs drawn at the two sizes with a product whose name is markup.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { serve } = require('../lib/browser.js');
const { openShop, lastToast, shot, typeKeys, shopDB, rec, PHONE, EVIL } = require('./screens-support.js');
const { workbookRows } = require('./screens-files.js');
const { genShop } = require(path.join(__dirname, '..', '..', '..', 'bench', 'gen-shop.js'));

// The five-year shop, generated once for the cases that use it and served to their page.
const FIVE_YEAR = { json: null, app: null };

let server;
before(async () => {
  server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(FIVE_YEAR.json); } });
});
after(async () => {
  if (FIVE_YEAR.app) await (await FIVE_YEAR.app).close();
  await server.close();
});

const INDIC = (s) => String(s).replace(/[0-9]/g, (d) => String.fromCharCode(0x0660 + Number(d)));
const WH = 'w_000002g28a';

// One page on the five-year shop, shared by the cases that work on it (each reads the figures it
// starts from, and finds no dialog left open by the one before): the dataset put in place of the
// page's and written to its store whole, as a restored backup is, then the warehouses screen drawn.
function fiveYearShop() {
  FIVE_YEAR.app = FIVE_YEAR.app || (async () => {
    FIVE_YEAR.json = Buffer.from(JSON.stringify(genShop({ seed: 7, scale: 1 })));
    const app = await openShop(server, { route: 'warehouses' });
    await app.page.evaluate(async () => {
      replaceDataset(mergeStored(await (await fetch('/shop.json')).json()), new Set());
      invalidateLedger();
      await flushLocal();
      render();
    });
    return app;
  })();
  return FIVE_YEAR.app.then(async (app) => {
    await app.page.evaluate(() => { while (MODALS.length) closeTopModal(); });
    return app;
  });
}

// The figures of products: quantity per warehouse, total quantity, value and average cost.
const figures = (page, ids) => page.evaluate((list) => list.map((id) => {
  const f = productFigures(id);
  return { id, byWarehouse: Object.assign({}, f.byWarehouse), qty: f.qty, value: f.value, avg: avgCostOf(id) };
}), ids);

describe('count sheet', () => {
  test('200 products typed in by code are saved once as one count with a move per line that differs', async () => {
    const { page } = await fiveYearShop();
    const picked = await page.evaluate((w) => productIndex().rows.filter((p) => stockOf(p.id, w) !== 0).slice(0, 200)
      .map((p) => ({ id: p.id, code: p.code, before: stockOf(p.id, w) })), WH);
    assert.equal(picked.length, 200);
    // Every fifth line is left empty, every fifth counted as recorded, the others gain or lose.
    const plan = picked.map((p, k) => {
      const counted = [null, p.before, p.before + 2, Math.floor(p.before / 2), 0][k % 5];
      return { ...p, counted, typed: counted === null ? '' : k % 2 ? INDIC(counted) : String(counted) };
    });
    const was = await figures(page, plan.map((p) => p.id));
    const start = await page.evaluate(() => ({ moves: S.db.stockmoves.length, counter: S.db.settings.counters.count }));
    await page.evaluate(() => openCountSheet());
    await page.selectOption('.count-sheet #f-cs-wh', WH);
    // The code, Enter, the counted quantity and Enter, which goes back to the code box.
    await page.focus('#cs-pick');
    for (const [k, p] of plan.entries()) await typeKeys(page, (k % 2 ? INDIC(p.code) : p.code) + '\n' + p.typed + '\n');
    const drawn = await page.$$eval('.cs-tbl tbody tr', (rows) => rows.map((r) => [r.cells[0].textContent, r.querySelector('.cs-qty').value]));
    assert.deepEqual(drawn, plan.map((p) => [p.code, p.typed]));
    const changing = plan.filter((p) => p.counted !== null && Math.abs(p.counted - p.before) > 0.0001);
    // The sheet's total is the sum of the lines' values as they show them, each to the piastre.
    const lineValues = changing.map((p) => [p.counted - p.before, was.find((f) => f.id === p.id).avg]);
    assert.equal(await page.textContent('.cs-value'), await page.evaluate((l) => fmtMoney(r2(l.reduce((t, [d, a]) => t + r2(d * a), 0))), lineValues));
    await page.click('.count-sheet .modal-f .btn.p');
    const number = 'CNT-' + String(start.counter + 1).padStart(4, '0');
    assert.equal(await lastToast(page), 'تم تسجيل الجرد ' + number);
    const after = await page.evaluate((s) => {
      const moves = S.db.stockmoves.slice(s.moves);
      const ref = moves.length ? moves[0].refId : null;
      return { moves, audit: S.db.audit.filter((a) => a.refId === ref).map((a) => [a.action, a.coll, a.label, a.detail.lines.length]),
        counter: S.db.settings.counters.count };
    }, start);
    assert.equal(after.counter, start.counter + 1);
    assert.equal(after.moves.length, changing.length);
    assert.equal(new Set(after.moves.map((m) => m.refId)).size, 1);
    assert.deepEqual(after.audit, [['count', 'stockmoves', number, changing.length]]);
    const now = await figures(page, plan.map((p) => p.id));
    for (const [k, p] of plan.entries()) {
      const b = was[k], a = now[k];
      const diff = p.counted === null ? 0 : Math.round((p.counted - p.before) * 1e4) / 1e4;
      const m = after.moves.filter((x) => x.productId === p.id);
      assert.deepEqual(m.map((x) => [x.qty, x.kind, x.warehouseId, x.unitCost, x.note, x.refType]),
        diff ? [[diff, diff > 0 ? 'count_gain' : 'count_loss', WH, b.avg, 'جرد ' + number, 'count']] : [], p.code);
      assert.equal(a.byWarehouse[WH] || 0, p.counted === null ? p.before : p.counted, p.code);
      assert.equal(a.qty, Math.round((b.qty + diff) * 1e4) / 1e4, p.code);
      for (const w of Object.keys(b.byWarehouse)) if (w !== WH) assert.equal(a.byWarehouse[w], b.byWarehouse[w], p.code);
      assert.ok(Math.abs(a.value - (b.value + diff * b.avg)) < 0.02, p.code + ': ' + a.value + ' vs ' + (b.value + diff * b.avg));
    }
    assert.equal(await page.evaluate(() => localStorage.getItem('zelta.countDraft.v1')), null);
  });

  test('a draft survives a restart; an empty box is not a zero; the paper sheet leaves the count blank', async () => {
    const moves = [rec({ id: 'm_1', productId: 'p_1', warehouseId: 'w_1', qty: 10, unitCost: 20, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' }),
      rec({ id: 'm_2', productId: 'p_2', warehouseId: 'w_1', qty: 4, unitCost: 15, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' })];
    const products = JSON.parse(shopDB()).products.concat([rec({ id: 'p_evil', code: 'IT-0009', name: EVIL, barcode: '999', unit: 'قطعة', purchasePrice: 5, salePrice: 7 })]);
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: moves, products }) });
    const { page } = app;
    try {
      await page.click('text=ورقة جرد');
      await page.waitForSelector('.count-sheet');
      for (const [code, typed] of [['IT-0001', '٧'], ['IT-0002', ''], ['IT-0009', '3']]) {
        await page.fill('#cs-pick', code);
        await page.press('#cs-pick', 'Enter');
        await page.keyboard.type(typed);
        await page.keyboard.press('Enter');
      }
      // The arrow keys move the mark in the match list; Enter takes the marked product.
      await page.fill('#cs-pick', 'IT-000');
      await page.press('#cs-pick', 'ArrowDown');
      await page.press('#cs-pick', 'ArrowDown');
      await page.press('#cs-pick', 'Enter');
      assert.equal(await page.$$eval('.cs-tbl tbody tr', (r) => r.length), 3);
      await page.fill('#cs-pick', 'IT-0003');
      await page.press('#cs-pick', 'ArrowDown');
      await page.press('#cs-pick', 'Enter');
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      assert.equal(await page.textContent('.cs-tbl tbody tr:nth-child(3) td:nth-child(2)'), EVIL);
      await shot(page, 'count-sheet-wide');
      await page.setViewportSize(PHONE);
      await shot(page, 'count-sheet-phone');
      await page.reload();
      await page.waitForFunction(() => S.route === 'warehouses' && document.getElementById('view'));
      await page.evaluate(() => openCountSheet());
      const lines = await page.$$eval('.cs-tbl tbody tr', (r) => r.map((tr) => [tr.cells[0].textContent, tr.cells[2].textContent, tr.querySelector('.cs-qty').value]));
      assert.deepEqual(lines, [['IT-0001', '10', '٧'], ['IT-0002', '4', ''], ['IT-0009', '0', '3'], ['IT-0003', '0', '']]);
      assert.equal(await page.locator('.count-sheet .cs-draft').count(), 1);
      await page.evaluate(() => printCountSheet());
      const paper = await page.evaluate(() => [...document.querySelector('iframe.print-frame').contentDocument.querySelectorAll('.cs-print tbody tr')]
        .map((tr) => [...tr.cells].map((c) => c.textContent)));
      assert.deepEqual(paper, [['IT-0001', 'شاي العروسة', 'قطعة', '10', ''], ['IT-0002', 'سكر الأسرة', 'كجم', '4', ''],
        ['IT-0009', EVIL, 'قطعة', '0', ''], ['IT-0003', 'أرز الضحى', 'كجم', '0', '']]);
      await page.click('.count-sheet .modal-f .btn.p');
      assert.equal(await lastToast(page), 'تم تسجيل الجرد CNT-0001');
      const after = await page.evaluate(() => ['p_1', 'p_2', 'p_evil', 'p_3'].map((id) => stockOf(id, 'w_1')).concat([S.db.stockmoves.filter((m) => m.refType === 'count').length]));
      assert.deepEqual(after, [7, 4, 3, 0, 2]);
    } finally { await app.close(); }
  });
});

describe('transfer of many lines', () => {
  test('20 lines move exactly their quantities under one number; a line above what is available is refused by name', async () => {
    const { page } = await fiveYearShop();
    const whs = await page.evaluate(() => active('warehouses').map((w) => [w.id, w.name]));
    const [from, to] = [whs[0], whs[1]];
    const picked = await page.evaluate((w) => productIndex().rows.filter((p) => stockOf(p.id, w) >= 3).slice(0, 20)
      .map((p) => ({ id: p.id, code: p.code, name: p.name, avail: stockOf(p.id, w) })), from[0]);
    assert.equal(picked.length, 20);
    const was = await figures(page, picked.map((p) => p.id));
    const start = await page.evaluate(() => ({ moves: S.db.stockmoves.length, counter: S.db.settings.counters.transfer }));
    await page.click('text=تحويل عدة أصناف');
    await page.waitForSelector('.transfer-sheet');
    await page.focus('#ts-pick');
    for (const [k, p] of picked.entries()) await typeKeys(page, (k % 2 ? INDIC(p.code) : p.code) + '\n' + (1 + (k % 3)) + '\n');
    const avail = await page.$$eval('.ts-tbl tbody tr', (r) => r.map((tr) => tr.querySelector('.ts-avail').textContent));
    assert.deepEqual(avail, await page.evaluate((l) => l.map((p) => fmtQty(p.avail)), picked));
    // One line above what is available: refused by product, warehouse and quantity, nothing written.
    const over = picked[7];
    await page.fill('.ts-tbl tbody tr:nth-child(8) .ts-qty', String(over.avail + 1));
    await page.click('.transfer-sheet .modal-f .btn.p');
    assert.equal(await lastToast(page), 'الكمية المتاحة من "' + over.name + '" في ' + from[1] + ' هي ' + await page.evaluate((q) => fmtQty(q), over.avail) + ' فقط');
    assert.equal(await page.evaluate(() => S.db.stockmoves.length), start.moves);
    assert.equal(await page.locator('.transfer-sheet').count(), 1);
    await page.fill('.ts-tbl tbody tr:nth-child(8) .ts-qty', String(1 + (7 % 3)));
    await page.click('.transfer-sheet .modal-f .btn.p');
    const number = 'TR-' + String(start.counter + 1).padStart(4, '0');
    assert.equal(await lastToast(page), 'تم التحويل ' + number);
    const moves = await page.evaluate((s) => S.db.stockmoves.slice(s), start.moves);
    assert.equal(moves.length, 40);
    assert.equal(new Set(moves.map((m) => m.refId)).size, 1);
    const now = await figures(page, picked.map((p) => p.id));
    for (const [k, p] of picked.entries()) {
      const q = 1 + (k % 3);
      assert.deepEqual(moves.filter((m) => m.productId === p.id).map((m) => [m.warehouseId, m.qty, m.kind, m.note]),
        [[from[0], -q, 'transfer_out', 'تحويل ' + number], [to[0], q, 'transfer_in', 'تحويل ' + number]], p.code);
      assert.equal(now[k].byWarehouse[from[0]], Math.round((was[k].byWarehouse[from[0]] - q) * 1e4) / 1e4, p.code);
      assert.equal(now[k].byWarehouse[to[0]] || 0, Math.round(((was[k].byWarehouse[to[0]] || 0) + q) * 1e4) / 1e4, p.code);
      assert.equal(now[k].qty, was[k].qty, p.code);
    }
  });

  test('the transfer dialog at both sizes shows a product named as markup as text', async () => {
    const moves = [rec({ id: 'm_1', productId: 'p_evil', warehouseId: 'w_1', qty: 5, unitCost: 5, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' })];
    const products = JSON.parse(shopDB()).products.concat([rec({ id: 'p_evil', code: 'IT-0009', name: EVIL, barcode: '999', unit: 'قطعة', purchasePrice: 5, salePrice: 7 })]);
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: moves, products }) });
    const { page } = app;
    try {
      await page.evaluate(() => openTransferSheet());
      for (const code of ['٩٩٩', 'IT-0001']) { await page.fill('#ts-pick', code); await page.press('#ts-pick', 'Enter'); }
      assert.deepEqual(await page.$$eval('.ts-tbl tbody tr', (r) => r.map((tr) => [tr.cells[1].textContent, tr.cells[2].textContent])), [[EVIL, '5'], ['شاي العروسة', '0']]);
      await shot(page, 'transfer-sheet-wide');
      await page.fill('#ts-pick', 'IT');
      assert.equal(await page.textContent('.transfer-sheet .pp-hit:nth-child(4) b'), EVIL);
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      await shot(page, 'transfer-sheet-picker-wide');
      await page.press('#ts-pick', 'Escape');
      await page.setViewportSize(PHONE);
      await shot(page, 'transfer-sheet-phone');
      await page.fill('#ts-pick', 'IT');
      await shot(page, 'transfer-sheet-picker-phone');
    } finally { await app.close(); }
  });
});

describe('the two sheets as workbooks', () => {
  // The file a click downloads: its name and the rows of its sheet.
  async function downloaded(page, selector) {
    const [dl] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), page.click(selector)]);
    return { name: dl.suggestedFilename(), rows: workbookRows(fs.readFileSync(await dl.path())) };
  }

  test('the count sheet and the transfer download every line with its figures as numbers, whatever digits were typed', async () => {
    const moves = [rec({ id: 'm_1', productId: 'p_1', warehouseId: 'w_1', qty: 10, unitCost: 20, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' }),
      rec({ id: 'm_2', productId: 'p_2', warehouseId: 'w_1', qty: 4, unitCost: 15, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' }),
      rec({ id: 'm_3', productId: 'p_evil', warehouseId: 'w_1', qty: 2, unitCost: 5, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' })];
    const products = JSON.parse(shopDB()).products.concat([rec({ id: 'p_evil', code: 'IT-0009', name: EVIL, barcode: '999', unit: 'قطعة', purchasePrice: 5, salePrice: 7 })]);
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: moves, products }) });
    const { page } = app;
    try {
      const today = await page.evaluate(() => todayISO());
      const company = await page.evaluate(() => S.db.settings.company + ' · ' + fmtDate(todayISO()));
      // code, counted as typed; and the row it gives: on record, counted, difference, its value at the average cost
      const counted = [
        ['IT-0001', '١١٠', ['IT-0001', 'شاي العروسة', 10, 110, 100, 2000]],
        ['IT-0002', '', ['IT-0002', 'سكر الأسرة', 4]],
        ['IT-0009', '2.5', ['IT-0009', EVIL, 2, 2.5, 0.5, 2.5]],
        // never bought: valued at its purchase price
        ['IT-0003', '1,500', ['IT-0003', 'أرز الضحى', 0, 1500, 1500, 37500]],
      ];
      await page.evaluate(() => openCountSheet());
      await page.focus('#cs-pick');
      for (const [code, typed] of counted) await typeKeys(page, code + '\n' + typed + '\n');
      const sheet = await downloaded(page, '.count-sheet .modal-f >> text=تصدير Excel');
      const title = 'جرد المخزن الرئيسي ' + today;
      assert.equal(sheet.name, title + '.xlsx');
      assert.deepEqual(sheet.rows, [[title], ['الكود', 'الصنف', 'المسجل', 'الفعلي', 'الفرق', 'القيمة'],
        ...counted.map((c) => c[2].concat(c[2].length < 6 ? ['', '', ''] : [])), [], [company]]);
      await page.evaluate(() => { dropCountSheet(); openTransferSheet(); });
      // code, quantity as typed; the row: available in the source warehouse, quantity
      const lines = [['IT-0001', '٣', ['IT-0001', 'شاي العروسة', 10, 3]], ['IT-0009', '1.5', ['IT-0009', EVIL, 2, 1.5]],
        ['IT-0002', '1٢', ['IT-0002', 'سكر الأسرة', 4, 12]]];
      await page.focus('#ts-pick');
      for (const [code, typed] of lines) await typeKeys(page, code + '\n' + typed + '\n');
      const move = await downloaded(page, '.transfer-sheet .modal-f >> text=تصدير Excel');
      const moveTitle = 'تحويل من المخزن الرئيسي إلى مخزن الفرع ' + today;
      assert.equal(move.name, moveTitle + '.xlsx');
      assert.deepEqual(move.rows, [[moveTitle], ['الكود', 'الصنف', 'المتاح', 'الكمية'], ...lines.map((l) => l[2]), [], [company]]);
    } finally { await app.close(); }
  });
});

describe('pickers in place of long drop-downs', () => {
  test('the single count, the single transfer and the invoice party take their record by a typed code', async () => {
    const moves = [rec({ id: 'm_1', productId: 'p_2', warehouseId: 'w_1', qty: 6, unitCost: 15, kind: 'purchase', refType: 'x', note: '', date: '2026-01-02' })];
    const app = await openShop(server, { route: 'warehouses', db: shopDB({ stockmoves: moves }) });
    const { page } = app;
    try {
      await page.evaluate(() => openStockCount());
      await page.fill('.count-dlg #pick-productId', 'IT-٠٠٠٢');
      await page.press('.count-dlg #pick-productId', 'Enter');
      assert.equal(await page.textContent('.count-dlg .count-live'), 'الرصيد الحالي: 6 · الفرق: \u200E-6');
      // Leaving the box without a choice puts back the chosen product.
      await page.fill('.count-dlg #pick-productId', 'شاي');
      await page.press('.count-dlg #pick-productId', 'Tab');
      assert.equal(await page.inputValue('.count-dlg #pick-productId'), 'IT-0002 - سكر الأسرة');
      await page.fill('.count-dlg #f-counted', '4');
      await page.click('text=تسجيل الجرد');
      assert.equal(await lastToast(page), 'تم تسجيل الجرد CNT-0001');
      await page.evaluate(() => openTransfer());
      await page.fill('.transfer-dlg #pick-productId', '6221000000028');
      await page.press('.transfer-dlg #pick-productId', 'Enter');
      await page.fill('.transfer-dlg #f-qty', '3');
      await page.click('text=تنفيذ التحويل');
      assert.equal(await lastToast(page), 'تم التحويل TR-0001');
      assert.deepEqual(await page.evaluate(() => [stockOf('p_2', 'w_1'), stockOf('p_2', 'w_2')]), [1, 3]);
      await page.evaluate(() => openSaleInvoice());
      await page.fill('.inv #pick-inv-party', 'C-0002');
      await page.press('.inv #pick-inv-party', 'Enter');
      assert.equal(await page.evaluate(() => window.__inv.partyId), 'c_2');
    } finally { await app.close(); }
  });
});
