'use strict';
// Start-up and the background life of a device, against both emulators: a till restarted during
// an outage with an expired token keeps its session and company, records sales into its queue
// and sends them when the network returns; a start without network never offers to create a
// company; a refusal by the service is the only thing that signs the device out; the minute
// loop runs no cycle while the page is hidden, focus and the network's return run one; an entry
// that fails at start still starts the loop and shows no first-run setup.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { cloudDoc } = require('./sync-devices');
const {
  loadRules, startDevice, stopDevice, cutOff, reconnect, ownerWithCompany, settle, addLocalRecords, signInAndEnter, cycle,
} = require('./life-devices');
const { killBrowser } = require('../browser/pos-support');

let server;
const devices = [];
before(async () => { await loadRules(); server = await serve(); });
after(async () => { for (const d of devices) await stopDevice(d); await server.close(); });

async function device(dev, opts) {
  const d = await startDevice(server, dev, opts);
  if (!devices.includes(d)) devices.push(d);
  return d;
}

// A cash sale of one item; answers the invoice's id and number.
const sell = (d) => d.page.evaluate(() => {
  if (!byId('warehouses', 'w_t')) insert('warehouses', { id: 'w_t', code: 'W-T', name: 'المخزن' });
  if (!byId('products', 'p_t')) insert('products', { id: 'p_t', code: 'P-T', name: 'صنف', price: 10, cost: 5 });
  S.db.settings.negativeStockAllowed = true;
  const inv = createInvoice({ type: 'sale', warehouseId: 'w_t', lines: [{ productId: 'p_t', qty: 1, price: 10 }], paid: 10 });
  return { id: inv.id, number: inv.number };
});

const expireToken = (d, refresh) => d.page.evaluate(async (r) => {
  S.session.expiresAt = Date.now() - 1000;
  if (r) S.session.refreshToken = r;
  await storeSession(S.session, true);
}, refresh);

const facts = (d) => d.page.evaluate(() => ({
  signedIn: !!S.session, state: S.accountState, company: companyId(), shell: !!document.getElementById('view'),
  startCard: !!document.querySelector('.gate-start'),
}));

describe('starting without network', () => {
  test('an expired token keeps the session and the company; sales queue and go when the network returns', async () => {
    const d = await device();
    const co = await ownerWithCompany(d);
    await settle(d);
    await expireToken(d);
    await stopDevice(d);

    await device(d, { cut: true });
    await d.app.context.setOffline(true);
    assert.deepEqual(await facts(d), { signedIn: true, state: 'ready', company: co.companyId, shell: true, startCard: false });
    const sale = await sell(d);
    assert.match(sale.number, /^S-\d{4}-\d{5}$/);
    assert.equal(await d.page.evaluate((k) => S.dirty.has(k), 'invoices/' + sale.id), true, 'the sale waits in the queue');
    assert.match(await d.page.textContent('#sync-chip'), /بدون إنترنت/);

    await reconnect(d);
    await d.app.context.setOffline(false);
    await d.page.waitForFunction(() => S.dirty.size === 0 && !S.syncing, null, { timeout: 30000 });
    const doc = await cloudDoc(co.companyId, 'invoices_' + sale.id);
    assert.equal(doc.status, 200);
    assert.equal(doc.body.fields.number.stringValue, sale.number);
    assert.ok(await d.page.evaluate(() => S.session.expiresAt > Date.now()), 'the token was renewed');
  });

  test('an account this device never entered waits for the network instead of offering to create a company', async () => {
    const d = await device();
    const co = await d.page.evaluate(async () => {
      await signUp('wait.' + Date.now() + '@zelta-test.example', 'secret-pass-1', true);
      return createCompany('شركة الانتظار', 'المالك');
    });
    await stopDevice(d);
    await device(d, { cut: true });
    const offline = await facts(d);
    assert.deepEqual(offline, { signedIn: true, state: 'loading', company: '', shell: false, startCard: false });
    await reconnect(d);
    await d.page.evaluate(() => window.dispatchEvent(new Event('online')));
    await d.page.waitForFunction(() => S.accountState === 'ready' && LIFE.entered === companyId(), null, { timeout: 30000 });
    assert.equal(await d.page.evaluate(() => companyId()), co);
  });

  test('a refused refresh signs the device out and leaves its data', async () => {
    const d = await device();
    await ownerWithCompany(d);
    await settle(d);
    await addLocalRecords(d, 2, 'kept');
    await d.page.evaluate(async () => { await saveNow(); persistQueue(); });
    await expireToken(d, 'not-a-refresh-token');
    await stopDevice(d);
    await device(d);
    const after = await d.page.evaluate(async () => ({ signedIn: !!S.session, stored: !!(await loadSession()), kept: !!byId('customers', 'c_kept_0'), queued: S.dirty.has('customers/c_kept_1') }));
    assert.deepEqual(after, { signedIn: false, stored: false, kept: true, queued: true });
  });
});

// Kills the device's browser by the ids of its processes (SIGKILL: nothing of the page runs on).
async function kill(d) {
  assert.ok(killBrowser(d.dir) > 0, 'no process of the profile found');
  await d.app.close().catch(() => {});
  d.app = null;
}

const where = (d) => d.page.evaluate(() => ({ signedIn: !!S.session, state: S.accountState, company: companyId() || '' }));

describe('a browser killed soon after signing in or out', () => {
  test('a remembered sign-in a second before the kill starts signed in, in its company, also without network; a sign-out before it starts signed out', async () => {
    const first = await device();
    const co = await ownerWithCompany(first);
    await settle(first);
    await stopDevice(first);
    // A device that never held this account: what it knows of it after the kill is what the
    // sign-in stored.
    const d = await device();
    await signInAndEnter(d, co.email);
    await d.page.waitForTimeout(1000);
    await kill(d);
    await device(d, { cut: true });
    assert.deepEqual(await where(d), { signedIn: true, state: 'ready', company: co.companyId }, 'restarted without network');
    await kill(d);
    await device(d);
    await settle(d);
    assert.deepEqual(await where(d), { signedIn: true, state: 'ready', company: co.companyId }, 'restarted with network');
    await d.page.evaluate(() => signOut());
    await kill(d);
    await device(d);
    assert.deepEqual(await where(d), { signedIn: false, state: 'signedout', company: '' }, 'restarted after signing out');
    assert.equal(await d.page.evaluate(async () => (await keepRead(SESSION_KEY)) ?? null), null);
  });

  test('a kill before the dataset has stored what a pull took: the pull takes it again after the restart', async () => {
    const a = await device();
    const co = await ownerWithCompany(a);
    await settle(a);
    const b = await device();
    await signInAndEnter(b, co.email);
    await settle(b);
    await addLocalRecords(a, 3, 'late');
    assert.equal((await cycle(a)).ok, true);
    // The dataset's writes on b never commit from here on; its sync metadata may still be written.
    const ids = await b.page.evaluate(() => {
      window.writeIDB = () => new Promise(() => {});
      syncNow(true);
      return ['c_late_0', 'c_late_1', 'c_late_2'];
    });
    await b.page.waitForFunction((list) => list.every((id) => !!byId('customers', id)), ids, { timeout: 30000 });
    // The cycle cannot end before its metadata is stored, which waits for the dataset's write.
    await b.page.waitForFunction(() => !S.syncing, null, { timeout: 3000 }).catch(() => {});
    await kill(b);
    await device(b);
    await settle(b);
    assert.equal((await cycle(b)).ok, true);
    assert.deepEqual(await b.page.evaluate((list) => list.filter((id) => !byId('customers', id)), ids), [], 'records missing after the restart');
  });
});

describe('the background loop', () => {
  // Keeps every repeating timer's function, so that the minute loop's own can be run at will.
  const catchIntervals = () => {
    const set = window.setInterval;
    window.__intervals = [];
    window.setInterval = function (fn, ms, ...rest) { window.__intervals.push({ fn, ms }); return set.call(window, fn, ms, ...rest); };
  };
  const minute = (d) => d.page.evaluate(() => window.__intervals.filter((t) => t.ms === 60000).slice(-1)[0].fn());
  const pulls = (d) => d.requests.filter((k) => k === 'runQuery').length;

  async function afterCycles(d, run) {
    await settle(d);
    const from = pulls(d);
    await run();
    await d.page.waitForTimeout(400);
    await settle(d);
    return pulls(d) - from;
  }

  test('no minute cycle while hidden, one while visible, on focus and on the network back; none while it is down', async () => {
    const d = await device({}, {});
    await ownerWithCompany(d);
    await stopDevice(d);
    await device(d, { init: catchIntervals });
    assert.equal(await d.page.evaluate(() => window.__intervals.filter((t) => t.ms === 60000).length), 1, 'one minute loop');
    const hide = (hidden) => d.page.evaluate((h) => Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') }), hidden);
    const rows = [
      { name: 'minute, hidden', before: () => hide(true), run: () => minute(d), cycles: 0 },
      { name: 'minute, visible', before: () => hide(false), run: () => minute(d), cycles: 1 },
      { name: 'focus', run: () => d.page.evaluate(() => window.dispatchEvent(new Event('focus'))), cycles: 1 },
      { name: 'network down, minute', before: () => d.app.context.setOffline(true), run: () => minute(d), cycles: 0 },
      { name: 'network back', run: () => d.app.context.setOffline(false), cycles: 1 },
    ];
    for (const row of rows) {
      if (row.before) await row.before();
      assert.equal(await afterCycles(d, row.run), row.cycles, row.name);
    }
    assert.equal(await d.page.evaluate(() => S.syncState), 'idle');
  });

  test('an entry that fails at start still starts the loop, shows no first-run setup, and the loop sends later', async () => {
    const d = await device();
    await addLocalRecords(d, 3, 'fail');
    const refuse = (route) => route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":{"code":503,"message":"down","status":"UNAVAILABLE"}}' });
    await d.app.context.route('**/documents:commit', refuse);
    assert.ok(await ownerWithCompany(d).then(() => false, () => true), 'the first entry fails');
    await stopDevice(d);
    await device(d, { init: catchIntervals, routes: [['**/documents:commit', refuse]] });
    const { companyId } = await d.page.evaluate(() => ({ companyId: companyId() }));
    await d.app.context.unroute('**/documents:commit');
    assert.equal(await d.page.$('.first-run'), null, 'no first-run setup over a failed entry');
    assert.ok(await d.page.evaluate(() => LIFE.timer !== null));
    // The minute's cycle first tops up the number blocks, before the sync state says it runs:
    // wait for its pull rather than for a quiet moment.
    const from = pulls(d);
    await minute(d);
    for (let i = 0; i < 150 && pulls(d) === from; i++) await d.page.waitForTimeout(200);
    await settle(d);
    assert.equal((await cloudDoc(companyId, 'customers_c_fail_0')).status, 200, 'the loop sent the queued records');
  });
});
