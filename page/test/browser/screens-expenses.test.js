// The expenses screen: an expense round trip with its reversal, the duplicate guard, cancelled
// expenses out of the sums, a category added from the form, the period filter, screenshots.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB, shotPath } = require('./shell-support.js');
const { lastToast, moneyText: M } = require('./screens-shop.js');

let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/expenses' });
});
after(async () => { await app.close(); await server.close(); });

const listRows = (page) => page.evaluate(() => $$('#view .blist table.tbl tbody tr').map((tr) => Array.from(tr.cells, (c) => c.textContent.trim())));
const catRows = (page) => page.evaluate(() => $$('#view .card')[1].querySelectorAll('tbody tr').length
  ? Array.from($$('#view .card')[1].querySelectorAll('tbody tr'), (tr) => Array.from(tr.cells, (c) => c.textContent.trim())) : $$('#view .card')[1].textContent);
const chip = (page) => page.textContent('#view .card-h .chip');

async function fillExpense(page, { amount, category, method, notes }) {
  await page.click('text=+ مصروف');
  await page.fill('.modal [data-field="amount"]', String(amount));
  if (category) await page.selectOption('.modal [data-field="category"]', category);
  if (method) await page.selectOption('.modal [data-field="method"]', method);
  if (notes) await page.fill('.modal [data-field="notes"]', notes);
}

describe('expenses screen', () => {
  test('an expense from the card account, its duplicate refused, then reversed', async () => {
    const { page } = app;
    assert.match(await page.textContent('#view'), /لا توجد مصروفات في هذه الفترة/);
    await fillExpense(page, { amount: 300, category: 'إيجار', method: 'bank' });
    await page.click('#exp-save');
    assert.equal(await lastToast(page, 'ok'), 'تم تسجيل المصروف EX-0001');
    assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
    const today = await page.evaluate(() => fmtDate(todayISO()));
    assert.deepEqual(await listRows(page), [['EX-0001', today, 'إيجار', 'بطاقة', M('300.00'), '-', 'عكس']]);
    assert.equal(await chip(page), 'الإجمالي: ' + M('300.00'));
    assert.equal(await page.$eval('#view .card-h .chip', (c) => c.className), 'chip warn');
    assert.deepEqual(await catRows(page), [['إيجار', M('300.00')]]);
    assert.deepEqual(await page.evaluate(() => [cardBalance(), cashBalance()]), [-300, 0]);

    // The same expense again within four seconds: refused, the form stays open and usable.
    await fillExpense(page, { amount: 300, category: 'إيجار', method: 'bank' });
    await page.click('#exp-save');
    assert.equal(await lastToast(page, 'bad'), 'تم تسجيل هذه العملية بالفعل');
    assert.deepEqual(await page.evaluate(() => [$$('.mask').length, $('#exp-save').disabled, S.db.vouchers.length]), [1, false, 1]);
    await page.click('.modal-f >> text=إلغاء');

    await page.click('#view tbody >> text=عكس');
    assert.equal(await page.textContent('.modal.confirm h3'), 'عكس مصروف');
    assert.equal(await page.$eval('.modal.confirm .box', (b) => b.className), 'box info', 'the plain style');
    await page.click('.modal.confirm >> text=تأكيد');
    assert.equal(await lastToast(page, 'ok'), 'تم العكس بسند IN-0001');
    assert.deepEqual(await listRows(page), [
      ['IN-0001', today, 'عكس إيجار عكس', 'بطاقة', '-' + M('300.00'), '-', ''],
      ['EX-0001', today, 'إيجار', 'بطاقة', M('300.00'), '-', 'معكوس'],
    ]);
    assert.equal(await chip(page), 'الإجمالي: ' + M('0.00'));
    assert.equal(await page.$eval('#view .card-h .chip', (c) => c.className), 'chip ok');
    assert.deepEqual(await catRows(page), [['إيجار', M('300.00')], ['عكس إيجار', M('\u200E-300.00')]]);
    assert.equal(await page.evaluate(() => cardBalance()), 0);
  });

  test('a cancelled expense is tagged, has no action and stays out of every sum; no category counts as بدون فئة', async () => {
    const { page } = app;
    await page.evaluate(() => {
      const a = createVoucher({ kind: 'expense', amount: 80, category: '', method: 'cash', date: '2026-02-01' });
      const b = createVoucher({ kind: 'expense', amount: 45, category: 'كهرباء', method: 'cash', date: '2026-02-02' });
      cancelVoucher(b.id, 'خطأ');
      S.ui.expFrom = '2026-02-01'; S.ui.expTo = '2026-02-28';
      render();
      return a.id;
    });
    assert.deepEqual(await listRows(page), [
      ['EX-0003', '02/02/2026', 'كهرباء', 'نقدية', M('45.00'), '-', 'ملغى'],
      ['EX-0002', '01/02/2026', '-', 'نقدية', M('80.00'), '-', 'عكس'],
    ]);
    assert.equal(await chip(page), 'الإجمالي: ' + M('80.00'));
    assert.deepEqual(await catRows(page), [['بدون فئة', M('80.00')]]);

    // A start after the end lists nothing; clearing both lists everything.
    await page.fill('#view .flow-filter input >> nth=0', '2026-03-01');
    await page.dispatchEvent('#view .flow-filter input >> nth=0', 'change');
    await page.evaluate(() => { S.ui.expTo = '2026-02-28'; render(); });
    assert.match(await page.textContent('#view'), /لا توجد مصروفات في هذه الفترة/);
    assert.match(await page.textContent('#view'), /لا توجد فئات في هذه الفترة/);
    await page.evaluate(() => { S.ui.expFrom = ''; S.ui.expTo = ''; render(); });
    assert.equal((await listRows(page)).length, 4);
  });

  test('a category added from the form keeps what was typed and is chosen; a duplicate is refused as typed', async () => {
    const { page } = app;
    await fillExpense(page, { amount: 55.5, method: 'bank', notes: 'فاتورة <كهرباء>' });
    await page.fill('#exp-newcat', 'إيجار');
    await page.click('text=إضافة الفئة');
    assert.equal(await lastToast(page, 'bad'), 'هذه الفئة موجودة');
    assert.equal(await page.inputValue('#exp-newcat'), 'إيجار');
    await page.fill('#exp-newcat', 'صيانة');
    await page.click('text=إضافة الفئة');
    assert.equal(await lastToast(page, 'ok'), 'أضيفت الفئة: صيانة');
    const form = await page.evaluate(() => ({ amount: $('.modal [data-field="amount"]').value, cat: $('.modal [data-field="category"]').value,
      method: $('.modal [data-field="method"]').value, notes: $('.modal [data-field="notes"]').value,
      cats: $$('.modal [data-field="category"] option').map((o) => o.value), dialogs: $$('.mask').length }));
    assert.deepEqual(form, { amount: '55.5', cat: 'صيانة', method: 'bank', notes: 'فاتورة <كهرباء>',
      cats: ['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة', 'صيانة'], dialogs: 1 });
    await page.click('#exp-save');
    assert.match(await lastToast(page, 'ok'), /^تم تسجيل المصروف EX-0004$/);
    assert.equal(await page.evaluate(() => S.db.vouchers.find((v) => v.number === 'EX-0004').category), 'صيانة');
  });

  test('screenshots of the screen at both sizes; the phone draws cards', async () => {
    const { page } = app;
    await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); render(); });
    await page.screenshot({ path: shotPath('expenses-wide'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await page.evaluate(() => render());
      const cards = await page.evaluate(() => $$('#view .mob-list')[0].querySelectorAll('.mcard').length);
      assert.equal(cards, 5);
      assert.equal(await page.$$eval('#view .mcard button', (b) => b.map((x) => x.textContent).join('|')), 'عكس المصروف|عكس المصروف');
      await page.screenshot({ path: shotPath('expenses-phone'), fullPage: true });
    } finally { await page.setViewportSize({ width: 1400, height: 880 }); }
  });
});
