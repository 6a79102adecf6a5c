'use strict';
// The work one confirmation at the cashier does: the invoice's totals are worked out once for the
// sale, and one local save is scheduled for everything the sale writes (its number, invoice,
// moves, audit rows), whatever the payment kind.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal } = require('./shell-support.js');
const { shopDB, seedShop, scan } = require('./pos-support.js');

let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': shopDB() } });
  await seedShop(app.page);
});
after(async () => { if (app) await app.close(); await server.close(); });

// Counts, over one confirmation, the totals worked out for the basket and for the invoice it
// becomes (invoiceTotals on the sold lines, before and after they are an invoice) and the saves
// put on the store's timer; answers them with the receipt's invoice number.
const countedConfirm = (page) => page.evaluate(async () => {
  const counts = { basket: 0, invoice: 0, saves: 0 };
  const plain = window.invoiceTotals;
  window.invoiceTotals = (inv) => { if ((inv.lines || []).length) counts[inv.id ? 'invoice' : 'basket']++; return plain(inv); };
  let timer = STORE.timer;
  Object.defineProperty(STORE, 'timer', {
    configurable: true, enumerable: true,
    get() { return timer; },
    set(v) { if (v !== null) counts.saves++; timer = v; },
  });
  try {
    await posConfirm();
  } finally {
    window.invoiceTotals = plain;
    delete STORE.timer;
    STORE.timer = timer;
  }
  const last = S.db.invoices[S.db.invoices.length - 1];
  return { counts, number: last.number, receipt: !!document.querySelector('.pos-receipt-modal') };
});

describe('one confirmation', () => {
  const CASES = [
    // payment kind, codes scanned, customer
    ['cash', ['6221234567890'], null],
    ['card', ['6221234567890', 'AbC-123', '6220000000004'], null],
    ['credit', ['6221234567891', '6221234567891'], 'c_said'],
  ];
  for (const [kind, codes, party] of CASES) {
    test(kind + ', ' + codes.length + ' scan(s): the basket and the invoice totalled once each, one save scheduled', async () => {
      const { page } = app;
      await page.evaluate(() => { while (document.querySelector('.mask')) closeTopModal(); });
      for (const c of codes) await scan(page, c);
      await page.evaluate(([k, p]) => { posState().partyId = p || ''; posSetPay(k); }, [kind, party]);
      await page.waitForSelector('#pos-confirm');
      const got = await countedConfirm(page);
      assert.equal(got.receipt, true, 'the receipt shows');
      assert.match(got.number, /^S-\d{4}-\d{5}$/);
      assert.deepEqual(got.counts, { basket: 1, invoice: 1, saves: 1 });
    });
  }
});
