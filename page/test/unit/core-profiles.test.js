'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

async function fresh() {
  const page = loadUnits();
  await page.run('loadDB()');
  return page;
}

describe('owner profile', () => {
  test('a fresh device gets u_admin as admin, active, without a code, and every can allows', async () => {
    const { run } = await fresh();
    run('ensureOwnerActor()');
    const u = run("byId('appusers', 'u_admin')");
    assert.deepEqual([u.name, u.jobTitle, u.role, u.pin, u.active, u.rev], ['المدير الرئيسي', 'مدير النظام', 'admin', '', true, 1]);
    assert.equal(run('S.actorId'), 'u_admin');
    assert.ok(run("S.dirty.has('appusers/u_admin')"));
    assert.equal(run('S.db.audit.length'), 0);
    for (const p of ['sales', 'expenses', 'returns', 'users', 'anything']) assert.equal(run(`can('${p}')`), true, p);
    run('S.actorId = null; ensureOwnerActor()');
    assert.equal(run('S.db.appusers.length'), 1);
    assert.equal(run('S.actorId'), 'u_admin');
  });
  test('without any profile stored, currentActor is a built-in owner; an active id that is gone refuses all', async () => {
    const { run } = await fresh();
    assert.equal(run('currentActor().id'), 'u_admin');
    assert.equal(run("can('sales')"), true);
    run("S.actorId = 'u_gone'");
    assert.equal(run('currentActor()'), null);
    assert.equal(run("can('sales')"), false);
  });
});

describe('can combines the member role and the device profile', () => {
  // [profile role, profile perms, member role or null, permission, allowed]
  const cases = [
    ['user', { sales: true }, 'cashier', 'sales', false],
    ['user', { sales: true }, null, 'sales', true],
    ['user', { sales: true }, 'owner', 'sales', true],
    ['user', {}, 'owner', 'sales', false],
    ['admin', {}, 'sales', 'treasury', true],    // tests the role's receipts
    ['admin', {}, 'viewer', 'treasury', false],
    ['user', { treasury: true }, 'sales', 'treasury', true],
    ['user', { expenses: true }, null, 'expenses', false],
    ['user', { returns: true }, null, 'returns', false],
    ['admin', {}, 'cashier', 'expenses', true],
    ['admin', {}, 'sales', 'expenses', false],
    ['admin', {}, 'cashier', 'pos', true],
    ['admin', {}, 'viewer', 'reports', true],
    ['admin', {}, 'stranger-role', 'reports', false],
    ['admin', {}, 'sales', 'customers_edit', true],  // a key outside the table goes to the role unchanged
    ['user', { sales: 'yes' }, null, 'sales', false],
  ];
  for (const [role, perms, member, perm, want] of cases) {
    test(`${role} ${JSON.stringify(perms)} as ${member} member: ${perm} → ${want}`, async () => {
      const { run, ctx } = await fresh();
      ctx.__p = { id: 'u_1', role, perms };
      run("S.db.appusers.push(__p); S.actorId = 'u_1'");
      ctx.__m = member ? { role: member, email: 'm@x' } : null;
      run('S.member = __m');
      assert.equal(run(`can('${perm}')`), want);
    });
  }
  test('role tests without a member allow everything; the role tables are as published', async () => {
    const { run } = await fresh();
    assert.equal(run("roleAllows('anything')"), true);
    assert.equal(run('isOwnerRole()'), true);
    assert.equal(run('myRole()'), null);
    run("S.member = { role: 'cashier' }");
    assert.equal(run('myRole()'), 'cashier');
    assert.equal(run('isOwnerRole()'), false);
    assert.equal(run("roleAllows('pos')"), true);
    assert.equal(run("roleAllows('sales')"), false);
    run("S.member = { role: 'owner' }");
    assert.equal(run("roleAllows('whatever')"), true);
    run("S.member = { role: 'toString' }");
    assert.equal(run("roleAllows('x')"), false);
    assert.deepEqual(JSON.parse(run('JSON.stringify(ROLE_LABEL)')), { owner: 'مالك الشركة', sales: 'مدير مبيعات', cashier: 'كاشير', viewer: 'مشاهدة فقط' });
    assert.equal(run('PERMISSIONS.length'), 10);
  });
});

describe('quick-access codes are kept hashed', () => {
  test('hashPin stores no code in the clear and verifyPin matches exactly', async () => {
    const { run } = await fresh();
    const h = await run("hashPin('1234')");
    assert.equal(h.pin, '');
    assert.match(h.pinHash, /^[0-9a-f]{64}$/);
    assert.match(h.pinSalt, /^[0-9a-f]{32}$/);
    // The digest and salt are random hex, where any four digits may turn up by chance.
    const plain = Object.entries(h).filter(([k]) => k !== 'pinHash' && k !== 'pinSalt');
    assert.ok(!JSON.stringify(plain).includes('1234'));
    const other = await run("hashPin('1234')");
    assert.notEqual(other.pinSalt, h.pinSalt);
    assert.notEqual(other.pinHash, h.pinHash);
    const verify = run('verifyPin');
    assert.equal(await verify(h, '1234'), true);
    assert.equal(await verify(h, '1234 '), false);
    assert.equal(await verify(h, '123'), false);
    assert.equal(await verify(h, ''), false);
  });
  test('a plain code from older data still works, compared as text', async () => {
    const { run } = await fresh();
    const verify = run('verifyPin');
    assert.equal(await verify({ pin: '0042' }, '0042'), true);
    assert.equal(await verify({ pin: '0042' }, '42'), false);
    assert.equal(await verify({ pin: '0042' }, '0042 '), false);
    assert.equal(await verify(null, ''), false);
    const empty = await run("hashPin('')");
    assert.equal(run('hasPin')(empty), false);
  });
});
