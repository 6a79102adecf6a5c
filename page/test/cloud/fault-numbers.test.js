'use strict';
// Document numbers under faults, on an owner's till and a cashier's (separate browser profiles)
// against both emulators: a till killed (SIGKILL, by process id) shortly after a sale and an
// expense gives neither number again after its restart; a till whose block holds numbers that
// arrived from elsewhere skips them; two tills past their blocks offline at once give distinct
// numbers, each under its own mark.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const {
  loadRules, startDevice, stopDevice, cutOff, reconnect, ownerWithCompany, memberOf, settle, cycle, shrinkSalesBlock,
  ownerAndCashier, sellCash, saleNumbers, dupes,
} = require('./life-devices');
const { killBrowser } = require('../browser/pos-support.js');

let server;
let A;
let B;
let co;
before(async () => {
  await loadRules();
  server = await serve();
  ({ A, B, co } = await ownerAndCashier(server));
});
after(async () => { await stopDevice(A); await stopDevice(B); await server.close(); });

// What a till numbers, by kind: each answers the numbers of `n` new documents.
const TAKE = {
  sale: sellCash,
  expense: (d, n) => d.page.evaluate((count) => {
    const out = [];
    for (let i = 0; i < count; i++) out.push(createVoucher({ kind: 'expense', amount: 1 + Math.random(), category: 'نثريات', notes: 'n' + Math.random() }).number);
    return out;
  }, n),
};
const sell = TAKE.sale;


async function syncAll(...devices) {
  for (const d of devices) { await settle(d); assert.equal((await cycle(d)).ok, true); }
}

// The owner's till drops its sales block and reserves the next one of the company's counter;
// answers the block's first number.
const nextOwnerBlock = (d) => d.page.evaluate(async () => {
  const v = companyBlocks();
  v.blocks.sales = [];
  storeNumberBlocks(v);
  await refillNumberBlocks();
  return companyBlocks().blocks.sales[0][0];
});

describe('numbers under faults', () => {
  test('a till killed shortly after a sale and an expense gives neither number again', async () => {
    const kinds = Object.keys(TAKE);
    // In use for a while: documents numbered, and time for the browser to write its storage.
    for (const k of kinds) await TAKE[k](B, 2);
    await settle(B);
    await new Promise((r) => setTimeout(r, 6000));
    const last = {};
    for (const k of kinds) [last[k]] = await TAKE[k](B, 1);
    await new Promise((r) => setTimeout(r, 1500));
    assert.ok(killBrowser(B.dir) > 0, 'the browser was found by its profile');
    await B.app.close().catch(() => {});
    await startDevice(server, B);
    await settle(B);
    const held = await B.page.evaluate(() => ({
      sale: S.db.invoices.map((i) => i.number), expense: S.db.vouchers.map((v) => v.number) }));
    for (const k of kinds) {
      assert.ok(held[k].includes(last[k]), k + ' ' + last[k] + ' was stored before the kill');
      const [again] = await TAKE[k](B, 1);
      assert.notEqual(again, last[k], k + ': the number given before the kill is given again');
      assert.equal(held[k].filter((n) => n === again).length, 0, k + ': ' + again + ' is held already');
    }
  });

  // The owner's till holds a block in which the cashier's till then numbers sales: by running
  // past its own block offline, or as an older version of the app did.
  const ARRIVALS = [
    ['the cashier\'s till past its block offline', async () => {
      await cutOff(B);
      await B.app.context.setOffline(true);
      await shrinkSalesBlock(B, 2);
      const left = await B.page.evaluate(() => numbersLeft(companyBlocks().blocks, 'sales'));
      const got = (await sell(B, left + 3)).slice(-3);
      await reconnect(B);
      await B.app.context.setOffline(false);
      return got;
    }],
    ['an older till numbering in the owner\'s block', (first) => B.page.evaluate((n) => {
      const out = [];
      for (const k of [0, 1]) {
        const inv = createInvoice({ type: 'sale', warehouseId: 'w_s', lines: [{ productId: 'p_s', qty: 1, price: 10 }], paid: 10 });
        inv.number = 'S-' + new Date().getFullYear() + '-' + String(n + k).padStart(5, '0');
        out.push(inv.number);
      }
      return out;
    }, first)],
  ];
  for (const [name, arrive] of ARRIVALS) {
    test('numbers that arrive in a till\'s block are skipped: ' + name, async () => {
      await syncAll(A, B);
      const first = await nextOwnerBlock(A);
      const arrived = await arrive(first);
      await syncAll(B, A);
      const got = await sell(A, 3);
      assert.deepEqual(got.filter((n) => arrived.includes(n)), [], 'owner ' + got.join(' ') + ' / arrived ' + arrived.join(' '));
      await syncAll(B, A);
      assert.deepEqual(dupes(await saleNumbers(A)), []);
      assert.deepEqual(await A.page.evaluate(() => findNumberClashes()), []);
    });
  }

  test('two tills past their blocks offline at once give distinct numbers, each under its own mark', async () => {
    await syncAll(A, B, A);
    for (const d of [A, B]) {
      await shrinkSalesBlock(d, 1);
      await cutOff(d);
      await d.app.context.setOffline(true);
    }
    const a = await sell(A, 4);
    const b = await sell(B, 4);
    for (const d of [A, B]) { await reconnect(d); await d.app.context.setOffline(false); }
    const marks = [a, b].map((list) => {
      const past = list.filter((n) => !/^S-\d{4}-\d{5}$/.test(n));
      assert.ok(past.length >= 3, list.join(' '));
      for (const n of past) assert.match(n, /^S-\d{4}-D\d+-\d{5}$/);
      return new Set(past.map((n) => n.split('-')[2]));
    });
    assert.equal(marks[0].size, 1);
    assert.equal(marks[1].size, 1);
    assert.notDeepEqual([...marks[0]], [...marks[1]], 'each till has a mark of its own');
    await syncAll(A, B, A);
    const all = await saleNumbers(A);
    assert.deepEqual(dupes(all), [], all.join(' '));
    assert.ok([...a, ...b].every((n) => all.includes(n)));
    assert.deepEqual(await A.page.evaluate(() => findNumberClashes()), []);
    // Marked numbers do not move the plain ones: the next block's numbers follow the counter.
    await nextOwnerBlock(A);
    const [plain] = await sell(A, 1);
    assert.match(plain, /^S-\d{4}-\d{5}$/);
  });
});
