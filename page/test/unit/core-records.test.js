'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

// A page with a fresh default dataset loaded (local-storage mode: no IndexedDB under Node).
async function fresh(opts = {}) {
  const page = loadUnits({ units: ['core'], ...opts });
  await page.run('loadDB()');
  return page;
}

describe('stamps and the generic writes', () => {
  test('insert stamps, queues, marks the settings dirty and audits', async () => {
    const { run } = await fresh();
    run("S.actorId = 'u_x'");
    const r = run("insert('customers', { id: 'c_1', code: 'C-0001', name: 'أحمد' })");
    assert.equal(r.rev, 1);
    assert.equal(r.createdBy, 'u_x');
    assert.equal(r.createdAt, r.updatedAt);
    assert.ok(run("S.dirty.has('customers/c_1')"));
    assert.equal(run('S.db.settings.dirty'), true);
    const a = run('S.db.audit.at(-1)');
    assert.deepEqual([a.action, a.coll, a.refId, a.label, a.actor, a.detail, a.rev], ['create', 'customers', 'c_1', 'C-0001', 'u_x', null, 1]);
    assert.ok(run('S.dirty.has("audit/" + S.db.audit.at(-1).id)'));
  });
  test('update and softDelete raise rev and keep the record in its list; unknown ids write nothing', async () => {
    const { run } = await fresh();
    run("insert('products', { id: 'p_1', name: 'شاي' })");
    const auditBefore = run('S.db.audit.length');
    assert.equal(run("update('products', 'p_1', { name: 'شاي أخضر' }).rev"), 2);
    assert.equal(run("softDelete('products', 'p_1').rev"), 3);
    assert.equal(run("byId('products', 'p_1').deleted"), true);
    assert.equal(run("active('products').length"), 0);
    assert.equal(run("coll('products').length"), 1);
    assert.deepEqual(JSON.parse(run('JSON.stringify(S.db.audit.slice(-2).map(a => a.action + ":" + a.label))')), ['update:شاي أخضر', 'delete:شاي أخضر']);
    const n = run('S.db.audit.length');
    assert.equal(run("update('products', 'nope', { x: 1 })"), null);
    assert.equal(run("softDelete('products', 'nope')"), null);
    assert.equal(run('S.db.audit.length'), n);
    assert.equal(n, auditBefore + 2);
  });
  test('stamp on a record without rev gives rev 1; coll of an unknown name is empty', async () => {
    const { run } = await fresh();
    assert.equal(run('stamp({}, false).rev'), 1);
    assert.equal(run("coll('nothing').length"), 0);
    assert.equal(run("byId('customers', 'x')"), null);
  });
});

describe('document numbers', () => {
  const cases = [
    ['counter lower than the highest code in use', { customer: 2 }, ['C-0007', 'C-0003'], "nextCode('customer', 'C-')", 'C-0008'],
    ['counter higher than every code keeps the gap', { customer: 40 }, ['C-0007'], "nextCode('customer', 'C-')", 'C-0041'],
    ['codes that do not match exactly are ignored', { customer: 0 }, ['C-0009x', 'X-0050', 'C-', 'c-0070', 'C-00 8'], "nextCode('customer', 'C-')", 'C-0001'],
    ['after 9999 a code takes five digits', { customer: 9999 }, [], "nextCode('customer', 'C-')", 'C-10000'],
    ['a missing kind starts from 0', {}, [], "nextCode('warehouse', 'W-')", 'W-0001'],
    ['transfers follow their counter alone', { transfer: 4 }, [], "nextCode('transfer', 'TR-')", 'TR-0005'],
  ];
  for (const [name, counters, codes, expr, want] of cases) {
    test(name, async () => {
      const { run, ctx } = await fresh();
      ctx.__counters = counters; ctx.__codes = codes;
      run('S.db.settings.counters = __counters; __codes.forEach((c, i) => S.db.customers.push({ id: "c_" + i, code: c, deleted: i === 0 }))');
      assert.equal(run(expr), want);
    });
  }
  test('taking a number stores the counter and marks the settings changed', async () => {
    const { run } = await fresh();
    const rev = run('S.db.settings.rev');
    run("nextCode('product', 'IT-')");
    assert.equal(run('S.db.settings.counters.product'), 1);
    assert.equal(run('S.db.settings.rev'), rev + 1);
    assert.equal(run('S.db.settings.dirty'), true);
  });
  test('invoice numbers carry the clock year and continue the counter into a new year', async () => {
    const { run, ctx } = await fresh({ now: '2024-12-31T10:00:00' });
    run("S.db.settings.counters.sales = 151");
    const a = run("nextInvoiceNo('sale')");
    run("S.db.invoices.push({ id: 'inv_a', number: '" + a + "' })");
    ctx.__setNow(new Date('2025-01-01T10:00:00').getTime());
    assert.equal(a, 'S-2024-00152');
    assert.equal(run("nextInvoiceNo('sale')"), 'S-2025-00153');
    assert.equal(run("nextInvoiceNo('purchase')"), 'P-2025-00001');
    run("S.db.settings.counters.purchase = 99999");
    assert.equal(run("nextInvoiceNo('purchase')"), 'P-2025-100000');
  });
  test('a number already used in the dataset is never handed out again, whatever the counter', async () => {
    const { run } = await fresh({ now: '2025-03-01T10:00:00' });
    run("S.db.invoices.push({ id: 'inv_1', number: 'S-2025-00010' }); S.db.settings.counters.sales = 3");
    assert.equal(run("nextInvoiceNo('sale')"), 'S-2025-00011');
    run("S.db.vouchers.push({ id: 'v_1', number: 'RC-0020' }); S.db.settings.counters.receipt = '7'");
    assert.equal(run("nextCode('receipt', 'RC-')"), 'RC-0021');
  });
  test('the scan behind numbers sees appended records, edited earlier records and a replaced dataset', async () => {
    const { run } = await fresh();
    run("for (let i = 1; i <= 5; i++) insert('customers', { id: 'c_' + i, code: nextCode('customer', 'C-') })");
    assert.equal(run("byId('customers', 'c_5').code"), 'C-0005');
    // appended without going through insert: still scanned
    run("S.db.customers.push({ id: 'c_x', code: 'C-0040' })");
    assert.equal(run("nextCode('customer', 'C-')"), 'C-0041');
    // an earlier record's code edited through update, above everything else
    run("update('customers', 'c_2', { code: 'C-0090' }); S.db.settings.counters.customer = 0");
    assert.equal(run("nextCode('customer', 'C-')"), 'C-0091');
    // a dataset replaced wholesale (a restore) is scanned afresh
    run("S.db = mergeStored({ customers: [{ id: 'c_r', code: 'C-0007' }] }); noteAllChanged()");
    assert.equal(run("nextCode('customer', 'C-')"), 'C-0008');
  });
  const merges = [
    [{ a: 7 }, { a: 5 }, { a: 7 }], [{}, { b: 3 }, { b: 3 }], [{ c: 4 }, {}, { c: 4 }],
    [{ a: 'x' }, { a: 2 }, { a: 2 }], [{ a: 1 }, null, { a: 1 }], [{ a: 2 }, { a: 9, b: 1 }, { a: 9, b: 1 }],
  ];
  for (const [local, remote, want] of merges) {
    test(`mergeCounters(${JSON.stringify(local)}, ${JSON.stringify(remote)})`, async () => {
      const { run } = await fresh();
      assert.deepEqual({ ...run('mergeCounters')(local, remote) }, want);
    });
  }
});

describe('audit trail', () => {
  test('the 2001st row removes the oldest; the trail never holds more than 2000', async () => {
    const { run } = await fresh();
    run("for (let i = 0; i < 2001; i++) audit('update', 'settings', 'main', 'r' + i, null)");
    assert.equal(run('S.db.audit.length'), 2000);
    assert.equal(run('S.db.audit[0].label'), 'r1');
    assert.equal(run('S.db.audit[1999].label'), 'r2000');
  });
  const actors = [
    ['the active profile', "S.actorId = 'u_7'; S.session = { email: 'a@b.c' }", 'u_7'],
    ['the signed-in e-mail without a profile', "S.actorId = null; S.session = { email: 'a@b.c' }", 'a@b.c'],
    ['system when nobody', 'S.actorId = null; S.session = null', 'system'],
  ];
  for (const [name, setup, want] of actors) {
    test('actor: ' + name, async () => {
      const { run } = await fresh();
      run(setup);
      assert.equal(run("audit('x', 'settings', 'main', '', { a: 1 }).actor"), want);
    });
  }
  test('audit alone does not touch the settings dirty flag', async () => {
    const { run } = await fresh();
    run("audit('x', 'settings', 'main')");
    assert.equal(run('S.db.settings.dirty'), undefined);
  });
});
