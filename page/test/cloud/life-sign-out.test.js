'use strict';
// Signing out and back in: edits queued before the sign-out, made while signed out, or kept over
// a restart while signed out are sent on the next entry into the same company with the
// precondition of the version they were made on, so none of them becomes a conflict; an entry
// into another company meanwhile loads none of the first company's sync metadata, which is still
// there when the device comes back.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { cloudDoc } = require('./sync-devices');
const {
  loadRules, startDevice, stopDevice, ownerWithCompany, signInAndEnter, settle, cycle,
} = require('./life-devices');

let server;
let d;
let X;
before(async () => {
  await loadRules();
  server = await serve();
  d = await startDevice(server);
  X = await ownerWithCompany(d, 'شركة الخروج');
  await settle(d);
  await d.page.evaluate(() => {
    for (const id of ['c_so_1', 'c_so_2', 'c_so_3']) insert('customers', { id, code: 'C-' + id, name: 'قبل' });
  });
  await cycle(d);
});
after(async () => { await stopDevice(d); await server.close(); });

const rename = (id, name) => d.page.evaluate(([i, n]) => { S.online = false; update('customers', i, { name: n }); S.online = true; }, [id, name]);
const signOutNow = () => d.page.evaluate(() => { signOut(); });
const state = () => d.page.evaluate(() => ({ conflicts: S.conflicts.length, queued: Array.from(S.dirty).filter((k) => k.startsWith('customers/')) }));

describe('queued edits over a sign-out into the same company', () => {
  const rows = [
    { name: 'queued before signing out', id: 'c_so_1', steps: async () => { await rename('c_so_1', 'قبل الخروج'); await signOutNow(); } },
    { name: 'made while signed out', id: 'c_so_2', steps: async () => { await signOutNow(); await rename('c_so_2', 'أثناء الخروج'); } },
    { name: 'kept over a restart while signed out', id: 'c_so_3', steps: async () => {
      await rename('c_so_3', 'بعد إعادة التشغيل');
      await signOutNow();
      await d.page.waitForTimeout(200);
      await stopDevice(d);
      await startDevice(server, d);
    } },
  ];
  for (const row of rows) {
    test(row.name + ': sent on the next entry, no conflict', async () => {
      await row.steps();
      assert.equal(await d.page.evaluate((id) => S.dirty.has('customers/' + id), row.id), true, 'still queued');
      await signInAndEnter(d, X.email);
      await settle(d);
      await cycle(d);
      assert.deepEqual(await state(), { conflicts: 0, queued: [] });
      const doc = await cloudDoc(X.companyId, 'customers_' + row.id);
      const local = await d.page.evaluate((id) => byId('customers', id), row.id);
      assert.equal(doc.body.fields.name.stringValue, local.name);
      assert.equal(Number(doc.body.fields.rev.integerValue), local.rev);
    });
  }
});

describe('another company in between', () => {
  test('holds none of the first company\'s metadata, which is still there on coming back', async () => {
    const y = await startDevice(server);
    const Y = await ownerWithCompany(y, 'شركة أخرى');
    await settle(y);
    await stopDevice(y);
    const prefixX = 'companies/' + X.companyId + '/';
    const storedX = () => d.page.evaluate((prefix) => new Promise((resolve) => {
      const req = SYNC_META.idb.transaction(['docs']).objectStore('docs').getAllKeys(IDBKeyRange.bound(prefix, prefix + '\uffff'));
      req.onsuccess = () => resolve(req.result.length);
    }), prefixX);
    await signOutNow();
    const kept = await storedX();
    assert.ok(kept >= 3, 'the metadata of X stays stored: ' + kept);

    const entering = signInAndEnter(d, Y.email);
    await d.page.waitForSelector('.dataset-offer');
    await d.page.click('[data-offer="go"]');
    await entering;
    await settle(d);
    const inY = await d.page.evaluate((prefix) => ({
      company: SYNC_META.company, foreign: Array.from(SYNC_META.map.keys()).filter((p) => p.startsWith(prefix)).length,
      x: S.db.customers.filter((c) => c.id.startsWith('c_so_')).length,
    }), prefixX);
    assert.deepEqual(inY, { company: Y.companyId, foreign: 0, x: 0 });
    assert.equal((await cloudDoc(Y.companyId, 'customers_c_so_1')).status, 404);

    await signOutNow();
    assert.equal(await storedX(), kept, 'the entry into Y left X\'s metadata alone');
  });
});
