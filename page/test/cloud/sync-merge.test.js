'use strict';
// The pure rules of synchronisation, in a vm context: how the settings merge, which audit rows
// the trail keeps, what the chip says, what counts as pending, and the numbers the encoding
// refuses to send as they are.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

async function fresh() {
  const page = loadUnits({ units: ['core', 'ledger', 'cloud'] });
  await page.run('loadDB()');
  page.run('renderSyncBar = () => {}; fitHomeGrid = () => {};');
  return page;
}

describe('settings merge', () => {
  const local = { company: 'أ', negativeStockAllowed: false, phone: '1', counters: { sales: 5, receipt: 1 }, rev: 4 };
  const cases = [
    { name: 'each side changed another field: both kept',
      base: { company: 'أ', negativeStockAllowed: false, phone: '0' }, cloud: { company: 'أ', negativeStockAllowed: true, phone: '0', counters: { sales: 3, receipt: 2 }, rev: 6 },
      merged: { company: 'أ', negativeStockAllowed: true, phone: '1' }, clashes: [] },
    { name: 'the same field changed differently on both sides: a clash',
      base: { company: 'ب', negativeStockAllowed: false, phone: '1' }, cloud: { company: 'ج', negativeStockAllowed: false, phone: '1', counters: {}, rev: 5 },
      merged: { company: 'أ', negativeStockAllowed: false, phone: '1' }, clashes: ['company'] },
    { name: 'without a known base any differing field is a clash',
      base: null, cloud: { company: 'أ', negativeStockAllowed: true, phone: '1', counters: {}, rev: 5 },
      merged: { company: 'أ', negativeStockAllowed: false, phone: '1' }, clashes: ['negativeStockAllowed'] },
    { name: 'counters and stamps alone never clash',
      base: null, cloud: { company: 'أ', negativeStockAllowed: false, phone: '1', counters: { sales: 9 }, rev: 8, updatedAt: 'x' },
      merged: { company: 'أ', negativeStockAllowed: false, phone: '1' }, clashes: [] },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { ctx } = await fresh();
      const out = ctx.mergeSettings(local, c.cloud, c.base);
      assert.deepEqual([...out.clashes], c.clashes);
      const { company, negativeStockAllowed, phone } = out.merged;
      assert.deepEqual({ company, negativeStockAllowed, phone }, c.merged);
      const want = { ...(c.cloud.counters || {}) };
      for (const [k, v] of Object.entries(local.counters)) want[k] = Math.max(v, want[k] || 0);
      assert.deepEqual({ ...out.merged.counters }, want);
    });
  }
});

describe('audit trail cap', () => {
  test('in a company, rows still queued are not trimmed; sent ones are', async () => {
    const { run } = await fresh();
    run("S.company = { id: 'co_x' }");
    run("for (let i = 0; i < 2005; i++) audit('update', 'settings', 'main', 'r' + i, null)");
    assert.equal(run('S.db.audit.length'), 2005, 'every row still waits to be sent');
    run("for (const r of S.db.audit.slice(0, 3)) S.dirty.delete('audit/' + r.id)");
    run("audit('update', 'settings', 'main', 'last', null)");
    assert.equal(run('S.db.audit.length'), 2003);
    assert.equal(run('S.db.audit[0].label'), 'r3');
  });
});

describe('chip and pending count', () => {
  const chips = [
    ['idle', 0, true, ['ok', 'متزامن']],
    ['syncing', 3, true, ['', 'جاري المزامنة']],
    ['conflict', 3, true, ['warn', 'تعارض يحتاج قرار']],
    ['error', 2, true, ['bad', 'خطأ في المزامنة']],
    ['idle', 2, true, ['warn', 'غير مُرسل 2']],
    ['offline', 2, false, ['warn', 'بدون إنترنت · غير مُرسل 2']],
    ['signedout', 0, true, ['gray', 'غير متصل بحساب']],
    ['other', 0, true, ['gray', 'other']],
  ];
  for (const [state, pending, online, want] of chips) {
    test(`${state}, ${pending} pending, ${online ? 'online' : 'offline'}`, async () => {
      const { run, ctx } = await fresh();
      run(`S.online = ${online}; delete S.db.settings.dirty; S.dirty = new Set(Array.from({ length: ${pending} }, (_, i) => 'customers/c_' + i));`);
      assert.deepEqual([...ctx.syncChip(state)], want);
    });
  }
  test('a member who is not the owner never counts the settings as pending', async () => {
    const { run } = await fresh();
    run("insert('customers', { id: 'c_1', name: 'x' })");
    assert.equal(run('pendingCount()'), 3, 'the customer, its audit row and the settings');
    run("S.member = { role: 'cashier' }");
    assert.equal(run('pendingCount()'), 2);
  });
});

describe('numbers the document store cannot hold as they are', () => {
  const cases = [
    [NaN, { nullValue: null }], [Infinity, { nullValue: null }], [-Infinity, { nullValue: null }],
    [2 ** 63, { doubleValue: 2 ** 63 }], [-(2 ** 64), { doubleValue: -(2 ** 64) }],
    [2 ** 53, { integerValue: '9007199254740992' }], [-7, { integerValue: '-7' }], [0.5, { doubleValue: 0.5 }],
  ];
  for (const [value, want] of cases) {
    test(String(value), async () => {
      const { ctx } = await fresh();
      assert.deepEqual({ ...ctx.encVal(value) }, want);
    });
  }
});
