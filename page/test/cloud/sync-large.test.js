'use strict';
// A company whose data outgrows one listing: 7,000 documents written by other clients reach a
// new device in full, its audit trail keeps the newest 2,000 rows and does not take the older
// ones back; later cycles ask only for what changed, and the daily full listing takes in a
// document written without the service stamp.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, joinAs, cycle, requestsDuring, seedDocs, admin } = require('./sync-devices');

const CUSTOMERS = 4500;
const AUDIT_ROWS = 2500;
const AT = '2025-01-01T00:00:00.000Z';

function customerDoc(i) {
  return ['customers_c_' + i, { code: { stringValue: 'C-' + i }, name: { stringValue: 'زبون ' + i },
    rev: { integerValue: '1' }, updatedAt: { stringValue: AT }, kind: { stringValue: 'customers' } }];
}

function auditDoc(i) {
  const ts = new Date(Date.parse('2021-01-01T00:00:00Z') + i * 60000).toISOString();
  return ['audit_a_' + String(i).padStart(5, '0'), { ts: { stringValue: ts }, action: { stringValue: 'create' },
    coll: { stringValue: 'customers' }, refId: { stringValue: 'c_' + i }, rev: { integerValue: '1' }, updatedAt: { stringValue: ts } }];
}

let server;
let owner;
let fresh;
let company;
before(async () => {
  server = await serve();
  [owner, fresh] = await Promise.all([openDevice(server), openDevice(server)]);
  company = await ownCompany(owner);
  await cycle(owner);
  const docs = [];
  for (let i = 0; i < CUSTOMERS; i++) docs.push(customerDoc(i));
  for (let i = 0; i < AUDIT_ROWS; i++) docs.push(auditDoc(i));
  await seedDocs(company.companyId, docs);
  await joinAs(fresh, company.companyId, 'viewer');
});
after(async () => { await Promise.all([owner && owner.close(), fresh && fresh.close()]); await server.close(); });

const seededAuditKept = (app) => app.page.evaluate(() => S.db.audit.filter((r) => /^a_\d{5}$/.test(r.id)).map((r) => Number(r.id.slice(2))));

describe('a large company and a new device', () => {
  test('a listing cut short is no idle cycle, and the next cycle lists again', async () => {
    let queries = 0;
    const cut = (route) => (++queries === 2 ? route.abort('connectionreset') : route.continue());
    await fresh.page.route('**/*:runQuery', cut);
    const res = await cycle(fresh);
    await fresh.page.unroute('**/*:runQuery', cut);
    assert.equal(res.ok, false);
    const st = await fresh.page.evaluate(() => ({ state: S.syncState, cursor: syncState().cursor, taken: S.db.customers.length }));
    assert.equal(st.state, 'error');
    assert.equal(st.cursor, null, 'no cursor: the next pull lists everything');
    assert.ok(st.taken > 0 && st.taken < CUSTOMERS, 'the first page was taken');
  });

  test('7,000 documents reach a new device; its trail keeps the newest 2,000 rows', async () => {
    const { result, kinds } = await requestsDuring(fresh, () => cycle(fresh));
    assert.equal(result.ok, true);
    assert.ok(kinds.filter((k) => k === 'runQuery').length >= 2, 'the listing is followed past its first page');
    const got = await fresh.page.evaluate(() => ({
      customers: S.db.customers.length, audit: S.db.audit.length,
      last: byId('customers', 'c_' + 4499), state: S.syncState,
    }));
    assert.equal(got.customers, CUSTOMERS);
    assert.equal(got.last.name, 'زبون 4499');
    assert.equal(got.last.kind, undefined, 'the collection name under kind stays in the cloud');
    assert.equal(got.audit, 2000);
    const kept = await seededAuditKept(fresh);
    assert.ok(kept.length > 0 && Math.min(...kept) >= AUDIT_ROWS - 2000, 'only the newest rows');
  });

  test('later cycles ask only for what changed, and take it', async () => {
    await owner.page.evaluate(() => { insert('customers', { id: 'c_new', code: 'C-new', name: 'جديد' }); });
    await cycle(owner);
    const { result, kinds } = await requestsDuring(fresh, () => cycle(fresh));
    assert.equal(result.ok, true);
    assert.deepEqual(kinds.sort(), ['GET doc', 'runQuery']);
    assert.equal(await fresh.page.evaluate(() => byId('customers', 'c_new') && byId('customers', 'c_new').name), 'جديد');
  });

  test('the daily full listing takes in a write without the stamp and leaves the trail at its cap', async () => {
    await admin('PATCH', '/companies/' + company.companyId + '/data/customers_c_7?updateMask.fieldPaths=name&updateMask.fieldPaths=rev&updateMask.fieldPaths=updatedAt',
      { fields: { name: { stringValue: 'عدّله جهاز قديم' }, rev: { integerValue: '2' }, updatedAt: { stringValue: '2025-02-01T00:00:00.000Z' } } });
    await cycle(fresh);
    assert.equal(await fresh.page.evaluate(() => byId('customers', 'c_7').rev), 1, 'not stamped: not asked for by a quick cycle');
    await fresh.page.evaluate(() => setSyncStateFields({ fullAt: Date.now() - 2 * 86400000 }));
    const { kinds } = await requestsDuring(fresh, () => cycle(fresh));
    assert.ok(kinds.filter((k) => k === 'runQuery').length >= 2, 'a full listing');
    const c7 = await fresh.page.evaluate(() => byId('customers', 'c_7'));
    assert.deepEqual([c7.rev, c7.name], [2, 'عدّله جهاز قديم']);
    assert.equal(await fresh.page.evaluate(() => S.db.audit.length), 2000);
    assert.ok(Math.min(...await seededAuditKept(fresh)) >= AUDIT_ROWS - 2000, 'older rows are not taken back');
  });
});
