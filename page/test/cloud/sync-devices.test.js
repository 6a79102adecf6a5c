'use strict';
// Two devices of one owner (separate browser profiles) against both emulators: records converge
// both ways; offline changes wait, show on the chip and go in one cycle; a write whose answer was
// lost counts as pushed; concurrent edits become one conflict that either decision settles; a
// change made while its push is under way still arrives; a cycle asked for during a cycle runs
// once after it; a record the cloud refuses as invalid does not hold back the others.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, enterAs, cycle, requestsDuring, cloudDoc } = require('./sync-devices');

let server;
let A;
let B;
let company;
before(async () => {
  server = await serve();
  [A, B] = await Promise.all([openDevice(server), openDevice(server)]);
  company = await ownCompany(A);
  await enterAs(B, company.email);
});
after(async () => { await Promise.all([A && A.close(), B && B.close()]); await server.close(); });

const addCustomer = (app, id, name) => app.page.evaluate(([i, n]) => { insert('customers', { id: i, code: 'C-' + i, name: n }); }, [id, name]);
const editCustomer = (app, id, name) => app.page.evaluate(([i, n]) => { update('customers', i, { name: n }); }, [id, name]);
const version = (app, coll, id) => app.page.evaluate(([c, i]) => {
  const r = byId(c, i);
  return r && { id: r.id, rev: r.rev, updatedAt: r.updatedAt, name: r.name };
}, [coll, id]);
const chip = (app) => app.page.evaluate(() => { const el = document.getElementById('sync-chip'); return el && { text: el.textContent, cls: el.className }; });
const queued = (app, key) => app.page.evaluate((k) => S.dirty.has(k), key);

describe('two devices of one company', () => {
  test('records converge both ways with the same id, rev and updatedAt', async () => {
    await addCustomer(A, 'c_conv', 'أحمد');
    const pushed = await cycle(A);
    assert.equal(pushed.ok, true);
    assert.ok(pushed.pushed >= 2, 'the customer and its audit row (and the settings)');
    assert.equal(await queued(A, 'customers/c_conv'), false);
    assert.equal((await cycle(B)).ok, true);
    assert.deepEqual(await version(B, 'customers', 'c_conv'), await version(A, 'customers', 'c_conv'));

    await editCustomer(B, 'c_conv', 'أحمد علي');
    await cycle(B);
    await cycle(A);
    const a = await version(A, 'customers', 'c_conv');
    assert.deepEqual(a, await version(B, 'customers', 'c_conv'));
    assert.equal(a.rev, 2);
    assert.equal(a.name, 'أحمد علي');
    const local = await A.page.evaluate(() => byId('customers', 'c_conv'));
    assert.equal(local.syncedAt, undefined, 'the service stamp stays in the cloud');
    assert.equal(local.__updateTime, undefined);
    const doc = await cloudDoc(company.companyId, 'customers_c_conv');
    assert.ok(doc.body.fields.syncedAt.timestampValue, 'every write stamps the service time');
  });

  test('an idle cycle asks for what changed: the settings and one query, no listing, no write', async () => {
    await cycle(A);
    const { result, kinds } = await requestsDuring(A, () => cycle(A));
    assert.equal(result.ok, true);
    assert.deepEqual(kinds.sort(), ['GET doc', 'runQuery']);
  });

  test('offline changes wait, show on the chip and go together in one cycle when back', async () => {
    await B.page.evaluate(() => { S.online = false; });
    await addCustomer(B, 'c_off1', 'سعيد');
    await addCustomer(B, 'c_off2', 'منى');
    await B.page.evaluate(() => schedulePush());
    const pending = await B.page.evaluate(() => pendingCount());
    assert.ok(pending >= 5, 'two customers, their audit rows and the settings');
    await B.page.evaluate(() => { S.route = 'dashboard'; render(); setSyncState('offline'); });
    assert.deepEqual(await chip(B), { text: '● بدون إنترنت · غير مُرسل ' + pending, cls: 'chip warn' });
    assert.equal((await cycle(B)).ok, false, 'no cycle without network');

    await B.page.evaluate(() => { S.online = true; });
    const { result, kinds } = await requestsDuring(B, () => cycle(B));
    assert.equal(result.ok, true);
    assert.equal(result.pushed, pending);
    assert.equal(kinds.filter((k) => k === 'commit').length, 1);
    assert.equal(await B.page.evaluate(() => pendingCount()), 0);
    assert.deepEqual(await chip(B), { text: '● متزامن', cls: 'chip ok' });
    await cycle(A);
    assert.equal((await version(A, 'customers', 'c_off2')).name, 'منى');
  });

  test('writes that landed without their answer count as pushed on the next cycle, with one read', async () => {
    await addCustomer(A, 'c_lost', 'ليلى');
    for (let i = 0; i < 4; i++) await addCustomer(A, 'c_lost' + i, 'ليلى ' + i);
    // The commit reaches the cloud; its answer is lost on the way back.
    const lose = async (route) => {
      const answer = await route.fetch();
      if (answer.ok()) await route.abort('connectionreset'); else await route.fulfill({ response: answer });
    };
    await A.page.route('**/*:commit', lose);
    const first = await cycle(A);
    await A.page.unroute('**/*:commit', lose);
    assert.equal(first.ok, false);
    assert.equal(await queued(A, 'customers/c_lost'), true);
    assert.equal((await cloudDoc(company.companyId, 'customers_c_lost')).status, 200, 'the write reached the cloud');

    const { result: again, kinds } = await requestsDuring(A, () => cycle(A));
    assert.equal(again.ok, true);
    assert.ok(again.pushed >= 10, 'five customers and their audit rows');
    assert.deepEqual([kinds.filter((k) => k === 'commit').length, kinds.filter((k) => k === 'batchGet').length], [1, 1],
      'one refused commit, one read, nothing written twice');
    assert.equal(await queued(A, 'customers/c_lost'), false);
    assert.equal(await A.page.evaluate(() => pendingCount()), 0);
    assert.equal(await A.page.evaluate(() => S.conflicts.length), 0);
  });

  test('concurrent edits: one conflict on the second device, the cloud keeps the first', async () => {
    await addCustomer(A, 'c_both', 'كريم');
    await cycle(A);
    await cycle(B);
    await editCustomer(A, 'c_both', 'كريم من الجهاز الأول');
    await editCustomer(B, 'c_both', 'كريم من الجهاز الثاني');
    await cycle(A);
    const res = await cycle(B);
    assert.equal(res.ok, true);
    const conflicts = await B.page.evaluate(() => S.conflicts.map((c) => ({ coll: c.coll, id: c.id, local: c.local.name, remote: c.remote.name })));
    assert.deepEqual(conflicts, [{ coll: 'customers', id: 'c_both', local: 'كريم من الجهاز الثاني', remote: 'كريم من الجهاز الأول' }]);
    assert.deepEqual(await chip(B), { text: '● تعارض يحتاج قرار', cls: 'chip warn' });
    const cloud = await cloudDoc(company.companyId, 'customers_c_both');
    assert.equal(cloud.body.fields.name.stringValue, 'كريم من الجهاز الأول');

    const { kinds } = await requestsDuring(B, () => cycle(B));
    assert.equal(kinds.includes('commit'), false, 'a record in conflict is not sent again');
    assert.equal(await B.page.evaluate(() => S.conflicts.length), 1);

    const cloudRev = Number(cloud.body.fields.rev.integerValue);
    await B.page.evaluate(() => resolveConflict(0, true));
    assert.equal((await version(B, 'customers', 'c_both')).rev, cloudRev + 1);
    await cycle(B);
    await cycle(A);
    const a = await version(A, 'customers', 'c_both');
    assert.deepEqual(a, await version(B, 'customers', 'c_both'));
    assert.equal(a.name, 'كريم من الجهاز الثاني');
    assert.equal(a.rev, cloudRev + 1);
    assert.equal(await B.page.evaluate(() => S.conflicts.length), 0);
  });

  test('taking the cloud\'s copy clears the conflict and the key', async () => {
    await editCustomer(A, 'c_both', 'نسخة السحابة');
    await editCustomer(B, 'c_both', 'نسخة الجهاز');
    await cycle(A);
    await cycle(B);
    assert.equal(await B.page.evaluate(() => S.conflicts.length), 1);
    await B.page.evaluate(() => resolveConflict(0, false));
    assert.equal(await B.page.evaluate(() => S.conflicts.length), 0);
    assert.equal(await queued(B, 'customers/c_both'), false);
    assert.deepEqual(await version(B, 'customers', 'c_both'), await version(A, 'customers', 'c_both'));
    await cycle(B);
    assert.equal(await B.page.evaluate(() => S.conflicts.length), 0);
    assert.equal((await cloudDoc(company.companyId, 'customers_c_both')).body.fields.name.stringValue, 'نسخة السحابة');
  });

  test('a change made while its push is under way arrives; a cycle asked for meanwhile runs after', async () => {
    await addCustomer(A, 'c_fly', 'قبل');
    let release;
    const held = new Promise((r) => { release = r; });
    const hold = async (route) => { await held; await route.continue(); };
    await A.page.route('**/*:commit', hold);
    const running = cycle(A);
    await A.page.waitForFunction(() => S.syncing);
    await A.page.waitForTimeout(200);
    await editCustomer(A, 'c_fly', 'بعد');
    const asked = await A.page.evaluate(() => syncNow(true));
    assert.equal(asked.ok, false, 'the call made during a cycle answers not ok');
    release();
    assert.equal((await running).ok, true);
    await A.page.unroute('**/*:commit', hold);
    await A.page.waitForFunction(() => !S.syncing && !S.dirty.has('customers/c_fly'), null, { timeout: 10000 });
    assert.equal((await cloudDoc(company.companyId, 'customers_c_fly')).body.fields.name.stringValue, 'بعد');
    await cycle(B);
    assert.equal((await version(B, 'customers', 'c_fly')).name, 'بعد');
  });

  test('a record the cloud refuses as invalid keeps its key; the others go on', async () => {
    await A.page.evaluate(() => {
      insert('customers', { id: 'c_bad', code: 'C-bad', name: 'خطأ', __bad__: 1 });
      insert('customers', { id: 'c_good', code: 'C-good', name: 'سليم', balanceHint: NaN, big: 2 ** 70 });
    });
    const res = await cycle(A);
    assert.equal(res.ok, true);
    assert.equal(await queued(A, 'customers/c_bad'), true);
    assert.equal(await queued(A, 'customers/c_good'), false);
    const good = await cloudDoc(company.companyId, 'customers_c_good');
    assert.deepEqual([good.body.fields.balanceHint, good.body.fields.big], [{ nullValue: null }, { doubleValue: 2 ** 70 }]);
    const { kinds } = await requestsDuring(A, () => cycle(A));
    assert.equal(kinds.includes('commit'), false, 'an unchanged refused record is not sent by a background cycle');
    assert.equal(await A.page.evaluate(() => pendingCount()), 1);
  });

  test('a burst of changes starts one cycle, 1.8 seconds after the last change', async () => {
    const from = A.requests.length;
    await A.page.evaluate(async () => {
      for (let i = 0; i < 10; i++) {
        insert('customers', { id: 'c_burst' + i, code: 'C-b' + i, name: 'دفعة ' + i });
        await new Promise((r) => setTimeout(r, 100));
      }
    });
    await A.page.waitForTimeout(1200);
    assert.equal(A.requests.slice(from).filter((k) => k === 'commit').length, 0, 'nothing sent while changes keep coming');
    await A.page.waitForFunction(() => !S.syncing && !S.dirty.has('customers/c_burst9'), null, { timeout: 8000 });
    assert.equal(A.requests.slice(from).filter((k) => k === 'commit').length, 1);
  });

  test('a failed write of the sync metadata is reported, and the next cycle writes it', async () => {
    await addCustomer(A, 'c_meta', 'بيانات');
    const res = await A.page.evaluate(async () => {
      const db = SYNC_META.idb;
      const real = db.transaction;
      db.transaction = () => { throw new DOMException('full', 'QuotaExceededError'); };
      try {
        clearTimeout(SYNC.timer);
        while (S.syncing) await new Promise((r) => setTimeout(r, 20));
        return { res: await syncNow(true), state: S.syncState };
      } finally { db.transaction = real; }
    });
    assert.deepEqual(res, { res: { ok: false, error: 'تعذر حفظ بيانات المزامنة على الجهاز' }, state: 'error' });
    assert.equal((await cycle(A)).ok, true);
    const stored = await A.page.evaluate((path) => new Promise((resolve) => {
      const req = SYNC_META.idb.transaction(['docs']).objectStore('docs').get(path);
      req.onsuccess = () => resolve(req.result || null);
    }), 'companies/' + company.companyId + '/data/customers_c_meta');
    assert.ok(stored && stored.updateTime, 'the entry kept in memory reached the store');
  });

  test('a device of the older format keeps its metadata: the local-storage map is taken over once', async () => {
    const got = await B.page.evaluate(async () => {
      const path = docPath('customers', 'c_older');
      const keep = SYNC_META.company;
      await saveSyncMeta();
      await clearSyncMeta();
      localStorage.setItem(SYNC_KEY, JSON.stringify({ [path]: { updateTime: '2025-01-01T00:00:00.000001Z', rev: 3, at: 'x' } }));
      await loadSyncMeta();
      const taken = metaFor(path);
      await saveSyncMeta();
      return { taken, key: localStorage.getItem(SYNC_KEY), same: SYNC_META.company === keep };
    });
    assert.deepEqual(got, { taken: { updateTime: '2025-01-01T00:00:00.000001Z', rev: 3, at: 'x' }, key: null, same: true });
  });

  test('the sync metadata lives in IndexedDB and survives a restart', async () => {
    const before = await A.page.evaluate(() => metaFor(docPath('customers', 'c_conv')));
    assert.ok(before && before.updateTime);
    await A.page.reload();
    await A.page.waitForFunction(() => typeof S !== 'undefined' && S.storeReady === true);
    const after = await A.page.evaluate(async (cid) => {
      S.company = { id: cid };
      await loadSyncMeta();
      return { meta: metaFor(docPath('customers', 'c_conv')), legacy: localStorage.getItem(SYNC_KEY) };
    }, company.companyId);
    assert.equal(after.meta && after.meta.updateTime, before.updateTime);
    assert.equal(after.legacy, null);
  });
});
