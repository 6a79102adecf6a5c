'use strict';
// The sign-in view against the authentication emulator: signing up and in through the form,
// the remembered and the forgotten session, every error of the service in the form's error
// line with the button usable again, the two modes, the local-only choice, and screenshots.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve, openCloudPage, tempProfile, freshEmail, signUpIn, authAdmin, PASSWORD } = require('./cloud-page');
const { SIZES, shotPath, verifyMailCount, submitAuthForm, signUpThroughForm, gateCard } = require('./account-page');

let server;
before(async () => { server = await serve(); });
after(async () => { await server.close(); });

async function signInView(page) {
  await page.waitForSelector('#auth-form');
  return page.evaluate(() => ({
    title: document.querySelector('.auth-title').textContent,
    button: document.getElementById('li-btn').textContent,
    name: !!document.getElementById('su-name'),
    remember: document.getElementById('li-remember').checked,
  }));
}

describe('signing up and in through the form', () => {
  test('a sign-up reaches the start card with the typed name and sends the verification mail', async () => {
    const app = await openCloudPage(server);
    try {
      const { page } = app;
      assert.deepEqual(await signInView(page), { title: 'تسجيل الدخول', button: 'دخول', name: false, remember: true });
      const email = freshEmail('signup');
      await signUpThroughForm(page, { name: '  سارة <b>علي</b> ', email, remember: false });
      const card = await gateCard(page, 'gate-start');
      assert.match(card, /ابدأ مع زلتا/);
      const got = await page.evaluate(() => ({
        chip: document.querySelector('.gate-start .chip').textContent,
        top: document.querySelector('.acct-top').textContent,
        owner: document.getElementById('co-owner').value,
        state: S.accountState,
        bold: document.querySelectorAll('.acct b').length,
      }));
      assert.equal(got.chip, email.toLowerCase());
      assert.match(got.top, /تسجيل الخروج/);
      assert.equal(got.owner, 'سارة <b>علي</b>', 'the typed name, trimmed, as text');
      assert.equal(got.state, 'new');
      assert.equal(got.bold, 0, 'the name is never markup');
      assert.equal(await verifyMailCount(email), 1, 'one verification mail');
    } finally { await app.close(); }
  });

  test('signing out from the gate ends the session and shows the sign-in view', async () => {
    const app = await openCloudPage(server, { localStorage: { 'zelta.sync.v2': '{"x":1}' } });
    try {
      const { page } = app;
      await signUpThroughForm(page, { name: 'x', email: freshEmail('out'), remember: true });
      await gateCard(page, 'gate-start');
      assert.ok(await page.evaluate(async () => (await keepRead('zelta.session.v1')) !== undefined));
      await page.click('.acct-top .btn');
      assert.equal((await signInView(page)).title, 'تسجيل الدخول');
      assert.deepEqual(await page.evaluate(async () => [S.session, S.company, (await keepRead('zelta.session.v1')) ?? null,
        localStorage.getItem('zelta.session.v1'), localStorage.getItem('zelta.sync.v2')]),
      [null, null, null, null, null]);
    } finally { await app.close(); }
  });

  test('a remembered sign-in is stored on the device; a forgotten one is not, and the next start asks again', async () => {
    const email = freshEmail('remember');
    const setup = await openCloudPage(server);
    await signUpIn(setup.page, email);
    await setup.close();
    for (const remember of [true, false]) {
      const userDataDir = tempProfile('account');
      const app = await openCloudPage(server, { userDataDir });
      await submitAuthForm(app.page, { email, remember });
      await gateCard(app.page, 'gate-start');
      // Kept in the device store, never in local storage.
      const stored = await app.page.evaluate(async () => ({ kept: (await keepRead('zelta.session.v1')) ?? null,
        local: localStorage.getItem('zelta.session.v1') }));
      const uid = await app.page.evaluate(() => S.session.uid);
      await app.close();
      assert.equal(stored.kept ? stored.kept.uid : null, remember ? uid : null, 'remember ' + remember);
      assert.equal(stored.local, null, 'remember ' + remember);
      if (remember) continue;
      const again = await openCloudPage(server, { userDataDir });
      try { assert.equal((await signInView(again.page)).title, 'تسجيل الدخول'); } finally { await again.close(); }
    }
  });

  test('each refusal of the service shows its message in the form, keeps the address and frees the button', async () => {
    const app = await openCloudPage(server);
    try {
      const { page } = app;
      const known = freshEmail('known');
      await signUpIn(page, known);
      const disabled = freshEmail('disabled');
      const dis = await signUpIn(page, disabled);
      assert.equal((await authAdmin('/accounts:update', { localId: dis.uid, disableUser: true })).status, 200);
      await page.evaluate(() => { clearSession(); render(); });
      const cases = [
        { mode: 'signin', email: freshEmail('nobody'), message: 'البريد الإلكتروني غير مسجل.' },
        { mode: 'signin', email: known, password: 'wrong-password', message: 'كلمة المرور غير صحيحة.' },
        { mode: 'signin', email: 'not-an-address', message: 'صيغة البريد الإلكتروني غير صحيحة.' },
        { mode: 'signin', email: known, password: '', message: 'أدخل كلمة المرور.' },
        { mode: 'signin', email: disabled, message: 'هذا الحساب موقوف.' },
        { mode: 'signup', email: known, message: 'هذا البريد مسجل بالفعل. سجّل الدخول بدلاً من إنشاء حساب.' },
        { mode: 'signup', email: freshEmail('weak'), password: '123', message: 'كلمة المرور قصيرة، 6 أحرف على الأقل.' },
      ];
      for (const c of cases) {
        const signup = c.mode === 'signup';
        if ((await page.$('#su-name') !== null) !== signup) await page.click('.auth-toggle');
        // The browser's own checks of the fields would stop some of these before the service.
        await page.evaluate(() => { document.getElementById('auth-form').noValidate = true; });
        await submitAuthForm(page, { name: signup ? 'x' : undefined, email: c.email, password: c.password ?? PASSWORD });
        await page.waitForSelector('#li-err:not([hidden])');
        await page.waitForFunction(() => !document.getElementById('li-btn').disabled);
        const form = await page.evaluate(() => ({
          err: document.getElementById('li-err').textContent,
          button: document.getElementById('li-btn').textContent,
          email: document.getElementById('li-email').value,
          session: !!S.session,
        }));
        assert.deepEqual(form, { err: c.message, button: signup ? 'إنشاء الحساب' : 'دخول', email: c.email, session: false }, c.email);
      }
    } finally { await app.close(); }
  });

  test('while a sign-in runs its button is disabled and a second submit sends nothing', async () => {
    const app = await openCloudPage(server);
    try {
      const { page } = app;
      const email = freshEmail('twice');
      await signUpIn(page, email);
      await page.evaluate(() => { clearSession(); render(); });
      let requests = 0;
      let release;
      const held = new Promise((r) => { release = r; });
      await page.route('**/accounts:signInWithPassword*', async (route) => { requests++; await held; await route.continue(); });
      await page.fill('#li-email', email);
      await page.fill('#li-pass', PASSWORD);
      await page.click('#li-btn');
      await page.waitForFunction(() => document.getElementById('li-btn').disabled);
      assert.equal(await page.textContent('#li-btn'), 'جاري الدخول...');
      await page.evaluate(() => { render(); doSignIn(new Event('submit')); });
      assert.equal(await page.evaluate(() => document.getElementById('li-btn').disabled), true, 'still disabled after a redraw');
      release();
      await gateCard(page, 'gate-start');
      assert.equal(requests, 1);
    } finally { await app.close(); }
  });
});

describe('modes and the local-only choice', () => {
  test('switching modes empties the fields; the local-only choice opens the shell for this window only', async () => {
    const userDataDir = tempProfile('account');
    const app = await openCloudPage(server, { userDataDir });
    try {
      const { page } = app;
      await page.fill('#li-email', 'typed@example.com');
      await page.click('.auth-toggle');
      assert.deepEqual(await signInView(page), { title: 'إنشاء حساب جديد', button: 'إنشاء الحساب', name: true, remember: true });
      assert.equal(await page.inputValue('#li-email'), '');
      assert.equal(await page.getAttribute('#li-pass', 'autocomplete'), 'new-password');
      await page.click('.auth-toggle');
      assert.equal((await signInView(page)).title, 'تسجيل الدخول');

      await page.click('.auth-local');
      await page.waitForSelector('#view');
      assert.equal(await page.evaluate(() => sessionStorage.getItem('zelta.skipauth')), '1');
      assert.match(await page.textContent('.side-foot'), /وضع محلي/);
    } finally { await app.close(); }
    const again = await openCloudPage(server, { userDataDir });
    try { assert.equal((await signInView(again.page)).title, 'تسجيل الدخول'); } finally { await again.close(); }
  });
});

describe('screenshots', () => {
  test('the sign-in view in both modes at both sizes', async () => {
    for (const viewport of SIZES) {
      const app = await openCloudPage(server, { viewport });
      try {
        const { page } = app;
        await signInView(page);
        const size = viewport.width + 'x' + viewport.height;
        await page.screenshot({ path: shotPath('account-sign-in-' + size) });
        await page.click('.auth-toggle');
        await page.waitForSelector('#su-name');
        await page.screenshot({ path: shotPath('account-sign-up-' + size) });
        const brand = await page.evaluate(() => getComputedStyle(document.querySelector('.auth-brand')).display);
        assert.equal(brand === 'none', viewport.width < 1000, 'brand panel only on a wide window');
      } finally { await app.close(); }
    }
  });
});
