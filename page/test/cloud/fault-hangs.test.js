'use strict';
// Requests that never answer, on an owner's till and a cashier's (separate browser profiles)
// against both emulators: a hung commit of a cycle is given up at the request time limit and a
// change made after it still reaches the cloud; a hung request for number blocks holds up no
// cycle, and the till that runs past its block meanwhile gives no number the owner's next block
// gives. The loop's own cycle (`companyCycle`, as the minute timer runs it) sends as few requests
// as a sync alone. Hangs are routes that never answer.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve, FS_ORIGIN } = require('./cloud-page');
const { admin } = require('./sync-devices');
const {
  loadRules, startDevice, stopDevice, ownerWithCompany, memberOf, settle, cycle,
  ownerAndCashier, sellCash, dupes,
} = require('./life-devices');

// The time limit the suite gives the page's requests, so that a hang is given up quickly.
const LIMIT_MS = 2000;

let server;
let A;
let B;
let co;
before(async () => {
  await loadRules();
  server = await serve();
  ({ A, B, co } = await ownerAndCashier(server));
  for (const d of [A, B]) {
    await d.page.evaluate((ms) => { if (typeof REQUEST_LIMIT !== 'undefined') REQUEST_LIMIT.ms = ms; }, LIMIT_MS);
  }
});
after(async () => { await stopDevice(A); await stopDevice(B); await server.close(); });

// Requests whose body `pick` chooses never answer, the first `times` of them (all while the hang
// is on when not given); the others go through.
async function hangCommits(d, pick, times = Infinity) {
  const hang = { on: true, held: 0 };
  const handler = (route) => {
    const body = route.request().postData() || '';
    if (hang.on && hang.held < times && pick(body)) { hang.held++; return; }
    route.continue();
  };
  await d.app.context.route(FS_ORIGIN + '/**', handler);
  hang.off = async () => { hang.on = false; await d.app.context.unroute(FS_ORIGIN + '/**', handler); };
  return hang;
}

// Polls `check` until it answers true or the time is up; runs the loop's minute tick meanwhile,
// as the timer would.
async function until(d, check, ms) {
  const end = Date.now() + ms;
  let ticked = 0;
  while (Date.now() < end) {
    if (await check()) return true;
    if (Date.now() - ticked > 5000) { ticked = Date.now(); await d.page.evaluate(() => minuteTick()); }
    await new Promise((r) => setTimeout(r, 250));
  }
  return check();
}

const inCloud = async (d, coll, id) => {
  const path = await d.page.evaluate(([c, i]) => docPath(c, i), [coll, id]);
  return (await admin('GET', '/' + path)).status === 200;
};

const addCustomer = (d, id) => d.page.evaluate((i) => { insert('customers', { id: i, code: 'C-' + i, name: 'عميل ' + i }); }, id);

const sell = sellCash;


describe('requests that never answer', () => {
  test('the loop\'s idle cycle sends two requests and one with a change three, the blocks not being low', async () => {
    for (const [name, change, count] of [['idle', false, 2], ['one change', true, 3]]) {
      await settle(A);
      await cycle(A);
      const from = A.requests.length;
      const ok = await A.page.evaluate(async (c) => {
        if (c) insert('customers', { id: 'c_count', code: 'C-count', name: 'عد' });
        clearTimeout(SYNC.timer);
        SYNC.timer = null;
        while (S.syncing) await new Promise((r) => setTimeout(r, 20));
        return (await companyCycle()).ok;
      }, change);
      assert.equal(ok, true, name);
      assert.equal(A.requests.length - from, count, name + ': ' + A.requests.slice(from).join(', '));
    }
  });

  test('a hung commit is given up and a change made after it reaches the cloud', async () => {
    await settle(A);
    const hang = await hangCommits(A, (body) => body.includes('c_hung_1'), 1);
    await addCustomer(A, 'c_hung_1');
    await A.page.evaluate(() => { clearTimeout(SYNC.timer); SYNC.timer = null; syncNow(true); });
    await A.page.waitForFunction(() => S.syncing, null, { timeout: 10000 });
    assert.ok(await until(A, async () => hang.held > 0, 10000), 'the commit was sent and held');
    await addCustomer(A, 'c_hung_2');
    const sent = await until(A, () => inCloud(A, 'customers', 'c_hung_2'), 40000);
    const state = await A.page.evaluate(() => S.syncState);
    await hang.off();
    assert.ok(sent, 'the change made after the hung commit is in the cloud (chip: ' + state + ')');
    // Once the cloud answers again the held change goes too, and the chip comes back to synced.
    assert.ok(await until(A, () => inCloud(A, 'customers', 'c_hung_1'), 20000));
    assert.ok(await until(A, () => A.page.evaluate(() => !S.syncing && S.syncState === 'idle'), 20000));
  });

  test('a hung number block request holds up no cycle, and numbers given past the block meanwhile are the till\'s own', async () => {
    await settle(B);
    // The cashier's till is close to the end of its block, so that its next sales ask for more.
    await B.page.evaluate(() => {
      const v = companyBlocks();
      const [from] = v.blocks.sales[0];
      v.blocks.sales = [[from, from + 1]];
      storeNumberBlocks(v);
    });
    const hang = await hangCommits(B, (body) => body.includes('/counters/'));
    // An expense, which a cashier writes.
    const spent = await B.page.evaluate(() => createVoucher({ kind: 'expense', amount: 3, category: 'نثريات', notes: 'hang' }).id);
    await B.page.evaluate(() => { clearTimeout(SYNC.timer); SYNC.timer = null; minuteTick(); });
    const synced = await until(B, () => inCloud(B, 'vouchers', spent), 25000);
    const tillSales = await sell(B, 4);
    // Meanwhile the owner's till takes the next block of the company's counter.
    await A.page.evaluate(async () => {
      const v = companyBlocks();
      v.blocks.sales = [];
      storeNumberBlocks(v);
      await refillNumberBlocks();
    });
    const ownerSales = await sell(A, 4);
    await hang.off();
    assert.ok(synced, 'the cycle synced while its refill hung');
    assert.equal(hang.held > 0, true, 'the refill was asked for and held');
    const shared = tillSales.filter((n) => ownerSales.includes(n));
    assert.deepEqual(shared, [], 'till ' + tillSales.join(' ') + ' / owner ' + ownerSales.join(' '));
    for (const d of [B, A, B]) { await settle(d); assert.equal((await cycle(d)).ok, true); }
    const all = await A.page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale').map((i) => i.number));
    assert.equal(all.length, 8);
    assert.deepEqual(dupes(all), []);
    assert.deepEqual(await A.page.evaluate(() => findNumberClashes()), []);
    // The refill goes through once the cloud answers: the till numbers from a block again.
    await B.page.evaluate(async () => {
      while (NUMBERS.refilling) await new Promise((r) => setTimeout(r, 50));
      await refillNumberBlocks();
    });
    const [next] = await sell(B, 1);
    assert.match(next, /^S-\d{4}-\d{5}$/);
  });
});
