'use strict';
// Document numbers on two tills of one company (the owner's and a cashier's, separate browser
// profiles) against both emulators: sales made between syncs never share a number, online or on a
// till offline within its reserved block; a till offline past its block numbers under its own
// mark, which no other device gives; a number shared all the same (an older till's) is listed
// with both documents. (The counter documents' access rule
// is a table of the rules suite.)
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const {
  loadRules, startDevice, stopDevice, cutOff, reconnect, ownerWithCompany, memberOf, settle, cycle, shrinkSalesBlock,
  ownerAndCashier, sellCash, saleNumbers, dupes,
} = require('./life-devices');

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

const sell = sellCash;

async function syncBoth() {
  for (const d of [A, B, A]) { await settle(d); assert.equal((await cycle(d)).ok, true); }
}


describe('two tills of one company', () => {
  test('sales between syncs never share a number, online and on a till offline within its block', async () => {
    const online = [...await sell(A, 3), ...await sell(B, 3)];
    for (const n of online) assert.match(n, /^S-\d{4}-\d{5}$/);
    assert.deepEqual(dupes(online), []);

    await cutOff(B);
    await B.app.context.setOffline(true);
    const offline = await sell(B, 5);
    const meanwhile = await sell(A, 5);
    await reconnect(B);
    await B.app.context.setOffline(false);
    await syncBoth();
    const all = await saleNumbers(A);
    assert.equal(all.length, 16);
    assert.deepEqual(dupes(all), [], 'no number given twice: ' + all.join(' '));
    assert.deepEqual((await saleNumbers(B)).sort(), [...all].sort(), 'both tills hold the same sales');
    assert.ok(offline.every((n) => all.includes(n)) && meanwhile.every((n) => all.includes(n)));
    assert.deepEqual(await A.page.evaluate(() => numberClashes()), []);
  });

  test('a till offline past its block numbers under its own mark, and the owner\'s next block shares none of them', async () => {
    await cutOff(B);
    await B.app.context.setOffline(true);
    await shrinkSalesBlock(B, 3);
    const left = await B.page.evaluate(() => numbersLeft(companyBlocks().blocks, 'sales'));
    const past = await sell(B, left + 2);
    const marked = past.slice(-2);
    for (const n of marked) assert.match(n, /^S-\d{4}-D\d+-\d{5}$/);
    assert.notEqual(marked[0], marked[1]);
    // Meanwhile the owner's till reserves the next block of the company's counter.
    await A.page.evaluate(async () => {
      const v = companyBlocks();
      v.blocks.sales = [];
      storeNumberBlocks(v);
      await refillNumberBlocks();
    });
    const [fromNewBlock] = await sell(A, 1);
    assert.match(fromNewBlock, /^S-\d{4}-\d{5}$/);
    assert.ok(!past.includes(fromNewBlock), fromNewBlock + ' is not one of ' + past.slice(-2));
    await reconnect(B);
    await B.app.context.setOffline(false);
    await syncBoth();
    const all = await saleNumbers(A);
    assert.deepEqual(dupes(all), []);
    assert.deepEqual(await A.page.evaluate(() => findNumberClashes()), []);
  });

  test('a number an older till gave twice is listed with both documents', async () => {
    const [taken] = await sell(A, 1);
    await syncBoth();
    // An older version of the app on the cashier's till gave the same number to a sale of its own.
    await B.page.evaluate((number) => {
      const inv = createInvoice({ type: 'sale', warehouseId: 'w_s', lines: [{ productId: 'p_s', qty: 1, price: 10 }], paid: 10 });
      inv.number = number;
    }, taken);
    await syncBoth();
    const clashes = await A.page.evaluate(() => findNumberClashes().map((c) => ({ value: c.value, docs: c.docs.length })));
    assert.deepEqual(clashes, [{ value: taken, docs: 2 }]);
    const html = await A.page.evaluate(() => numberClashesHTML());
    assert.ok(html.includes(taken));
  });
});
