'use strict';
// The cashier's sale in Chromium: scanning and the match list, line edits in Western and
// Arabic-Indic digits, the payment kinds, the invoice's own total on every figure, one sale per
// confirmation, nothing reaching the basket under the payment dialog, a failed write, stock
// refusals, and record texts shown literally.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal } = require('./shell-support.js');
const { shopDB, seedShop, scan, basket, toasts, clearToasts, sales, editLine, chooseCustomer, XSS_PRODUCT, XSS_CUSTOMER } = require('./pos-support.js');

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

async function pay(page, kind) {
  await page.click('#pos-pay-btn');
  await page.waitForSelector('#pos-confirm');
  if (kind) {
    await page.click('.pay-opts button:text-is("' + { cash: 'نقدي', card: 'بطاقة', credit: 'آجل' }[kind] + '")');
    await page.waitForSelector('#pos-confirm');
  }
}

// Generous: a loaded machine (the whole suite at once) is slow to store and draw.
const receiptShown = (page) => page.waitForSelector('.pos-receipt-modal', { timeout: 20000 });
const modalCount = (page) => page.evaluate(() => document.querySelectorAll('.mask').length);

describe('scanning and the match list', () => {
  test('a code is matched by its digits: Arabic-Indic scanned against Western stored, and the other way round', async () => {
    const { page } = await shop();
    await scan(page, '٦٢٢١٢٣٤٥٦٧٨٩٠');
    assert.deepEqual(await basket(page), [['p_cola', 1, 10]]);
    // A barcode saved in Arabic-Indic digits is found by the scanner's Western ones.
    await page.evaluate(() => { S.db.products.find((p) => p.id === 'p_white').barcode = '٧٧٧٠٠٠١'; });
    await scan(page, '7770001');
    assert.deepEqual(await basket(page), [['p_cola', 1, 10], ['p_white', 1, 41.05]]);
  });

  test('one code three times is one line of 3; letter case and spaces are ignored; two matches ask for a choice', async () => {
    const { page } = await shop();
    for (let i = 0; i < 3; i++) await scan(page, '6221234567890');
    assert.deepEqual(await basket(page), [['p_cola', 3, 10]]);
    assert.equal(await page.inputValue('#pos-code'), '');
    await scan(page, '  aBc-123 ');
    assert.deepEqual(await basket(page), [['p_cola', 3, 10], ['p_white', 1, 41.05]]);

    await scan(page, 'جبنة');
    assert.ok((await toasts(page)).includes('أكثر من صنف مطابق، اختر من القائمة'));
    assert.deepEqual(await page.$$eval('#pos-hits .pos-hit b', (b) => b.map((x) => x.textContent)), ['جبنة بيضاء', 'جبنة رومي']);
    await page.click('#pos-hits .pos-hit:has-text("رومي")');
    assert.deepEqual((await basket(page)).map((l) => l[0]), ['p_cola', 'p_white', 'p_roumi']);
    assert.equal(await page.$$eval('#pos-hits .pos-hit', (h) => h.length), 0);

    await clearToasts(page);
    await scan(page, 'لا شيء يطابق');
    assert.deepEqual(await toasts(page), ['لا يوجد صنف بهذا الكود أو الاسم']);
    // a partial name with one match adds it at once
    await scan(page, 'شا');
    assert.deepEqual((await basket(page)).pop(), ['p_tea', 1, 73.5]);
  });

  test('typing keeps the focus and the caret, and redraws only the match list', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    const marked = await page.evaluate(() => { const c = document.getElementById('pos-cart'); c.dataset.mark = 'kept'; return true; });
    assert.ok(marked);
    await page.click('#pos-code');
    await page.keyboard.type('جبن');
    assert.equal(await page.$$eval('#pos-hits .pos-hit', (h) => h.length), 2);
    const state = await page.evaluate(() => ({ focus: document.activeElement.id, caret: document.activeElement.selectionStart,
      mark: document.getElementById('pos-cart').dataset.mark, q: posState().q }));
    assert.deepEqual(state, { focus: 'pos-code', caret: 3, mark: 'kept', q: 'جبن' });
  });
});

describe('line edits', () => {
  test('quantity and price read Western and Arabic-Indic digits; unreadable text keeps the value; 0 and stepping below 1 remove', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await scan(page, 'AbC-123');
    const steps = [
      ['p_cola', 'qty', '٢', [['p_cola', 2, 10], ['p_white', 1, 41.05]]],
      ['p_cola', 'price', '١٥', [['p_cola', 2, 15], ['p_white', 1, 41.05]]],
      ['p_cola', 'qty', 'كمية', [['p_cola', 2, 15], ['p_white', 1, 41.05]]],
      ['p_cola', 'price', 'سعر', [['p_cola', 2, 15], ['p_white', 1, 41.05]]],
      ['p_cola', 'price', '-3', [['p_cola', 2, 0], ['p_white', 1, 41.05]]],
      ['p_white', 'qty', '۱٫۵', [['p_cola', 2, 0], ['p_white', 1.5, 41.05]]],
      ['p_cola', 'qty', '0', [['p_white', 1.5, 41.05]]],
    ];
    for (const [id, field, text, want] of steps) {
      await editLine(page, id, field, text);
      assert.deepEqual(await basket(page), want, field + ' ' + text);
    }
    // the field shows what the line holds, and the bar the invoice's total
    assert.equal(await page.inputValue('.pos-line[data-product="p_white"] .pl-qty'), '1.5');
    assert.match(await page.textContent('#pos-total'), /61\.58/);
    await page.click('.pos-line[data-product="p_white"] button[aria-label="زيادة"]');
    assert.deepEqual(await basket(page), [['p_white', 2.5, 41.05]]);
    await editLine(page, 'p_white', 'qty', '1');
    await page.click('.pos-line[data-product="p_white"] button[aria-label="إنقاص"]');
    assert.deepEqual(await basket(page), []);
    assert.equal(await page.isDisabled('#pos-pay-btn'), true);
  });

  test('without the price permission the price is shown, not editable', async () => {
    const { page } = await shop();
    await page.evaluate(() => {
      insert('appusers', { id: 'u_cashier', name: 'كاشير', role: 'user', active: true, perms: { sales: true } });
      S.actorId = 'u_cashier';
    });
    await scan(page, '6221234567890');
    assert.equal(await page.$$eval('input.pl-price', (x) => x.length), 0);
    assert.equal((await page.textContent('.pos-line .pl-fixed')).trim(), '10.00');
    await page.evaluate(() => posSet('p_cola', 'price', '1'));
    assert.deepEqual(await basket(page), [['p_cola', 1, 10]]);
    assert.ok((await toasts(page)).includes('لا تملك صلاحية لهذه العملية'));
  });
});

describe('payment', () => {
  test('cash exact, short (refused), with change, in Arabic-Indic digits, and unreadable (refused)', async () => {
    const { page } = await shop();
    const cases = [
      // received as typed, the toast wanted (null: the sale goes through), the change shown on the receipt
      ['50', 'المبلغ المستلم أقل من الإجمالي', null],
      ['مئة', 'اكتب المبلغ المستلم بالأرقام', null],
      ['100', null, '26.50'],
      ['١٠٠', null, '26.50'],
      ['٧٣٫٥', null, ''],
      [null, null, ''],
    ];
    let sold = 0;
    for (const [received, refusal, change] of cases) {
      await scan(page, '6220000000004');
      await pay(page);
      assert.match(await page.textContent('#pos-pay-total'), /73\.50/);
      if (received !== null) await page.fill('#pos-received', received);
      await clearToasts(page);
      await page.click('#pos-confirm');
      if (refusal) {
        assert.deepEqual(await toasts(page), [refusal]);
        assert.equal((await sales(page)).length, sold);
        assert.deepEqual(await basket(page), [['p_tea', 1, 73.5]]);
        await page.click('.pos-pay-modal button:text-is("رجوع")');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'pos-code');
        await page.evaluate(() => posEmpty());
        continue;
      }
      await receiptShown(page);
      sold++;
      const box = await page.$('.pos-change-box');
      assert.equal(box ? (await box.textContent()).includes(change) : '', change ? true : '', String(received));
      const last = (await sales(page)).pop();
      assert.deepEqual([last.total, last.paid, last.pay, last.acct], [73.5, 73.5, 'cash', 'cash']);
      await page.click('.pos-receipt-modal button:text-is("بيع جديد")');
    }
    assert.equal((await sales(page)).length, 4);
  });

  test('the quarter-kilo basket is 20.78 on the bar, the dialog, the receipt and in the cash box', async () => {
    const { page } = await shop();
    const cashBefore = await page.evaluate(() => cashBalance());
    await scan(page, 'AbC-123');
    await scan(page, '6221234567891');
    await editLine(page, 'p_white', 'qty', '0.25');
    await editLine(page, 'p_roumi', 'qty', '٠٫٢٥');
    assert.match(await page.textContent('#pos-total'), /20\.78/);
    await pay(page);
    assert.match(await page.textContent('.pos-pay-modal .modal-h h3'), /20\.78/);
    assert.match(await page.textContent('#pos-pay-total'), /20\.78/);
    assert.equal(await page.inputValue('#pos-received'), '20.78');
    assert.match(await page.textContent('#pos-change'), /0\.00/);
    await page.click('#pos-confirm');
    await receiptShown(page);
    const receiptTotal = await page.textContent('.pos-receipt-modal .r-total .r-v');
    assert.match(receiptTotal, /20\.78/);
    const after = await page.evaluate(() => {
      const inv = S.db.invoices[S.db.invoices.length - 1];
      return { cash: cashBalance(), t: invoiceTotals(inv), lines: inv.lines.map((l) => l.total) };
    });
    assert.equal(after.cash - cashBefore, 20.78);
    assert.deepEqual([after.t.total, after.t.paid, after.t.remaining], [20.78, 20.78, 0]);
    assert.deepEqual(after.lines, [10.26, 10.51]); // the rounded line nets alone would give 20.77
  });

  test('credit needs a customer, shows the whole total as owed and notes the credit before storing; card goes to the card account', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await pay(page, 'credit');
    assert.ok((await page.textContent('.pos-pay-modal label[for="pos-party"]')).includes('(مطلوب للبيع الآجل)'));
    assert.equal(await page.$$eval('#pos-received', (x) => x.length), 0);
    assert.ok((await page.textContent('.pos-pay-modal .modal-b')).includes('المتبقي على العميل'));
    assert.match(await page.textContent('.pos-pay-modal .kv:last-child b'), /10\.00/);
    await page.click('#pos-confirm');
    assert.ok((await toasts(page)).includes('اختر العميل للبيع الآجل'));
    assert.equal((await sales(page)).length, 0);
    await chooseCustomer(page, '0100 123 4567');
    // the credit note is written before the flush the receipt waits for
    await page.evaluate(() => {
      const real = flushLocal;
      window.__auditAtFlush = null;
      flushLocal = () => { window.__auditAtFlush = S.db.audit.filter((a) => a.action === 'sale_credit').map((a) => a.detail.remaining); flushLocal = real; return real(); };
    });
    await page.click('#pos-confirm');
    await receiptShown(page);
    const credit = await page.evaluate(() => ({ bal: customerBalance('c_said'), atFlush: window.__auditAtFlush,
      inv: S.db.invoices[S.db.invoices.length - 1].paid }));
    assert.deepEqual(credit, { bal: 10, atFlush: [10], inv: 0 });
    assert.ok((await page.textContent('.pos-receipt-modal .receipt')).includes('المتبقي'));
    await page.click('.pos-receipt-modal button:text-is("بيع جديد")');

    const before = await page.evaluate(() => ({ cash: cashBalance(), card: cardBalance() }));
    await scan(page, '6221234567890');
    await scan(page, '6221234567890');
    await pay(page, 'card');
    await page.click('#pos-confirm');
    await receiptShown(page);
    const after = await page.evaluate(() => ({ cash: cashBalance(), card: cardBalance() }));
    assert.deepEqual([after.cash - before.cash, after.card - before.card], [0, 20]);
    assert.deepEqual((await sales(page)).map((s) => [s.pay, s.acct, s.paid]), [['credit', 'cash', 0], ['card', 'card', 20]]);
  });

  test('selling more than the warehouse holds is refused and keeps the dialog and the basket', async () => {
    const { page } = await shop();
    for (let i = 0; i < 3; i++) await scan(page, '6220000000005');
    await pay(page);
    await page.click('#pos-confirm');
    const t = await toasts(page);
    assert.ok(t.some((x) => x.includes('صنف قليل') && x.includes('فقط')), t.join());
    assert.deepEqual(await basket(page), [['p_low', 3, 7]]);
    assert.equal(await page.$$eval('.pos-pay-modal', (x) => x.length), 1);
    assert.equal((await sales(page)).length, 0);
  });
});

describe('one sale per confirmation', () => {
  test('a double click and repeated Enter on the confirm button give one invoice; the basket is gone behind the receipt', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await pay(page);
    await clearToasts(page);
    // a slow disk: the second click lands while the first sale is still being stored
    await page.evaluate(() => {
      const real = flushLocal;
      flushLocal = () => new Promise((r) => setTimeout(r, 300)).then(real).finally(() => { flushLocal = real; });
    });
    await page.dblclick('#pos-confirm');
    await receiptShown(page);
    assert.equal((await sales(page)).length, 1);
    assert.deepEqual(await toasts(page), []); // the second click was ignored, not refused
    assert.equal(await modalCount(page), 1);
    // behind the receipt the cashier is already empty, and closing by Escape leaves it so
    assert.equal(await page.$$eval('#root .pos-line', (x) => x.length), 0);
    await page.keyboard.press('Escape');
    assert.equal(await modalCount(page), 0);
    assert.equal(await page.$$eval('.pos-line', (x) => x.length), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pos-code');

    await scan(page, '6221234567890');
    await pay(page);
    await page.focus('#pos-confirm');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await receiptShown(page);
    assert.equal((await sales(page)).length, 2);
  });

  test('a scan typed under the open payment dialog changes nothing; a changed basket reopens the dialog', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await pay(page);
    await page.focus('#pos-code'); // a field of the page behind cannot take the focus
    await page.keyboard.type('6221234567891');
    await page.keyboard.press('Enter');
    await page.mouse.click(5, 400); // the mask, over the page
    assert.deepEqual(await basket(page), [['p_cola', 1, 10]]);
    assert.equal(await page.evaluate(() => document.getElementById('root').inert), true);
    assert.equal((await sales(page)).length, 0);
    assert.equal(await page.$$eval('.pos-pay-modal', (x) => x.length), 1);
    // the total shown is no longer the basket's: confirming shows the dialog again instead
    await page.evaluate(() => { posState().lines[0].qty = 2; });
    await page.click('#pos-confirm');
    assert.equal((await sales(page)).length, 0);
    // The dialog is drawn again with the basket's total (in the next frame on a busy machine).
    await page.waitForFunction(() => /20\.00/.test((document.querySelector('.pos-pay-modal .modal-h h3') || {}).textContent || ''),
      null, { timeout: 5000 }).catch(() => {});
    assert.match(await page.textContent('.pos-pay-modal .modal-h h3'), /20\.00/);
    assert.equal(await modalCount(page), 1);
    await page.click('#pos-confirm');
    await receiptShown(page);
    assert.deepEqual((await sales(page)).map((s) => s.total), [20]);
    assert.equal(await page.evaluate(() => document.getElementById('root').inert), true);
    await page.click('.pos-receipt-modal button:text-is("بيع جديد")');
    assert.equal(await page.evaluate(() => document.getElementById('root').inert), false);
  });

  test('a failed write shows no receipt, keeps dialog and basket, and the retry records nothing new', async () => {
    const { page } = await shop();
    await scan(page, '6221234567890');
    await pay(page);
    await page.evaluate(() => {
      window.__put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await page.click('#pos-confirm');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.toast')).some((t) => t.textContent.includes('تعذر حفظ البيع على الجهاز')));
    assert.equal(await page.$$eval('.pos-receipt-modal', (x) => x.length), 0);
    assert.equal(await page.$$eval('.pos-pay-modal', (x) => x.length), 1);
    assert.deepEqual(await basket(page), [['p_cola', 1, 10]]);
    assert.equal(await page.isDisabled('#pos-confirm'), false);
    assert.equal((await sales(page)).length, 1);
    // the recorded sale's basket cannot be changed into another sale meanwhile
    await page.evaluate(() => { posAdd('p_roumi'); posSet('p_cola', 'qty', '5'); posDel('p_cola'); });
    assert.deepEqual(await basket(page), [['p_cola', 1, 10]]);
    await page.evaluate(() => { IDBObjectStore.prototype.put = window.__put; });
    await page.click('#pos-confirm');
    await receiptShown(page);
    assert.equal((await sales(page)).length, 1);
    assert.deepEqual(await basket(page), []);
    assert.equal(await page.$$eval('.pos-pay-modal', (x) => x.length), 0);
  });
});

describe('record texts are shown as text', () => {
  test('a product and a customer named like markup show literally on the cashier, the dialog, the receipt and today\'s sales', async () => {
    const { page } = await shop();
    await scan(page, 'IT-00');
    assert.ok((await page.$$eval('#pos-hits .pos-hit b', (b) => b.map((x) => x.textContent))).includes(XSS_PRODUCT));
    await scan(page, '999');
    assert.equal(await page.textContent('.pos-line[data-product="p_xss"] .pl-name'), XSS_PRODUCT);
    await pay(page, 'credit');
    await page.fill('#pos-party', '+20 100');
    assert.deepEqual(await page.$$eval('.pos-pay-modal .pp-hit b', (b) => b.map((x) => x.textContent)), [XSS_CUSTOMER]);
    await page.press('#pos-party', 'Enter');
    assert.equal(await page.inputValue('#pos-party'), XSS_CUSTOMER + ' · +20 100 765 4321');
    await page.click('#pos-confirm');
    await receiptShown(page);
    const receipt = await page.textContent('.pos-receipt-modal .receipt');
    assert.ok(receipt.includes(XSS_PRODUCT) && receipt.includes(XSS_CUSTOMER), receipt);
    await page.click('.pos-receipt-modal button:text-is("بيع جديد")');
    await page.evaluate(() => go('mysales'));
    await page.waitForSelector('.my-sale');
    assert.ok((await page.textContent('.my-sale')).includes(XSS_CUSTOMER));
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.$$eval('#root img, #root svg[onload], .mask img', (x) => x.length), 0);
  });
});

describe("today's own sales", () => {
  test('lists mine of today, newest first, tags the cancelled, counts only the approved, and "-" for another payment kind', async () => {
    const { page } = await shop();
    await page.evaluate(() => {
      const sell = (extra) => createInvoice(Object.assign({ type: 'sale', warehouseId: 'w_1', paid: 10, paymentType: 'cash',
        lines: [{ productId: 'p_cola', qty: 1, price: 10 }] }, extra));
      sell({});
      const cancelled = sell({ partyId: 'c_said' });
      cancelInvoice(cancelled.id, 'خطأ');
      sell({ paymentType: 'mixed', paid: 10, paidCash: 4, paidCard: 6 });
      // another profile's sale and one of yesterday are not mine of today
      const other = sell({}); other.createdBy = 'u_other';
      const old = sell({}); old.date = '2020-01-01';
    });
    await page.evaluate(() => go('mysales'));
    await page.waitForSelector('.my-sales');
    const rows = await page.$$eval('.my-sale', (r) => r.map((x) => ({ tag: x.querySelector('.tag').textContent, sub: x.querySelectorAll('.lr-sub')[0].textContent })));
    assert.deepEqual(rows.map((r) => r.tag), ['معتمدة', 'ملغاة', 'معتمدة']);
    assert.ok(rows[0].sub.includes(' · - · '), rows[0].sub);
    assert.ok(rows[1].sub.startsWith('سعيد · نقدي · '), rows[1].sub);
    const foot = await page.textContent('.ms-foot');
    assert.ok(foot.includes('3 فاتورة') && foot.includes('20.00'), foot);
    const newest = await page.evaluate(() => myTodaySales()[0].number);
    await page.click('.my-sale >> nth=0');
    assert.ok((await page.textContent('.mask .modal-h h3')).includes(newest));
    await page.keyboard.press('Escape');
    await page.evaluate(() => go('pos'));
    // the till's line counts the approved alone, as its total does
    assert.match(await page.textContent('.pos-foot'), /مبيعاتك اليوم: 2 فاتورة · .*20\.00/);
  });
});
