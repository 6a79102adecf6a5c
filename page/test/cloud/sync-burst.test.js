'use strict';
// What the cycles after a burst of writes read: the cycle that takes the burst reads it once;
// the idle cycles after it, and the look back once the late-write window has passed, read no
// document in full again. A write stamped before a reading that shows only after it (one still
// under way at the reading) is taken by the next cycle when it shows within moments, else by the
// look back, by name. Audit rows let go by the trim are not taken back by a pull.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve, EMU } = require('./cloud-page');
const { openDevice, ownCompany, joinAs, cycle, requestsDuring, admin } = require('./sync-devices');

const BURST = 600;
let server;
let owner;
let B;
let company;

// Writes documents into the company's data as a device's pushes do: with the service stamp, or,
// for a late write, with the stamp given.
async function writeStamped(docs, stamp) {
  const base = 'projects/' + EMU.projectId + '/databases/(default)/documents/companies/' + company.companyId + '/data/';
  for (let i = 0; i < docs.length; i += 500) {
    const writes = docs.slice(i, i + 500).map(([id, fields]) => (stamp
      ? { update: { name: base + id, fields: { ...fields, syncedAt: { timestampValue: stamp } } } }
      : { update: { name: base + id, fields }, updateTransforms: [{ fieldPath: 'syncedAt', setToServerValue: 'REQUEST_TIME' }] }));
    const ans = await admin('POST', ':commit', { writes });
    assert.equal(ans.status, 200, JSON.stringify(ans.body));
  }
}

const customer = (i, name = 'زبون ' + i, rev = 1) => ['customers_c_b' + i, { code: { stringValue: 'C-b' + i }, name: { stringValue: name },
  rev: { integerValue: String(rev) }, updatedAt: { stringValue: '2025-03-0' + rev + 'T00:00:00.000Z' } }];

// One cycle of B with the documents its queries answered: in full, and by stamp and name only.
async function readCycle(lookBack) {
  await B.page.evaluate((back) => {
    window.__read = { full: 0, keys: 0 };
    if (!window.__plainRunQuery) window.__plainRunQuery = runQuery;
    window.runQuery = async (parent, q) => {
      const ans = await window.__plainRunQuery(parent, q);
      window.__read[q.select ? 'keys' : 'full'] += ans.docs.length;
      return ans;
    };
    const plainRead = window.__plainReadDocs || readDocs;
    window.__plainReadDocs = plainRead;
    window.readDocs = async (paths) => { window.__read.full += paths.length; return plainRead(paths); };
    if (back) setSyncStateFields({ checkAt: 0 });
  }, lookBack);
  const { result, kinds } = await requestsDuring(B, () => cycle(B));
  assert.equal(result.ok, true, result.error);
  return { ...(await B.page.evaluate(() => window.__read)), requests: kinds.length };
}

before(async () => {
  server = await serve();
  [owner, B] = await Promise.all([openDevice(server), openDevice(server)]);
  company = await ownCompany(owner);
  await cycle(owner);
  await joinAs(B, company.companyId, 'viewer');
  await cycle(B);
});
after(async () => { await Promise.all([owner && owner.close(), B && B.close()]); await server.close(); });

describe('the cycles after a burst', () => {
  test('the burst is read once; idle cycles and the look back read no document again', async () => {
    const docs = [];
    for (let i = 0; i < BURST; i++) docs.push(customer(i));
    // Past the moments in which a write under way may still show, which every pull reads again:
    // the company's first writes, then the burst.
    await new Promise((r) => setTimeout(r, 3500));
    await cycle(B);
    await writeStamped(docs);
    await new Promise((r) => setTimeout(r, 3500));
    const rows = [
      { name: 'the cycle that takes the burst', back: false, full: BURST },
      { name: 'an idle cycle at once after it', back: false, full: 0 },
      { name: 'another idle cycle', back: false, full: 0 },
      { name: 'the look back over the late-write window', back: true, full: 0 },
      { name: 'an idle cycle after the look back', back: false, full: 0 },
    ];
    for (const row of rows) {
      const got = await readCycle(row.back);
      assert.equal(got.full, row.full, row.name + ': ' + JSON.stringify(got));
      assert.equal(got.requests, 2, row.name + ': the settings and one query');
    }
    assert.equal(await B.page.evaluate(() => S.db.customers.filter((c) => c.id.startsWith('c_b')).length), BURST);
  });

  test('a write stamped moments before the last reading that shows after it is taken by the next cycle', async () => {
    const stamp = await B.page.evaluate(() => new Date(Date.parse(syncState().cursor) - 1000).toISOString());
    await writeStamped([customer(8, 'كتابة متأخرة قليلاً', 2)], stamp);
    const next = await readCycle(false);
    assert.deepEqual({ full: next.full, requests: next.requests }, { full: 1, requests: 2 }, JSON.stringify(next));
    assert.equal(await B.page.evaluate(() => byId('customers', 'c_b8').name), 'كتابة متأخرة قليلاً');
  });

  test('a write stamped before the last reading that shows after it is taken by the look back, by name', async () => {
    // The write of the case before out of the moments every pull reads again.
    await new Promise((r) => setTimeout(r, 3500));
    await readCycle(false);
    const stamp = await B.page.evaluate(() => new Date(Date.parse(syncState().cursor) - 5000).toISOString());
    await writeStamped([customer(7, 'كتابة متأخرة', 2)], stamp);
    const quick = await readCycle(false);
    assert.equal(quick.full, 0);
    assert.equal(await B.page.evaluate(() => byId('customers', 'c_b7').name), 'زبون 7', 'not stamped after the cursor');
    const back = await readCycle(true);
    assert.equal(back.full, 1, JSON.stringify(back));
    assert.equal(await B.page.evaluate(() => byId('customers', 'c_b7').name), 'كتابة متأخرة');
  });
});

describe('the audit trail at its cap', () => {
  test('rows the trim let go are not taken back by the next pull', async () => {
    // The trail holds rows newer than those the cloud sends, out of time order: the trim lets go
    // of the oldest by time, wherever they stand.
    const rows = [];
    for (let i = 0; i < 40; i++) {
      const ts = new Date(Date.parse('2024-01-01T00:00:00Z') + i * 60000).toISOString();
      rows.push(['audit_a_t' + String(i).padStart(3, '0'), { ts: { stringValue: ts }, action: { stringValue: 'create' },
        coll: { stringValue: 'customers' }, refId: { stringValue: 'c_' + i }, rev: { integerValue: '1' }, updatedAt: { stringValue: ts } }]);
    }
    await writeStamped(rows);
    const got = await B.page.evaluate(() => {
      const cap = AUDIT_CAP;
      const fill = [];
      for (let i = 0; fill.length + S.db.audit.length < cap - 40; i++) {
        const ts = new Date(Date.parse('2024-06-01T00:00:00Z') + i * 1000).toISOString();
        fill.push({ id: 'a_fill' + i, ts, action: 'x', coll: 'customers', refId: 'c', label: '', rev: 1, updatedAt: ts });
      }
      // The newest rows first, then the older ones from the cloud: position and time disagree.
      S.db.audit.unshift(...fill);
      return cap;
    });
    assert.ok(got > 0);
    await readCycle(true);
    const taken = await B.page.evaluate(() => S.db.audit.filter((r) => r.id.startsWith('a_t')).map((r) => r.id));
    assert.equal(taken.length, 40, 'up to the cap every row is taken');
    await B.page.evaluate(() => { for (let i = 0; i < 5; i++) S.db.audit.push({ id: 'a_new' + i, ts: new Date().toISOString(), rev: 1 }); trimAudit(); });
    const kept = await B.page.evaluate(() => S.db.audit.filter((r) => r.id.startsWith('a_t')).map((r) => r.id));
    assert.equal(kept.length, 40 - 5, 'the five oldest rows let go');
    assert.deepEqual(kept, taken.slice(5), 'the oldest by time, though they stand after newer rows');
    await B.page.evaluate(() => setSyncStateFields({ cursor: null }));
    await cycle(B);
    const after = await B.page.evaluate(() => ({ n: S.db.audit.length, back: S.db.audit.filter((r) => r.id.startsWith('a_t')).length }));
    assert.deepEqual(after, { n: 2000, back: 35 });
  });
});
