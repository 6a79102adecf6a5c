'use strict';
// The till by keyboard in Chromium: baskets sold by keys alone, a scanner's burst under the
// payment dialog, split and part payment, the customer chosen by keys, the till's warehouse, the
// numbers of refused sales,
// and the pay bar's count and what is still due while the amount is typed.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal } = require('./shell-support.js');
const { shopDB, seedShop, scan, basket, toasts, clearToasts, sales, chooseCustomer } = require('./pos-support.js');
const { typeKeys } = require('./screens-support.js');

let server;
const opened = [];
before(async () => { server = await startServer(); });
after(async () => {
  await Promise.all(opened.map((a) => a.close().catch(() => {})));
  await server.close();
});

async function shop() {
  const app = await openLocal(server, { localStorage: { 'zelta.db.v1': shopDB() } });
  opened.push(app);
  await seedShop(app.page);
  return app;
}

// A person's keys are a good tenth of a second apart; a scanner's a few milliseconds.
const HUMAN = { delay: 120 };
const pause = (page) => page.waitForTimeout(150);
const receiptShown = (page) => page.waitForSelector('.pos-receipt-modal', { timeout: 20000 });
const payOpen = async (page) => { await page.waitForSelector('#pos-confirm'); await page.waitForTimeout(100); };
const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);
// A scanner: the code and its Enter in one burst.
// A scanner's burst: every key of the code and its Enter 5 ms apart, as a scanner types them,
// stamped so that a busy machine does not spread them out.
const scanBurst = (page, code) => typeKeys(page, code + '\n', 5);
const year = new Date().getFullYear();

describe('a sale by keys alone', () => {
  test('three baskets: scan, choose among matches with the arrows, pay, confirm, next sale; the invoices as sold', async () => {
    const { page } = await shop();
    const baskets = [
      // what is scanned, the name typed and the arrow presses to the wanted match, the amount typed
      { scans: ['6221234567890', '6221234567890'], pick: ['جبنة', 2], received: '100', want: { total: 62.05, lines: [['p_cola', 2], ['p_roumi', 1]], received: 100 } },
      { scans: ['6220000000004'], pick: ['جبنة', 1], received: '', want: { total: 114.55, lines: [['p_tea', 1], ['p_white', 1]] } },
      { scans: ['AbC-123'], pick: null, received: '50', want: { total: 41.05, lines: [['p_white', 1]], received: 50 } },
    ];
    for (const b of baskets) {
      assert.equal(await focused(page), 'pos-code');
      for (const code of b.scans) await scanBurst(page, code);
      if (b.pick) {
        await page.keyboard.type(b.pick[0], HUMAN);
        for (let i = 0; i < b.pick[1]; i++) await page.keyboard.press('ArrowDown');
        assert.equal(await page.$$eval('.pos-hit.on', (x) => x.length), 1);
        await pause(page);
        await page.keyboard.press('Enter');
      }
      await pause(page);
      await page.keyboard.press('Enter'); // on the empty code field: the payment
      await payOpen(page);
      assert.equal(await focused(page), 'pos-received');
      if (b.received) await page.keyboard.type(b.received, HUMAN);
      await pause(page);
      await page.keyboard.press('Enter');
      await receiptShown(page);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.mask'));
    }
    const got = await page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale').map((i) => ({
      number: i.number, total: i.total, paid: i.paid, pay: i.paymentType, received: i.received === undefined ? null : i.received,
      lines: i.lines.map((l) => [l.productId, l.qty]).sort((a, b) => (a[0] < b[0] ? -1 : 1)) })));
    assert.deepEqual(got, baskets.map((b, i) => ({ number: 'S-' + year + '-0000' + (i + 1), total: b.want.total, paid: b.want.total,
      pay: 'cash', received: b.want.received || null, lines: b.want.lines })));
    assert.deepEqual(await basket(page), []);
  });

  test('F2 opens the payment and confirms it; Escape steps back to the code field', async () => {
    const { page } = await shop();
    await scanBurst(page, '6221234567890');
    await pause(page);
    await page.keyboard.press('F2');
    await payOpen(page);
    await page.keyboard.press('Escape');
    assert.equal(await page.$$eval('.pos-pay-modal', (x) => x.length), 0);
    assert.equal(await focused(page), 'pos-code');
    await page.keyboard.press('F2');
    await payOpen(page);
    await page.keyboard.press('F2');
    await receiptShown(page);
    assert.deepEqual((await sales(page)).map((s) => s.total), [10]);
  });
});

describe('shortcuts', () => {
  test('F1 lists the keys (the till\'s among them); "/" opens quick search; Alt with a digit goes to a main screen', async () => {
    const { page } = await shop();
    await page.keyboard.press('F1');
    await page.waitForSelector('.sc-modal');
    const help = await page.textContent('.sc-modal');
    for (const want of ['بحث سريع', 'نقطة البيع', 'F2', 'Alt+3']) assert.ok(help.includes(want), want);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Alt+Digit1');
    await page.waitForFunction(() => S.route === 'home');
    await page.keyboard.press('/');
    await page.waitForSelector('#qs-inp');
    assert.equal(await focused(page), 'qs-inp');
    await page.keyboard.type('كولا', HUMAN);
    await page.waitForSelector('#qs-res .qs-hit');
    await page.keyboard.press('Enter'); // the first result: the product, on the products screen
    await page.waitForFunction(() => S.route === 'products' && !document.querySelector('.mask'));
    await page.keyboard.press('Alt+Digit2');
    await page.waitForSelector('#pos-code');
    assert.equal(await focused(page), 'pos-code');
  });
});

describe('a scanner under the payment dialog', () => {
  test('a burst of digits and Enter into the focused amount changes nothing; the person\'s Enter then confirms what was typed', async () => {
    const { page } = await shop();
    await scanBurst(page, '6220000000004');
    await pause(page);
    await page.keyboard.press('Enter');
    await payOpen(page);
    await page.keyboard.type('100', HUMAN);
    await pause(page);
    for (const code of ['6221234567891', '6220000000005']) {
      await scanBurst(page, code);
      await pause(page);
      assert.equal(await page.inputValue('#pos-received'), '100');
      assert.match(await page.textContent('#pos-change'), /26\.50/);
    }
    assert.equal((await sales(page)).length, 0);
    assert.deepEqual(await basket(page), [['p_tea', 1, 73.5]]);
    await page.keyboard.press('Enter');
    await receiptShown(page);
    assert.deepEqual((await sales(page)).map((s) => [s.total, s.paid]), [[73.5, 73.5]]);
    assert.ok((await page.textContent('.pos-receipt-modal .receipt')).includes('26.50'));
  });
});

async function payBy(page, label) {
  await page.click('#pos-pay-btn');
  await payOpen(page);
  await page.click('.pay-opts button:text-is("' + label + '")');
  await payOpen(page);
}

describe('split and part payment', () => {
  test('cash and card in one sale move each box by its part; the receipt shows the split', async () => {
    const { page } = await shop();
    await scan(page, '6220000000004');
    await scan(page, '6221234567890');
    const before = await page.evaluate(() => ({ cash: cashBalance(), card: cardBalance() }));
    await payBy(page, 'مختلط');
    assert.equal(await focused(page), 'pos-cash-part');
    await page.fill('#pos-cash-part', '50');
    assert.match(await page.textContent('#pos-card-part'), /33\.50/);
    await page.click('#pos-confirm');
    await receiptShown(page);
    const after = await page.evaluate(() => {
      const inv = S.db.invoices[S.db.invoices.length - 1];
      return { cash: cashBalance(), card: cardBalance(), inv: [inv.paymentType, inv.paid, inv.paidCash, inv.paidCard],
        text: receiptText(inv) };
    });
    assert.deepEqual([after.cash - before.cash, after.card - before.card], [50, 33.5]);
    assert.deepEqual(after.inv, ['mixed', 83.5, 50, 33.5]);
    assert.ok(after.text.includes('نقداً: 50.00 ج.م') && after.text.includes('بالبطاقة: 33.50 ج.م'), after.text);
    const shown = await page.textContent('.pos-receipt-modal .receipt');
    assert.ok(shown.includes('مختلط') && shown.includes('بالبطاقة'), shown);
  });

  test('a part payment on account: the rest owed, the credit noted, the balance after it on the receipt', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await scan(page, '6221234567890');
    const cash = await page.evaluate(() => cashBalance());
    await payBy(page, 'آجل');
    await chooseCustomer(page, 'سعيد');
    await page.fill('#pos-paid-now', '8');
    assert.match(await page.textContent('#pos-due'), /12\.00/);
    await page.fill('#pos-paid-now', '25');
    await clearToasts(page);
    await page.click('#pos-confirm');
    assert.deepEqual(await toasts(page), ['المدفوع الآن يجب أن يكون بين صفر والإجمالي']);
    await page.fill('#pos-paid-now', '8');
    await page.click('#pos-confirm');
    await receiptShown(page);
    const got = await page.evaluate(() => ({ bal: customerBalance('c_said'), cash: cashBalance(),
      credit: S.db.audit.filter((a) => a.action === 'sale_credit').map((a) => a.detail.remaining),
      text: receiptText(S.db.invoices[S.db.invoices.length - 1]) }));
    assert.deepEqual([got.bal, got.cash - cash, got.credit], [12, 8, [12]]);
    assert.ok(got.text.includes('المتبقي: 12.00 ج.م') && got.text.includes('رصيد العميل: 12.00 ج.م'), got.text);
    assert.ok((await page.textContent('.pos-receipt-modal .receipt')).includes('رصيد العميل'));
  });
});

describe('the customer by keys', () => {
  test('typed into the customer box: Enter takes a match and not the sale, Escape keeps the choice, an emptied box is the cash customer', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await payBy(page, 'آجل');
    assert.equal(await page.getAttribute('#pos-party', 'placeholder'), 'عميل نقدي');
    // what is typed into the emptied box, the keys pressed then, and the customer and the box after them
    const steps = [
      { typed: 'سعي', keys: ['Enter'], party: 'c_said', box: 'سعيد · 0100 123 4567' },
      { typed: '765', keys: ['Escape'], party: 'c_said', box: 'سعيد · 0100 123 4567' },
      { typed: '', keys: ['Tab'], party: '', box: '' },
      { typed: 'C-c', keys: ['ArrowDown', 'ArrowDown', 'Enter'], party: 'c_none', box: 'عميل بلا هاتف' },
    ];
    for (const st of steps) {
      // (emptying the box is a key too: the keys keep a person's pace, or they would read as a scanner's)
      await pause(page);
      await page.fill('#pos-party', '');
      await pause(page);
      if (st.typed) await page.keyboard.type(st.typed, HUMAN);
      for (const k of st.keys) { await pause(page); await page.keyboard.press(k); }
      const now = await page.evaluate(() => ({ party: posState().partyId, box: document.getElementById('pos-party').value,
        open: !!document.querySelector('.pos-pay-modal'), sold: S.db.invoices.filter((i) => i.type === 'sale').length }));
      assert.deepEqual(now, { party: st.party, box: st.box, open: true, sold: 0 }, st.typed + ' ' + st.keys.join(' '));
    }
    // With no list under the box, Enter is the sale's.
    await page.focus('#pos-party');
    await pause(page);
    await page.keyboard.press('Enter');
    await receiptShown(page);
    assert.deepEqual((await sales(page)).map((x) => [x.pay, x.partyId]), [['credit', 'c_none']]);
    assert.equal(await page.evaluate(() => posState().partyId), '');
  });
});

describe('the till\'s warehouse', () => {
  test('chosen on the pay bar, kept on the device, sold from, and named by a stock refusal', async () => {
    const { page } = await shop();
    await page.evaluate(() => { insert('warehouses', { id: 'w_2', code: 'W-0002', name: 'فرع المعادي' });
      createInvoice({ type: 'purchase', warehouseId: 'w_2', paid: 0, paymentType: 'credit', lines: [{ productId: 'p_cola', qty: 3, price: 5 }] });
      render(); });
    await page.selectOption('#pos-wh', 'w_2');
    await page.evaluate(() => { go('home'); go('pos'); });
    await page.waitForSelector('#pos-code');
    assert.equal(await page.inputValue('#pos-wh'), 'w_2');
    assert.equal(await page.evaluate(() => localStorage.getItem('zelta.pos.warehouse')), 'w_2');
    assert.equal(await page.$eval('#pos-wh', (x) => x.selectedOptions[0].textContent), 'فرع المعادي');
    for (let i = 0; i < 4; i++) await scan(page, '6221234567890');
    await page.click('#pos-pay-btn');
    await payOpen(page);
    await clearToasts(page);
    await page.click('#pos-confirm');
    const t = await toasts(page);
    assert.ok(t.some((x) => x.includes('كولا') && x.includes('فرع المعادي') && x.includes('3')), t.join());
    await page.keyboard.press('Escape');
    await page.click('.pos-line .pl-step button[aria-label="إنقاص"]');
    await page.click('#pos-pay-btn');
    await payOpen(page);
    await page.click('#pos-confirm');
    await receiptShown(page);
    const got = await page.evaluate(() => ({ wh: S.db.invoices[S.db.invoices.length - 1].warehouseId,
      w1: stockOf('p_cola', 'w_1'), w2: stockOf('p_cola', 'w_2') }));
    assert.deepEqual(got, { wh: 'w_2', w1: 100, w2: 0 });
  });
});

describe('the cashier\'s figures', () => {
  test('a refused sale uses no number: the next sale takes the following one', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await page.click('#pos-pay-btn'); await payOpen(page); await page.click('#pos-confirm');
    await receiptShown(page);
    await page.click('.pos-receipt-modal button:text-is("بيع جديد")');
    for (let i = 0; i < 3; i++) await scan(page, '6220000000005');
    await page.click('#pos-pay-btn'); await payOpen(page);
    for (let i = 0; i < 3; i++) await page.click('#pos-confirm'); // refused each time
    await page.keyboard.press('Escape');
    await page.evaluate(() => posEmpty());
    await scan(page, '6221234567890');
    await page.click('#pos-pay-btn'); await payOpen(page); await page.click('#pos-confirm');
    await receiptShown(page);
    assert.deepEqual((await sales(page)).map((s) => s.number), ['S-' + year + '-00001', 'S-' + year + '-00002']);
  });

  test('the pay bar counts lines, not quantities; the dialog shows what is still due as the amount is typed', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await scan(page, '6220000000004');
    await page.fill('.pos-line[data-product="p_tea"] .pl-qty', '1.5');
    await page.press('.pos-line[data-product="p_tea"] .pl-qty', 'Tab');
    assert.ok((await page.textContent('#pos-count')).startsWith('2 صنف'), await page.textContent('#pos-count'));
    await page.click('#pos-pay-btn');
    await payOpen(page);
    await page.fill('#pos-received', '100');
    const figs = await page.evaluate(() => ['pos-change', 'pos-paid', 'pos-due'].map((id) => document.getElementById(id) && document.getElementById(id).textContent));
    assert.match(figs[0], /0\.00/);
    assert.match(figs[1], /100\.00/);
    assert.match(figs[2], /20\.25/);
    await page.fill('#pos-received', '130');
    assert.equal(await page.$$eval('#pos-due', (x) => x.length), 0);
    assert.match(await page.textContent('#pos-change'), /9\.75/);
  });
});
