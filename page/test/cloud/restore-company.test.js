'use strict';
// A backup restored while the device is in a company: a file of another company's data is
// refused before anything is asked or changed, and none of its records reaches this company's
// cloud; a file of this company, of no company, or an older one without a company mark is merged
// as before and sent. Signed out, another company's file replaces the device's data and stays that
// company's, so entering this company later does not send it here.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, cycle, cloudDoc } = require('./sync-devices');

let server;
let A;
let Y;
before(async () => {
  server = await serve();
  A = await openDevice(server);
  Y = await ownCompany(A);
  await A.page.evaluate(() => bootstrapAccount().then((st) => { S.accountState = st; }));
  await cycle(A);
});
after(async () => { await (A && A.close()); await server.close(); });

// A backup file whose dataset holds one customer, marked as `marks` say.
function backupText(id, marks) {
  const at = '2025-04-01T00:00:00.000Z';
  const data = { version: 1, settings: { company: 'نسخة', rev: 1, updatedAt: at, counters: {}, ...(marks.settings || {}) },
    customers: [{ id, code: 'C-' + id, name: 'من النسخة', rev: 1, createdAt: at, updatedAt: at }], ...(marks.data || {}) };
  return JSON.stringify({ app: 'ZELTA', version: 1, exportedAt: at, data });
}

// Restores the text through the backup screen's action, confirming when asked; answers the bad
// toasts and whether a confirmation was asked.
async function restore(text) {
  return A.page.evaluate(async (t) => {
    $$('#toasts .toast').forEach((el) => el.remove());
    await restoreJSON({ value: 'x', files: [{ name: 'b.json', size: t.length, text: () => Promise.resolve(t) }] });
    const asked = $$('.modal.confirm').length > 0;
    if (asked) {
      const go = $$('.modal.confirm button').find((b) => b.textContent.trim() === 'استيراد');
      go.click();
      for (let i = 0; i < 100 && !$$('#toasts .toast').length; i++) await new Promise((r) => setTimeout(r, 30));
    }
    return { asked, bad: $$('#toasts .toast.bad').map((el) => el.textContent) };
  }, text);
}

describe('restoring in a company', () => {
  const rows = [
    { name: 'a file of another company', id: 'c_r_other', marks: () => ({ data: { dataCompany: 'co_elsewhere' } }), taken: false },
    { name: 'a file of another company marked by the copy of its records into it', id: 'c_r_copied',
      marks: () => ({ data: { migratedInto: 'co_elsewhere' } }), taken: false },
    { name: 'an older file without a company mark (only the exporting device\'s migration mark)', id: 'c_r_older',
      marks: () => ({ settings: { migratedTo: 'co_elsewhere' } }), taken: true },
    { name: 'a file of this company', id: 'c_r_same', marks: () => ({ data: { dataCompany: Y.companyId } }), taken: true },
    { name: 'a file of no company', id: 'c_r_none', marks: () => ({}), taken: true },
  ];
  for (const row of rows) {
    test(row.name + (row.taken ? ': merged and sent' : ': refused, nothing sent'), async () => {
      const before = await A.page.evaluate(() => ({ n: S.db.customers.length, queued: S.dirty.size }));
      const got = await restore(backupText(row.id, row.marks()));
      await cycle(A);
      const local = await A.page.evaluate((id) => !!byId('customers', id), row.id);
      const cloud = (await cloudDoc(Y.companyId, 'customers_' + row.id)).status;
      if (row.taken) {
        assert.deepEqual({ asked: got.asked, bad: got.bad, local, cloud }, { asked: true, bad: [], local: true, cloud: 200 });
      } else {
        assert.equal(got.asked, false, 'refused before the question');
        assert.match(got.bad[0] || '', /شركة أخرى/);
        assert.deepEqual({ local, cloud }, { local: false, cloud: 404 });
        assert.equal(await A.page.evaluate(() => S.db.customers.length), before.n);
      }
    });
  }
});

describe('restoring signed out', () => {
  test('another company\'s file replaces the data and stays that company\'s', async () => {
    await A.page.evaluate(() => { signOut(); });
    const got = await restore(backupText('c_r_out', { data: { dataCompany: 'co_elsewhere' } }));
    assert.deepEqual(got, { asked: true, bad: [] });
    const st = await A.page.evaluate(() => ({ bound: S.db.dataCompany, has: !!byId('customers', 'c_r_out'), plan: null }));
    assert.deepEqual(st, { bound: 'co_elsewhere', has: true, plan: null });
  });
});
