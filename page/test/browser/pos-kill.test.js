'use strict';
// A sale whose receipt appeared is stored: the browser killed (SIGKILL) at once after a receipt
// showed, over bursts of sales, restarted on the same profile, has every sale it showed, once,
// with its stock moves.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { tempProfile } = require('../lib/browser');
const { startServer, openLocal } = require('./shell-support.js');
const { shopDB, seedShop, scan, killBrowser } = require('./pos-support.js');

let server;
const opened = [];
before(async () => { server = await startServer(); });
after(async () => {
  await Promise.all(opened.map((a) => a.close().catch(() => {})));
  await server.close();
});

async function open(userDataDir, first) {
  const app = await openLocal(server, { userDataDir, localStorage: first ? { 'zelta.db.v1': shopDB() } : undefined });
  opened.push(app);
  if (first) await seedShop(app.page);
  else {
    await app.page.evaluate(() => go('pos'));
    await app.page.waitForSelector('#pos-code');
  }
  return app;
}

// One cash sale of a cola through the screen; the receipt's invoice number once it shows.
async function sellOne(page) {
  await scan(page, '6221234567890');
  await page.click('#pos-pay-btn');
  await page.waitForSelector('#pos-confirm');
  await page.click('#pos-confirm');
  const title = await (await page.waitForSelector('.pos-receipt-modal .modal-h h3')).textContent();
  return title.replace('تم البيع · ', '');
}

// A slow disk: each write of the store starts half a second late, so that a receipt shown before
// its sale was committed would be lost to the kill.
const slowDisk = (page) => page.evaluate(() => {
  const real = writeIDB;
  writeIDB = (...a) => new Promise((r) => setTimeout(r, 500)).then(() => real(...a));
});

const stored = (page) => page.evaluate(() => {
  const sold = S.db.invoices.filter((i) => i.type === 'sale');
  return { numbers: sold.map((i) => i.number), moves: S.db.stockmoves.filter((m) => m.kind === 'sale').length,
    stock: stockOf('p_cola', 'w_1'), queued: sold.every((i) => S.dirty.has('invoices/' + i.id)) };
});

test('every sale whose receipt showed survives a kill right after it, over bursts of sales', async () => {
  const userDataDir = tempProfile('zelta-pos-kill');
  const shown = [];
  let first = true;
  for (const burst of [1, 3, 2]) {
    const app = await open(userDataDir, first);
    first = false;
    const have = await stored(app.page);
    assert.deepEqual(have.numbers, shown, 'after restart');
    await slowDisk(app.page);
    for (let i = 0; i < burst; i++) {
      if (i) await app.page.click('.pos-receipt-modal button:text-is("بيع جديد")');
      shown.push(await sellOne(app.page));
    }
    // killed while the last receipt is on screen
    assert.ok(killBrowser(userDataDir) > 0, 'the browser was found by its profile');
    await app.close().catch(() => {});
  }
  const app = await open(userDataDir, false);
  const got = await stored(app.page);
  assert.deepEqual(got.numbers, shown);
  assert.equal(new Set(got.numbers).size, 6);
  assert.equal(got.moves, 6);
  assert.equal(got.stock, 94);
  assert.equal(got.queued, true);
  await app.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
});
