'use strict';
// Entering a company with the device's dataset, against both emulators: the owner's first entry
// copies the device's records in batches with a progress line and a toast of the count, and a
// restart copies nothing again; a copy cut after a batch landed without its answer ends on a
// later entry, the records sent already are not sent twice and an edit made meanwhile arrives; a
// device signed out of one company and entering another holds none of the first one's records
// and sends none of its queued keys there; a member's entry copies nothing.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { cloudDoc } = require('./sync-devices');
const {
  loadRules, startDevice, stopDevice, ownerWithCompany, signInAndEnter, memberOf, settle, cycle, addLocalRecords, cloudCount,
} = require('./life-devices');

let server;
const devices = [];
before(async () => { await loadRules(); server = await serve(); });
after(async () => { for (const d of devices) await stopDevice(d); await server.close(); });

async function device(dev) {
  const d = await startDevice(server, dev);
  if (!devices.includes(d)) devices.push(d);
  return d;
}

const count = (d, kind) => d.requests.filter((k) => k === kind).length;
const localIds = (d, coll) => d.page.evaluate((c) => S.db[c].map((r) => r.id), coll);

// Records the texts of the progress line while it shows, and of every toast.
async function watchProgress(d) {
  await d.page.evaluate(() => {
    window.__progress = [];
    window.__toasts = [];
    new MutationObserver((changes) => {
      const el = document.getElementById('migration-line');
      if (el && window.__progress[window.__progress.length - 1] !== el.textContent) window.__progress.push(el.textContent);
      for (const c of changes) for (const n of c.addedNodes) if (n.classList && n.classList.contains('toast')) window.__toasts.push(n.textContent);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}
const toasts = (d) => d.page.evaluate(() => window.__toasts);

describe('the owner copies the device into the company', () => {
  test('in batches of 500 with a progress line and a toast; a restart copies nothing again', async () => {
    const d = await device();
    await addLocalRecords(d, 600, 'm');
    const local = await d.page.evaluate(() => COLLECTIONS.reduce((n, c) => n + S.db[c].length, 0));
    await watchProgress(d);
    const co = await ownerWithCompany(d);
    await settle(d);
    assert.equal(await cloudCount(co.companyId), local + 1, 'every record of the device and the settings are in the company');
    const commits = d.bodies.filter((b, i) => d.requests[i] === 'commit').map((b) => JSON.parse(b).writes.length);
    assert.ok(commits.includes(500), 'a batch of 500 writes: ' + commits);
    assert.ok(Math.max(...commits) <= 500);
    const lines = await d.page.evaluate(() => window.__progress);
    const total = local.toLocaleString('en-US');
    assert.equal(lines[0], 'نقل 0 من ' + total);
    assert.equal(lines[lines.length - 1], 'نقل ' + total + ' من ' + total);
    assert.equal(lines.length, Math.ceil(local / 500) + 1, 'one line per batch: ' + lines.join(' | '));
    const done = lines.map((l) => Number(/^نقل ([\d,]+) من /.exec(l)[1].replace(/,/g, '')));
    assert.deepEqual(done, done.slice().sort((a, b) => a - b), 'the count only grows');
    assert.equal(await d.page.$('#migration-line'), null, 'the line goes when the copy ends');
    assert.ok((await toasts(d)).includes('تم نقل ' + (local + 1) + ' سجل موجود إلى الشركة'), 'the records and the settings');
    const state = await d.page.evaluate(() => ({ queued: S.dirty.size, mark: S.db.settings.migratedTo, bound: S.db.dataCompany }));
    assert.deepEqual(state, { queued: 0, mark: co.companyId, bound: co.companyId });

    await stopDevice(d);
    await device(d);
    await settle(d);
    assert.equal(await d.page.evaluate(() => S.accountState + ' ' + companyId()), 'ready ' + co.companyId);
    assert.equal(count(d, 'commit'), 0, 'nothing written after the restart: ' + d.requests);
  });

  test('a copy cut after a batch landed unanswered ends later; nothing twice, an edit made meanwhile arrives', async () => {
    const d = await device();
    await addLocalRecords(d, 300, 'cut');
    let commits = 0;
    // The first batch reaches the cloud, its answer does not.
    await d.app.context.route('**/documents:commit', async (route) => {
      if (++commits > 1) return route.continue();
      await route.fetch();
      return route.abort('connectionreset');
    });
    const failed = await ownerWithCompany(d).then(() => null, (e) => e.message);
    assert.ok(failed, 'the entry reports the cut');
    await d.app.context.unroute('**/documents:commit');
    const { companyId } = await d.page.evaluate(() => ({ companyId: companyId() }));
    const landed = await cloudCount(companyId);
    assert.ok(landed >= 500, 'the first batch landed: ' + landed);
    assert.notEqual(await d.page.evaluate(() => S.db.settings.migratedTo), companyId, 'the mark stays unset');
    const landedAt = (await cloudDoc(companyId, 'customers_c_cut_1')).body.updateTime;
    assert.ok(landedAt, 'a record of the first batch is in the cloud');
    // Edited while no cycle can run (the device thinks it is offline), then the device restarts.
    await d.page.evaluate(async () => {
      S.online = false;
      update('customers', 'c_cut_0', { name: 'اسم بعد الانقطاع' });
      await saveNow();
      persistQueue();
    });
    await stopDevice(d);
    await device(d);
    await settle(d);
    assert.equal((await cloudDoc(companyId, 'customers_c_cut_1')).body.updateTime, landedAt, 'a record that landed unchanged is not written again');
    const doc = await cloudDoc(companyId, 'customers_c_cut_0');
    assert.equal(doc.body.fields.name.stringValue, 'اسم بعد الانقطاع');
    assert.equal(doc.body.fields.rev.integerValue, '2');
    const local = await d.page.evaluate(() => ({ queued: S.dirty.size, mark: S.db.settings.migratedTo, n: COLLECTIONS.reduce((n, c) => n + S.db[c].length, 0) }));
    assert.equal(local.mark, companyId);
    assert.equal(local.queued, 0);
    assert.equal(await cloudCount(companyId), local.n + 1, 'the records and the settings');
  });
});

describe('one company per dataset', () => {
  test('signed out of X and entering Y: a backup is offered, none of X is kept or sent into Y', async () => {
    const x = await device();
    await addLocalRecords(x, 5, 'x');
    const X = await ownerWithCompany(x, 'شركة س');
    await settle(x);
    // A change of X that has not reached the cloud yet.
    await x.page.evaluate(async () => {
      S.online = false;
      insert('customers', { id: 'c_x_unsent', code: 'C-XU', name: 'لم يُرسل' });
      await saveNow();
      persistQueue();
      S.online = true;
      signOut();
    });
    assert.equal(await x.page.evaluate(() => S.dirty.has('customers/c_x_unsent')), true, 'sign-out keeps the queue');
    assert.equal(await x.page.evaluate(() => S.db.dataCompany), X.companyId, 'and the company of the dataset');

    const y = await device();
    const Y = await ownerWithCompany(y, 'شركة ص');
    await settle(y);
    await y.page.evaluate(() => insert('customers', { id: 'c_y_1', code: 'C-Y1', name: 'من ص' }));
    await cycle(y);

    const entering = signInAndEnter(x, Y.email);
    await x.page.waitForSelector('.dataset-offer');
    const [download] = await Promise.all([x.page.waitForEvent('download'), x.page.click('[data-offer="backup"]')]);
    const file = JSON.parse(require('node:fs').readFileSync(await download.path(), 'utf8').replace(/^\uFEFF/, ''));
    assert.ok(file.data.customers.some((c) => c.id === 'c_x_unsent'), 'the backup holds the device data');
    await x.page.click('[data-offer="go"]');
    await entering;
    await settle(x);
    const ids = await localIds(x, 'customers');
    assert.deepEqual(ids.filter((i) => i.startsWith('c_x')), [], 'none of X on the device');
    assert.ok(ids.includes('c_y_1'), 'the pull of Y filled the dataset');
    assert.equal((await cloudDoc(Y.companyId, 'customers_c_x_unsent')).status, 404, 'X queued key never reached Y');
    assert.equal((await cloudDoc(Y.companyId, 'customers_c_x_0')).status, 404);
    assert.equal((await cloudDoc(X.companyId, 'customers_c_x_unsent')).status, 404, 'nor was it sent into X without X');
    assert.equal(await x.page.evaluate(() => S.db.dataCompany), Y.companyId);
  });

  test('a member entering copies nothing: a device with records of its own is offered a backup first, each starts from the data of the company', async () => {
    const o = await device();
    const co = await ownerWithCompany(o);
    await settle(o);
    const rows = [
      { name: 'with records of its own', offer: true, add: (m) => addLocalRecords(m, 3, 'mem') },
      { name: 'with only its first-run warehouse', offer: false,
        add: (m) => m.page.evaluate(() => insert('warehouses', { id: 'w_mem', code: 'W-0001', name: 'مخزن' })) },
    ];
    for (const row of rows) {
      const m = await device();
      await row.add(m);
      const { email } = await memberOf(m, co.companyId, 'cashier');
      await m.page.evaluate(() => signOut());
      m.requests.length = 0;
      const entering = signInAndEnter(m, email);
      if (row.offer) {
        await m.page.waitForSelector('.dataset-offer');
        await m.page.click('[data-offer="go"]');
      }
      await entering;
      await settle(m);
      assert.equal(await m.page.evaluate(() => S.accountState + ' ' + myRole()), 'ready cashier', row.name);
      assert.equal(await m.page.evaluate(() => S.db.customers.length + active('warehouses').filter((w) => w.id === 'w_mem').length), 0,
        row.name + ': none of its records left');
      const written = m.bodies.filter((b, i) => m.requests[i] === 'commit').flatMap((b) => JSON.parse(b).writes)
        .filter((w) => w.update);
      assert.deepEqual(written.map((w) => w.update.name.split('/').pop()), [], row.name + ': nothing written into the company');
      assert.equal((await cloudDoc(co.companyId, 'customers_c_mem_0')).status, 404);
      assert.equal((await cloudDoc(co.companyId, 'warehouses_w_mem')).status, 404);
    }
  });
});
