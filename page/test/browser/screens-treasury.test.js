// The treasury: balances of both accounts, the account filter with the running balance of the
// chosen account, the voucher list with its cancel action (none on reversed vouchers or their
// reversals), the voucher forms with their party picker and their permissions, and a voucher of
// unknown kind.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openShop, lastToast, shot, shopDB, rec, PHONE, EVIL } = require('./screens-support.js');

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

const money = (n) => '\u202A' + n + '\u00A0ج.م\u202C';
const voucher = (o) => rec({ status: 'approved', method: 'cash', category: '', notes: '', partyId: null, partyName: '', ...o });

// Cash opens at 100; a receipt of 80 by card, a payment of 150 in cash (cash goes to -50), an
// expense of 30 by bank transfer and a cancelled income.
const VOUCHERS = [
  voucher({ id: 'v_1', kind: 'receipt', number: 'RC-0001', date: '2026-01-02', amount: 80, method: 'card', partyId: 'c_1', partyName: 'محمود حسن', createdAt: '2026-01-02T08:00:00.000Z' }),
  voucher({ id: 'v_2', kind: 'payment', number: 'PV-0001', date: '2026-01-03', amount: 150, partyId: 's_1', partyName: EVIL, createdAt: '2026-01-03T08:00:00.000Z' }),
  voucher({ id: 'v_3', kind: 'expense', number: 'EX-0001', date: '2026-01-04', amount: 30, method: 'bank', category: 'كهرباء', createdAt: '2026-01-04T08:00:00.000Z' }),
  voucher({ id: 'v_4', kind: 'income', number: 'IN-0001', date: '2026-01-05', amount: 500, status: 'cancelled', category: 'عمولة', createdAt: '2026-01-05T08:00:00.000Z' }),
  voucher({ id: 'v_5', kind: 'gift', number: 'GF-0001', date: '2026-01-06', amount: 9, createdAt: '2026-01-06T08:00:00.000Z' }),
];

function treasuryDB(extra) {
  const db = JSON.parse(shopDB({ vouchers: VOUCHERS, ...extra }));
  db.settings.openingCash = 100;
  return JSON.stringify(db);
}

const table = (n) => `[...document.querySelectorAll('#view .card')][${n}].querySelectorAll('tbody tr')`;

describe('treasury', () => {
  test('balances, the account filter with each account running balance, and the voucher list', async () => {
    const app = await openShop(server, { route: 'treasury', db: treasuryDB() });
    const { page } = app;
    try {
      const kpis = await page.$$eval('#view .kpi', (k) => k.map((x) => [x.querySelector('.kpi-l').textContent, x.querySelector('.kpi-v').textContent, x.className]));
      assert.deepEqual(kpis, [
        ['النقدية', money('\u200E-50.00'), 'kpi r'], ['حساب البطاقة', money('50.00'), 'kpi g'],
        ['الإجمالي', money('0.00'), 'kpi'], ['سندات القبض', money('80.00'), 'kpi'],
      ]);
      const moves = () => page.evaluate((sel) => [...eval(sel)].map((tr) => [...tr.cells].map((c) => c.textContent)), table(0));
      const all = await moves();
      assert.deepEqual(all.map((r) => r[1]), ['سند غير معروف النوع GF-0001', 'مصروف EX-0001', 'سند صرف PV-0001 · ' + EVIL, 'سند قبض RC-0001 · محمود حسن']);
      assert.deepEqual(all[0].slice(2), ['نقدية', '', '', money('\u200E-50.00')]);
      assert.deepEqual(all[2].slice(2), ['نقدية', '', money('150.00'), money('\u200E-50.00')]);
      const colours = await page.evaluate((sel) => [...eval(sel)].map((tr) => tr.cells[5].querySelector('span').className), table(0));
      assert.deepEqual(colours, ['t-bad', '', 't-bad', '']);
      await page.click('#view .acct-seg >> text=البطاقة');
      const card = await moves();
      assert.deepEqual(card.map((r) => [r[2], r[3], r[4], r[5]]), [['بطاقة', '', money('30.00'), money('50.00')], ['بطاقة', money('80.00'), '', money('80.00')]]);
      assert.equal(await page.evaluate(() => S.ui.acct), 'card');
      const vouchers = await page.evaluate((sel) => [...eval(sel)].map((tr) => [...tr.cells].map((c) => c.textContent)), table(1));
      assert.deepEqual(vouchers.map((r) => [r[0], r[2], r[3], r[5], r[6]]), [
        ['GF-0001', 'سند غير معروف النوع', '-', 'معتمد', 'إلغاء'],
        ['IN-0001', 'إيراد آخر', 'عمولة', 'ملغى', ''],
        ['EX-0001', 'مصروف', 'كهرباء', 'معتمد', 'إلغاء'],
        ['PV-0001', 'سند صرف', EVIL, 'معتمد', 'إلغاء'],
        ['RC-0001', 'سند قبض', 'محمود حسن', 'معتمد', 'إلغاء'],
      ]);
      assert.equal(await page.textContent('#view .card >> nth=1 >> .pill'), '5 سند');
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      await shot(page, 'treasury-wide');
    } finally { await app.close(); }
  });

  test('cancelling a voucher takes it out of the balances; a reversed expense and its reversal offer no cancel', async () => {
    const app = await openShop(server, { route: 'treasury', db: treasuryDB() });
    const { page } = app;
    try {
      await page.evaluate(() => { reverseVoucher('v_3', 'خطأ'); render(); });
      const acts = await page.evaluate((sel) => Object.fromEntries([...eval(sel)].map((tr) => [tr.cells[0].textContent, tr.cells[6].textContent])), table(1));
      assert.equal(acts['EX-0001'], '');
      assert.equal(acts['IN-0002'], '');
      assert.equal(acts['RC-0001'], 'إلغاء');
      await page.evaluate(() => askCancelVoucher('v_1'));
      await page.waitForSelector('.cancel-dlg');
      assert.equal(await page.textContent('.cancel-dlg h3'), 'إلغاء سند قبض RC-0001');
      await shot(page, 'voucher-cancel-wide');
      await page.click('.cancel-dlg .btn.d');
      assert.equal(await lastToast(page), 'تم الإلغاء');
      assert.deepEqual(await page.evaluate(() => [cardBalance(), customerBalance('c_1')]), [0, 0]);
      const rc = await page.evaluate((sel) => [...eval(sel)].find((tr) => tr.cells[0].textContent === 'RC-0001').cells[5].textContent, table(1));
      assert.equal(rc, 'ملغى');
    } finally { await app.close(); }
  });

  test('the voucher forms: the party selector, the refusal of a zero amount, a bank expense in the card account', async () => {
    const app = await openShop(server, { route: 'treasury', db: treasuryDB({ vouchers: [] }) });
    const { page } = app;
    try {
      await page.click('#view .page-head >> text=سند صرف');
      await page.waitForSelector('.voucher-dlg');
      assert.deepEqual(await page.$$eval('.voucher-dlg [data-field="partyId"]', (f) => f.map((x) => [x.type, x.value])), [['hidden', 's_1']]);
      assert.equal(await page.inputValue('.voucher-dlg #pick-partyId'), 'S-0001 - شركة الشاي المتحدة');
      await page.click('text=حفظ السند');
      assert.equal(await lastToast(page), 'المبلغ يجب أن يكون أكبر من صفر');
      assert.equal(await page.locator('.voucher-dlg').count(), 1);
      await page.evaluate(() => closeTopModal());
      await page.click('#view .page-head >> text=مصروف');
      await page.waitForSelector('.voucher-dlg #f-category');
      await page.fill('.voucher-dlg #f-amount', '45');
      await page.fill('.voucher-dlg #f-category', 'إيجار');
      await page.selectOption('.voucher-dlg #f-method', 'bank');
      await shot(page, 'voucher-form-wide');
      await page.click('text=حفظ السند');
      assert.equal(await lastToast(page), 'تم حفظ مصروف EX-0001');
      assert.deepEqual(await page.evaluate(() => [cashBalance(), cardBalance()]), [100, -45]);
      await page.evaluate(() => { S.db.customers = []; openVoucher('receipt'); });
      assert.equal(await lastToast(page), 'أضف عميلاً أولاً');
    } finally { await app.close(); }
  });

  test('the voucher party is typed in: code, phone or name with the arrows; left without a choice it stays the first', async () => {
    const pad = (i) => String(i).padStart(4, '0');
    const db = JSON.parse(treasuryDB({ vouchers: [] }));
    for (let i = 3; i <= 40; i++) db.customers.push(rec({ id: 'c_' + i, code: 'C-' + pad(i), name: 'عميل ' + i, phone: '0109' + pad(i), openingBalance: 0 }));
    db.customers.push(rec({ id: 'c_99', code: 'C-0099', name: EVIL, phone: '', openingBalance: 0 }));
    const app = await openShop(server, { route: 'treasury', db: JSON.stringify(db) });
    const { page } = app;
    try {
      // the kind, what is typed into the party box, the keys then, the party saved and the matches listed
      const cases = [
        { kind: 'receipt', typed: 'C-0031', keys: ['Enter'], party: 'c_31' },
        { kind: 'receipt', typed: '٠١٠٩٠٠٠٧', keys: ['Enter'], party: 'c_7' },
        { kind: 'receipt', typed: 'عميل 3', keys: ['ArrowDown', 'ArrowDown', 'Enter'], party: 'c_30' },
        { kind: 'receipt', typed: 'لا أحد', keys: ['Tab'], party: 'c_1' },
        { kind: 'receipt', typed: 'C-0099', keys: ['Enter'], party: 'c_99', hits: [EVIL] },
        { kind: 'payment', typed: 'الشاي', keys: ['Enter'], party: 's_1' },
      ];
      for (const c of cases) {
        await page.evaluate((k) => openVoucher(k), c.kind);
        await page.fill('.voucher-dlg #pick-partyId', c.typed);
        if (c.hits) assert.deepEqual(await page.$$eval('.voucher-dlg .pp-hit b', (b) => b.map((x) => x.textContent)), c.hits);
        for (const k of c.keys) await page.press('.voucher-dlg #pick-partyId', k);
        await page.fill('.voucher-dlg #f-amount', '10');
        await page.click('.voucher-dlg >> text=حفظ السند');
        await page.waitForFunction(() => !document.querySelector('.voucher-dlg'));
        const saved = await page.evaluate(() => S.db.vouchers[S.db.vouchers.length - 1]);
        assert.deepEqual([saved.kind, saved.partyId, saved.amount], [c.kind, c.party, 10], c.typed);
      }
      assert.equal(await page.evaluate(() => window.__xss), undefined);
    } finally { await app.close(); }
  });

  test('a device profile with the treasury but not the expenses list records an expense from the treasury', async () => {
    const db = JSON.parse(treasuryDB());
    db.appusers = [rec({ id: 'u_admin', name: 'المدير', role: 'admin', perms: {}, active: true }),
      rec({ id: 'u_2', name: 'أمين الخزينة', role: 'user', perms: { treasury: true }, active: true })];
    const app = await openShop(server, { route: 'treasury', db: JSON.stringify(db) });
    const { page } = app;
    try {
      await page.evaluate(() => { S.actorId = 'u_2'; render(); });
      const buttons = await page.$$eval('#view .page-head .btn', (b) => b.map((x) => x.textContent));
      assert.deepEqual(buttons, ['سند قبض', 'سند صرف', 'مصروف', 'إيراد آخر', 'قائمة المصروفات']);
      await page.click('#view .page-head .btn >> text=مصروف');
      await page.waitForSelector('.mask .modal');
      assert.match(await page.textContent('.mask .modal h3'), /مصروف/);
      assert.equal(await page.locator('#view tbody >> text=إلغاء').count(), 0);
    } finally { await app.close(); }
  });

  test('on a phone movements and vouchers are cards with signed, coloured amounts', async () => {
    const app = await openShop(server, { route: 'treasury', db: treasuryDB(), viewport: PHONE });
    const { page } = app;
    try {
      const first = await page.$eval('#view .card .mcard:nth-child(2)', (c) => [c.querySelector('.mc-amt').textContent, c.querySelector('.mc-amt').className, c.querySelector('.mc-mid').textContent]);
      assert.deepEqual(first, ['-' + money('30.00'), 'mc-amt t-bad', '04/01/2026 · البطاقة · الرصيد بعدها ' + money('50.00')]);
      await shot(page, 'treasury-phone');
      await page.evaluate(() => openVoucher('receipt'));
      await page.waitForSelector('.voucher-dlg');
      await shot(page, 'voucher-form-phone');
    } finally { await app.close(); }
  });
});
