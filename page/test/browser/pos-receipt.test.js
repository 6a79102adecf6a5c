'use strict';
// The receipt dialog in Chromium: its hint and buttons, the chat link opened, copying with the
// clipboard's real answer, the picture downloaded or handed to the native bridge with its size,
// printing on an 80 mm roll; and screenshots of the cashier, payment and receipt at two sizes.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startServer, openLocal, shotPath } = require('./shell-support.js');
const { shopDB, seedShop, scan, toasts, clearToasts } = require('./pos-support.js');

let server;
const opened = [];
before(async () => { server = await startServer(); });
after(async () => {
  await Promise.all(opened.map((a) => a.close().catch(() => {})));
  await server.close();
});

async function shop(opts = {}) {
  const app = await openLocal(server, { localStorage: { 'zelta.db.v1': shopDB() }, ...opts });
  opened.push(app);
  await seedShop(app.page);
  return app;
}

// Sells what the codes name, for the given kind and customer, and waits for the receipt.
async function sell(page, codes, kind = 'cash', partyId = '') {
  for (const c of codes) await scan(page, c);
  await page.click('#pos-pay-btn');
  await page.waitForSelector('#pos-confirm');
  await page.evaluate(([k, p]) => { posState().partyId = p; posSetPay(k); }, [kind, partyId]);
  await page.waitForSelector('#pos-confirm');
  await page.click('#pos-confirm');
  await page.waitForSelector('.pos-receipt-modal');
  return page.evaluate(() => S.db.invoices[S.db.invoices.length - 1].id);
}

const footButton = (page, label) => page.$('.pos-receipt-modal .modal-f button:text-is("' + label + '")');

// Width and height from a PNG's header chunk.
function pngSize(buf) {
  assert.equal(buf.subarray(1, 4).toString('latin1'), 'PNG');
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

describe('the receipt dialog', () => {
  test('a walk-in sale: the hint, the text button disabled with its tooltip, the buttons in order, no chat opened', async () => {
    const { page } = await shop();
    await sell(page, ['6221234567890']);
    const foot = await page.$$eval('.pos-receipt-modal .modal-f button', (b) => b.map((x) => x.textContent));
    assert.deepEqual(foot, ['إرسال صورة', 'طباعة', 'نص واتساب', 'نسخ النص', 'بيع جديد']);
    const wa = await footButton(page, 'نص واتساب');
    assert.equal(await wa.isDisabled(), true);
    assert.equal(await wa.getAttribute('title'), 'لا يوجد رقم هاتف للعميل');
    assert.ok((await page.textContent('.pos-receipt-modal .pos-hint')).startsWith('لا يوجد رقم هاتف لهذا العميل'));
    assert.ok((await page.textContent('.receipt')).includes('عميل نقدي'));
    await page.evaluate(() => { window.__opened = []; window.open = (u, t) => { window.__opened.push([u, t]); }; });
    await page.evaluate(() => posWhatsApp(S.db.invoices[S.db.invoices.length - 1].id));
    assert.deepEqual(await page.evaluate(() => window.__opened), []);
    assert.ok((await toasts(page)).includes('لا يوجد رقم هاتف لهذا العميل. أضف الرقم من شاشة العملاء ثم أعد المحاولة'));
  });

  test('a customer with a phone: the chat link holds the number and the receipt text', async () => {
    const { page } = await shop();
    const id = await sell(page, ['6221234567890', 'AbC-123'], 'credit', 'c_said');
    assert.equal(await page.$$eval('.pos-receipt-modal .pos-hint', (x) => x.length), 0);
    await page.evaluate(() => { window.__opened = []; window.open = (u, t) => { window.__opened.push([u, t]); }; });
    await (await footButton(page, 'نص واتساب')).click();
    const [[url, target]] = await page.evaluate(() => window.__opened);
    assert.equal(target, '_blank');
    const u = new URL(url);
    assert.deepEqual([u.origin, u.pathname], ['https://wa.me', '/201001234567']);
    assert.equal(u.searchParams.get('text'), await page.evaluate((i) => receiptText(posInvoice(i)), id));
  });

  test('copy reports the clipboard\'s real answer and falls back to the copy command', async () => {
    const { page, context } = await shop();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    const id = await sell(page, ['6221234567890']);
    await clearToasts(page);
    await (await footButton(page, 'نسخ النص')).click();
    await page.waitForFunction(() => document.querySelector('.toast'));
    assert.deepEqual(await toasts(page), ['تم نسخ نص الفاتورة']);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await page.evaluate((i) => receiptText(posInvoice(i)), id));

    const cases = [
      // the clipboard's answer, what the copy command says, the toast
      ['reject', true, 'تم نسخ نص الفاتورة'],
      ['reject', false, 'لم يتم النسخ'],
      ['missing', 'throw', 'لم يتم النسخ'],
    ];
    for (const [clip, command, want] of cases) {
      await clearToasts(page);
      const ok = await page.evaluate(async ([c, cmd, i]) => {
        const realClip = Object.getOwnPropertyDescriptor(Navigator.prototype, 'clipboard');
        const realExec = document.execCommand;
        Object.defineProperty(navigator, 'clipboard', { configurable: true,
          get: () => (c === 'missing' ? undefined : { writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) }) });
        document.execCommand = () => { if (cmd === 'throw') throw new Error('no'); return cmd; };
        try { return await posCopyReceipt(i); } finally {
          delete navigator.clipboard; Object.defineProperty(Navigator.prototype, 'clipboard', realClip); document.execCommand = realExec;
        }
      }, [clip, command, id]);
      assert.deepEqual(await toasts(page), [want], clip + ' ' + command);
      assert.equal(ok, want === 'تم نسخ نص الفاتورة');
    }
  });

  test('the picture of a 3-line cash sale is 640 × 620 and downloads under its number; the native bridge gets it when present', async () => {
    const { page } = await shop({ acceptDownloads: true });
    const id = await sell(page, ['6221234567890', 'AbC-123', '6221234567891']);
    const number = await page.evaluate((i) => posInvoice(i).number, id);
    const [download] = await Promise.all([page.waitForEvent('download'), (await footButton(page, 'إرسال صورة')).click()]);
    assert.equal(download.suggestedFilename(), 'zelta-' + number + '.png');
    const file = await download.path();
    // the date row carries the time, and the cashier has a row of his own
    assert.deepEqual(pngSize(fs.readFileSync(file)), [640, 620]);
    assert.ok((await toasts(page)).includes('تم تنزيل صورة الفاتورة، أرفقها في واتساب'));

    // a company phone adds its row; a credit sale its remaining row
    const sizes = await page.evaluate((i) => {
      const inv = posInvoice(i);
      const plain = [receiptCanvas(inv).width, receiptCanvas(inv).height];
      S.db.settings.phone = '0100 000 0000';
      const withPhone = receiptCanvas(inv).height;
      S.db.settings.phone = '';
      const credit = receiptCanvas(Object.assign({}, inv, { paid: 0 })).height;
      return { plain, withPhone, credit };
    }, id);
    assert.deepEqual(sizes, { plain: [640, 620], withPhone: 646, credit: 652 });

    await clearToasts(page);
    const shared = await page.evaluate((i) => {
      const got = [];
      window.Android = { shareImage: (b64, name) => got.push([b64.slice(0, 8), name, b64.includes(',')]) };
      posShareImage(i);
      delete window.Android;
      return got;
    }, id);
    assert.deepEqual(shared, [['iVBORw0K', 'zelta-' + number + '.png', false]]);
    assert.deepEqual(await toasts(page), ['اختر واتساب من قائمة المشاركة']);
  });

  test('printing puts the receipt alone in a frame with an 80 mm page, the receipt as long', async () => {
    const { page } = await shop();
    const id = await sell(page, ['6221234567890', 'AbC-123']);
    const got = await page.evaluate(async (i) => {
      const printed = [];
      const frame = posPrint(i);
      const doc = frame.contentDocument;
      frame.contentWindow.print = () => printed.push(doc.title);
      await new Promise((r) => { const t = setInterval(() => { if (printed.length) { clearInterval(t); r(); } }, 20); });
      const pages = [];
      for (const sheet of doc.styleSheets) for (const rule of sheet.cssRules) if (rule.constructor.name === 'CSSPageRule') pages.push(rule.style.getPropertyValue('size'));
      return { printed, pages, receipts: doc.querySelectorAll('.receipt').length, body: doc.querySelectorAll('body > * > :not(style)').length,
        text: doc.body.textContent };
    }, id);
    assert.deepEqual(got.printed, ['فاتورة S-' + new Date().getFullYear() + '-00001']);
    const last = got.pages[got.pages.length - 1];
    assert.ok(got.pages.every((s) => s.startsWith('80mm')), got.pages.join());
    const tall = Number(/^80mm (\d+)mm$/.exec(last)[1]);
    assert.ok(tall > 60 && tall < 200, last);
    assert.deepEqual([got.receipts, got.body], [1, 1]);
    assert.ok(got.text.includes('جبنة بيضاء') && got.text.includes('شكراً لتعاملكم معنا'));
  });
});

describe('screenshots', () => {
  for (const [name, viewport] of [['wide', { width: 1400, height: 880 }], ['phone', { width: 390, height: 844 }]]) {
    test('the cashier, the payment and the receipt dialogs at ' + viewport.width + '×' + viewport.height, async () => {
      const { page } = await shop({ viewport });
      for (const c of ['6221234567890', '6221234567890', 'AbC-123', '6221234567891']) await scan(page, c);
      await page.fill('#pos-code', 'جبن');
      await page.dispatchEvent('#pos-code', 'input');
      const settle = () => page.waitForTimeout(250);
      await settle();
      await page.screenshot({ path: shotPath('pos-cashier-' + name) });
      await page.fill('#pos-code', '');
      await page.dispatchEvent('#pos-code', 'input');
      await page.click('#pos-pay-btn');
      await page.waitForSelector('#pos-received');
      await page.fill('#pos-received', '200');
      await page.dispatchEvent('#pos-received', 'input');
      await settle();
      await page.screenshot({ path: shotPath('pos-payment-' + name) });
      await page.click('#pos-confirm');
      await page.waitForSelector('.pos-receipt-modal');
      await settle();
      await page.screenshot({ path: shotPath('pos-receipt-' + name) });
      // the dialogs fit the window's width
      const fits = await page.$eval('.pos-receipt-modal', (m) => m.getBoundingClientRect().width <= window.innerWidth);
      assert.equal(fits, true);
    });
  }
});
