'use strict';
// Switching the active device profile with its quick-access code, and the profile dialog.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('../lib/browser');
const { openLocal } = require('./shell-support');

let server, app;
before(async () => {
  server = await serve();
  // A dataset whose first-run setup is done, so that no setup dialog opens over the tests.
  const ready = JSON.stringify({ version: 1, settings: { setupDone: true } });
  // The device works on its own (the local-only choice), so the page opens on its shell.
  app = await openLocal(server, { hash: '#/home', localStorage: { 'zelta.db.v1': ready } });
  await app.page.evaluate(async () => {
    insert('appusers', Object.assign({ id: 'u_coded', name: 'سارة', role: 'user', perms: { sales: true }, active: true }, await hashPin('4321')));
    insert('appusers', { id: 'u_old', name: 'قديم', role: 'user', pin: '0007', perms: {}, active: true });
    insert('appusers', { id: 'u_free', name: 'بلا رمز', role: 'user', pin: '', perms: {}, active: true });
  });
});
after(async () => { await app.close(); await server.close(); });

const toasts = () => app.page.evaluate(() => Array.from(document.querySelectorAll('.toast')).map((t) => t.textContent));
const clearToasts = () => app.page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));

describe('switching profiles', () => {
  test('a wrong code is refused and the dialog stays; the right one switches', async () => {
    const { page } = app;
    await page.evaluate(() => switchActor('u_coded'));
    const box = page.locator('#f-pin');
    await box.waitFor();
    assert.equal(await box.getAttribute('maxlength'), '4');
    assert.equal(await box.getAttribute('type'), 'password');
    assert.equal(await page.locator('.modal-h').last().textContent().then((t) => t.includes('رمز الدخول')), true);
    await box.fill('1234');
    await page.getByRole('button', { name: 'دخول' }).click();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.toast')).some((t) => t.textContent === 'رمز غير صحيح'));
    assert.equal(await page.evaluate(() => S.actorId), 'u_admin');
    assert.equal(await page.locator('#f-pin').count(), 1);
    await clearToasts();
    await box.fill('4321');
    await box.press('Enter');
    await page.waitForFunction(() => S.actorId === 'u_coded');
    assert.equal(await page.locator('#f-pin').count(), 0);
    assert.ok((await toasts()).includes('تعمل الآن باسم سارة'));
    assert.equal(await page.evaluate(() => can('sales') && !can('purchases')), true);
  });
  test('a plain code from older data works; Escape leaves the profile as it was', async () => {
    const { page } = app;
    await page.evaluate(() => switchActor('u_old'));
    await page.locator('#f-pin').fill('0008');
    await page.getByRole('button', { name: 'دخول' }).click();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.toast')).some((t) => t.textContent === 'رمز غير صحيح'));
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#f-pin').count(), 0);
    assert.equal(await page.evaluate(() => S.actorId), 'u_coded');
    await page.evaluate(() => switchActor('u_old'));
    await page.locator('#f-pin').fill('0007');
    await page.getByRole('button', { name: 'دخول' }).click();
    await page.waitForFunction(() => S.actorId === 'u_old');
  });
  test('a profile without a code switches at once', async () => {
    await app.page.evaluate(() => switchActor('u_free'));
    assert.equal(await app.page.evaluate(() => S.actorId), 'u_free');
    assert.equal(await app.page.locator('#f-pin').count(), 0);
    await app.page.evaluate(() => { S.actorId = 'u_admin'; });
  });
});

describe('the profile dialog', () => {
  test('saves all ten permissions and the code as a hash, and upgrades a plain code', async () => {
    const { page } = app;
    await page.evaluate(() => openUser());
    await page.locator('#f-name').fill('كريم');
    await page.locator('#f-pin').fill('2468');
    await page.locator('[data-perm="sales"]').check();
    await page.locator('[data-perm="treasury"]').check();
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.waitForFunction(() => S.db.appusers.some((u) => u.name === 'كريم'));
    const u = await page.evaluate(() => S.db.appusers.find((x) => x.name === 'كريم'));
    assert.equal(Object.keys(u.perms).length, 10);
    assert.deepEqual(Object.entries(u.perms).filter(([, v]) => v).map(([k]) => k), ['treasury', 'sales'].sort((a, b) => ['sales', 'treasury'].indexOf(a) - ['sales', 'treasury'].indexOf(b)));
    assert.equal(u.pin, '');
    assert.ok(!JSON.stringify(u).includes('2468'));
    assert.equal(await page.evaluate(async (id) => verifyPin(byId('appusers', id), '2468'), u.id), true);
    assert.equal(u.active, true);
    assert.equal(u.role, 'user');

    // Saving the older profile again with the code box left empty keeps its code, now hashed.
    await page.evaluate(() => openUser('u_old'));
    await page.locator('#f-name').fill('قديم محدث');
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.waitForFunction(() => byId('appusers', 'u_old').name === 'قديم محدث');
    const old = await page.evaluate(() => byId('appusers', 'u_old'));
    assert.equal(old.pin, '');
    assert.match(old.pinHash, /^[0-9a-f]{64}$/);
    assert.equal(await page.evaluate(() => verifyPin(byId('appusers', 'u_old'), '0007')), true);
  });
  test('a company member who is not the owner needs the users permission to open the dialog', async () => {
    const { page } = app;
    await clearToasts();
    await page.evaluate(() => { S.member = { role: 'sales' }; S.actorId = 'u_free'; openUser(); });
    assert.equal(await page.locator('#f-name').count(), 0);
    assert.ok((await toasts()).includes('لا تملك صلاحية لهذه العملية'));
    await page.evaluate(() => { S.member = null; S.actorId = 'u_admin'; });
  });
});
