// Start-up of the page: the order of the boot steps, the device identifier, and the first-run
// setup with its three warehouses, driven in Chromium as a user meets them.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { tempProfile, openApp } = require('../lib/browser.js');
const { startServer, openLocal, openMember, shotPath, SKIP_AUTH } = require('./shell-support.js');

const SETUP_TITLE = 'إعداد زلتا';

// Notes the end of the first drawing of the shell and the opening of the first dialog.
const WATCH_FIRST_DRAWING = `(() => {
  const seen = window.__seen = {};
  const realRender = window.render;
  window.render = function () {
    const out = realRender.apply(this, arguments);
    if (!seen.viewAt && document.getElementById('view')) {
      seen.viewAt = performance.now();
      seen.maskAtFirstDrawing = !!document.querySelector('.mask');
    }
    return out;
  };
  const realOpen = window.openModal;
  window.openModal = function () { if (!seen.maskAt) seen.maskAt = performance.now(); return realOpen.apply(this, arguments); };
})();`;

let server;
before(async () => {
  server = await startServer({
    'member-owner': { member: { email: 'owner@example.com', name: 'هالة', role: 'owner', active: true } },
    'member-sales': { member: { email: 'sales@example.com', name: 'كريم', role: 'sales', active: true } },
    'member-new': { member: { email: 'new@example.com', name: '', role: 'owner', active: true }, state: 'new' },
  }, { watched: WATCH_FIRST_DRAWING });
});
after(() => server.close());

// A script run before the page's own, without sign-in, that runs `action` (page code) once
// the shell has drawn for the first time.
const atFirstDrawing = (action) => `(() => {
  sessionStorage.setItem('zelta.skipauth', '1');
  const obs = new MutationObserver(() => {
    if (!document.getElementById('view')) return;
    obs.disconnect();
    ${action};
  });
  obs.observe(document, { childList: true, subtree: true });
})();`;

const dialogTitles = (page) => page.$$eval('.mask .modal-h h3', (hs) => hs.map((h) => h.textContent));

describe('first-run setup', () => {
  test('choosing this device only after reading the start screen for a while still opens the setup', async () => {
    const app = await openApp(server, { userDataDir: tempProfile() });
    const { page } = app;
    try {
      await page.waitForSelector('.auth-local');
      await page.waitForTimeout(1500);
      assert.equal(await page.locator('.mask').count(), 0);
      await page.click('.auth-local');
      await page.waitForSelector('.mask .modal-h h3', { timeout: 5000 });
      assert.deepEqual(await dialogTitles(page), [SETUP_TITLE]);
      await page.screenshot({ path: shotPath('first-run-after-start-1400x880') });
    } finally { await app.close(); }
  });

  test('an empty dataset opens the setup half a second after the first drawing and saving seeds three warehouses', async (t) => {
    for (const viewport of [{ width: 1400, height: 880 }, { width: 390, height: 844 }]) {
      const dir = tempProfile();
      const app = await openMember(server, 'watched', { userDataDir: dir, viewport, init: SKIP_AUTH });
      const { page } = app;
      try {
        await page.waitForSelector('.mask .modal-h h3');
        const { viewAt, maskAt, maskAtFirstDrawing } = await page.evaluate(() => window.__seen);
        assert.equal(maskAtFirstDrawing, false);
        assert.ok(maskAt - viewAt >= 495, 'the dialog waits half a second after the first drawing: ' + (maskAt - viewAt));
        assert.deepEqual(await dialogTitles(page), [SETUP_TITLE]);
        const labels = await page.$$eval('.mask .field .lbl', (ls) => ls.map((l) => l.textContent));
        assert.deepEqual(labels, ['اسم النشاط', 'المخزن الأول', 'المخزن الثاني', 'المخزن الثالث']);
        assert.equal(await page.inputValue('#f-fr_wh3'), 'المخزن الثالث');
        await page.waitForTimeout(250); // the entering movement has ended
        await page.screenshot({ path: shotPath('first-run-' + viewport.width + 'x' + viewport.height) });
        if (viewport.width < 760) continue;

        await page.fill('#f-fr_company', 'متجر السلام');
        await page.fill('#f-fr_wh2', '   ');
        await page.fill('#f-fr_wh3', ' مخزن الفرع ');
        await page.click('.mask .modal-f .btn');
        await page.waitForSelector('.toast.ok');
        assert.equal(await page.textContent('.toast.ok'), 'زلتا جاهز للعمل');
        assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
        const saved = await page.evaluate(() => ({
          whs: S.db.warehouses.map((w) => [w.code, w.name, w.location, w.keeper, w.id.slice(0, 2)]),
          st: { company: S.db.settings.company, setupDone: S.db.settings.setupDone, seeded: S.db.settings.warehousesSeeded, dirty: S.db.settings.dirty },
          queued: [...S.dirty].filter((k) => k.startsWith('warehouses/')).length,
          audited: S.db.audit.filter((a) => a.coll === 'warehouses' && a.action === 'create').length,
          greeting: document.querySelector('.hh-greet').textContent,
        }));
        assert.deepEqual(saved.whs, [['W-0001', 'المخزن الأول', '', '', 'w_'], ['W-0002', 'المخزن 2', '', '', 'w_'], ['W-0003', 'مخزن الفرع', '', '', 'w_']]);
        assert.deepEqual(saved.st, { company: 'متجر السلام', setupDone: true, seeded: true, dirty: true });
        assert.equal(saved.queued, 3);
        assert.equal(saved.audited, 3);
        assert.equal(saved.greeting, 'أهلاً بك في متجر السلام');
      } finally { await app.close(); }

      // The same device after a restart: the setup is kept and never offered again.
      const again = await openLocal(server, { userDataDir: dir, viewport });
      try {
        await again.page.waitForTimeout(900);
        assert.equal(await again.page.$$eval('.mask', (m) => m.length), 0);
        assert.equal(await again.page.evaluate(() => S.db.warehouses.length), 3);
      } finally { await again.close(); }
      t.diagnostic('setup kept after restart');
    }
  });

  test('closing the setup with Escape leaves it undone and it opens again on the next start', async () => {
    const dir = tempProfile();
    const app = await openLocal(server, { userDataDir: dir });
    try {
      await app.page.waitForSelector('.mask');
      await app.page.keyboard.press('Escape');
      assert.equal(await app.page.$$eval('.mask', (m) => m.length), 0);
      assert.equal(await app.page.evaluate(() => S.db.settings.setupDone), false);
      assert.equal(await app.page.evaluate(() => S.db.warehouses.length), 0);
    } finally { await app.close(); }
    const again = await openLocal(server, { userDataDir: dir });
    try {
      await again.page.waitForSelector('.mask');
      assert.deepEqual(await dialogTitles(again.page), [SETUP_TITLE]);
    } finally { await again.close(); }
  });

  // Escape and the ✕ alike: typed work is not thrown away without a word, an untouched setup
  // (or one typed back to what it showed) just closes.
  const CLOSE_WAYS = [
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['the ✕', (page) => page.click('.mask .modal-h .x')],
  ];
  for (const [way, close] of CLOSE_WAYS) {
    test('closing the setup with ' + way + ' after typing asks first; going back keeps what was typed', async () => {
      const app = await openLocal(server, { userDataDir: tempProfile() });
      const { page } = app;
      try {
        await page.waitForSelector('.mask');
        await page.fill('#f-fr_company', 'متجر السلام');
        await page.fill('#f-fr_wh1', 'مخزن المعادي');
        await close(page);
        assert.deepEqual(await dialogTitles(page), [SETUP_TITLE, 'إغلاق دون حفظ']);
        await page.click('.mask .modal.confirm >> text=رجوع');
        assert.deepEqual(await dialogTitles(page), [SETUP_TITLE]);
        assert.deepEqual([await page.inputValue('#f-fr_company'), await page.inputValue('#f-fr_wh1')], ['متجر السلام', 'مخزن المعادي']);
        await close(page);
        await page.click('.mask .modal.confirm .btn.d');
        assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
        assert.deepEqual(await page.evaluate(() => [S.db.settings.setupDone, S.db.warehouses.length]), [false, 0]);
      } finally { await app.close(); }
    });

    test('closing the setup with ' + way + ' with nothing typed, or typed back as it was, closes it at once', async () => {
      const app = await openLocal(server, { userDataDir: tempProfile() });
      const { page } = app;
      try {
        await page.waitForSelector('.mask');
        const shown = await page.inputValue('#f-fr_wh2');
        await page.fill('#f-fr_wh2', 'مؤقت');
        await page.fill('#f-fr_wh2', shown);
        await close(page);
        assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
        assert.deepEqual(await page.evaluate(() => [S.db.settings.setupDone, S.db.warehouses.length]), [false, 0]);
      } finally { await app.close(); }
    });
  }

  test('a dialog opened during the half second before the setup is left alone: the setup waits until it is closed', async () => {
    const app = await openLocal(server, { init: atFirstDrawing("setTimeout(() => openModal('عميل جديد', input('name', ''), ''), 0)") });
    try {
      await app.page.waitForTimeout(1300);
      assert.deepEqual(await dialogTitles(app.page), ['عميل جديد']);
      await app.page.keyboard.press('Escape');
      await app.page.waitForSelector('.mask .modal-h h3');
      assert.deepEqual(await dialogTitles(app.page), [SETUP_TITLE]);
    } finally { await app.close(); }
  });

  test('a warehouse that arrives during the half second before the dialog keeps it closed', async () => {
    const app = await openLocal(server, { init: atFirstDrawing("S.db.warehouses.push({ id: 'w_pulled', code: 'W-0001', name: 'من السحابة', rev: 1 })") });
    try {
      await app.page.waitForTimeout(900);
      assert.equal(await app.page.$$eval('.mask', (m) => m.length), 0);
    } finally { await app.close(); }
  });

  test('only the owner, or someone working without an account, is offered the setup', async () => {
    const cases = [
      { name: 'member-owner', dialog: true },
      { name: 'member-sales', dialog: false },
      { name: 'member-new', dialog: false },
    ];
    for (const c of cases) {
      const { page, close } = await openApp({ ...server, url: server.origin + '/' + c.name + '.html' });
      try {
        await page.waitForFunction(() => window.__bootLog.includes('startSyncLoop'));
        await page.waitForTimeout(900);
        assert.equal((await page.$$('.mask')).length > 0, c.dialog, c.name);
      } finally { await close(); }
    }
  });
});

describe('boot order', () => {
  test('a restored session draws the loading state, bootstraps, enters the company, starts the loop, and checks for an update after drawing', async () => {
    const dir = tempProfile();
    const app = await openMember(server, 'member-owner', { userDataDir: dir, hash: '#/customers' });
    const { page } = app;
    try {
      await page.waitForFunction(() => window.__bootLog.some((e) => e.startsWith('checkForUpdate')), null, { timeout: 5000 });
      const log = await page.evaluate(() => window.__bootLog.slice());
      const upTo = log.indexOf('startSyncLoop');
      assert.deepEqual(log.slice(0, upTo + 1).filter((e, i, a) => a.indexOf(e) === i),
        ['bootAuth', 'render:loading', 'bootstrapAccount:loading', 'enterCompany', 'render:ready', 'startSyncLoop']);
      assert.equal(log.at(-1), 'checkForUpdate:drawn');
      const st = await page.evaluate(() => ({ route: S.route, state: S.accountState, device: S.deviceId, stored: localStorage.getItem(DEVICE_KEY), actor: S.actorId, ui: typeof S.ui }));
      assert.equal(st.route, 'customers');
      assert.equal(st.state, 'ready');
      assert.match(st.device, /^dev_[0-9a-z]+$/);
      assert.equal(st.stored, st.device);
      assert.equal(st.actor, 'u_admin');
      assert.equal(st.ui, 'object');
      const foot = await page.$$eval('.side-foot > div', (ds) => ds.map((d) => d.textContent));
      assert.deepEqual(foot, ['هالة', 'مالك الشركة · شركة النور']);
      await app.close();

      // The same device keeps its identifier across starts.
      const again = await openMember(server, 'member-owner', { userDataDir: dir });
      assert.equal(await again.page.evaluate(() => S.deviceId), st.device);
      await again.close();
    } finally { await app.close().catch(() => {}); }
  });

  test('an address that is not a route starts on home and leaves the address alone', async () => {
    const app = await openLocal(server, { hash: '#/nothing' });
    try {
      assert.equal(await app.page.evaluate(() => S.route), 'home');
      assert.equal(await app.page.evaluate(() => location.hash), '#/nothing');
      assert.equal(await app.page.textContent('.tb-title'), 'الرئيسية');
      assert.ok(await app.page.$('#home-tiles'));
    } finally { await app.close(); }
  });
});
