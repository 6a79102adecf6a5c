// Device profiles that hold: what each permission opens and refuses, a cashier who cannot take
// the owner's rights, the owner's code asked for with the first limited profile, the acting
// profile kept across a reload, codes in either digit form, and the chooser's screenshots.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB, shotPath, SKIP_AUTH } = require('./shell-support.js');
const { openApp } = require('../lib/browser.js');

const at = '2026-03-01T09:00:00.000Z';
const rec = (o) => ({ rev: 1, createdAt: at, updatedAt: at, active: true, ...o });
const OWNER = rec({ id: 'u_admin', name: 'المدير الرئيسي', jobTitle: 'مدير النظام', role: 'admin', email: '', pin: '', perms: {} });
const SHOP = {
  customers: [rec({ id: 'c_1', code: 'C-0001', name: 'سعيد', openingBalance: 0 })],
  vouchers: [rec({ id: 'v_1', number: 'RC-0001', kind: 'receipt', partyId: 'c_1', amount: 5, method: 'cash', date: '2026-03-01', status: 'approved' })],
};
const PERM_KEYS = ['sales', 'purchases', 'price_edit', 'accounts_view', 'treasury', 'stock_edit', 'masters_edit', 'cancel_docs', 'negative_stock', 'users'];
const REFUSALS = ['لا تملك صلاحية لهذه العملية', 'استعادة النسخة تحتاج صلاحيات المدير الرئيسي'];

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.close(); });

const toasts = (page) => page.$$eval('#toasts .toast', (ts) => ts.map((t) => t.textContent));
const clearToasts = (page) => page.evaluate(() => document.querySelectorAll('#toasts .toast').forEach((t) => t.remove()));
const titles = (page) => page.$$eval('.mask .modal-h h3', (hs) => hs.map((h) => h.textContent));
const toastSeen = (page, text) => page.waitForFunction((t) => [...document.querySelectorAll('#toasts .toast')].some((x) => x.textContent === t), text);

// Screens: refused when the shell draws the no-access card in place of the screen.
const SCREENS = [
  // [route, the single permission that opens it; null: every profile; 'admin': only the admin profile]
  ['home', null], ['products', null], ['warehouses', null], ['stockmoves', null], ['settings', null],
  ['dashboard', 'accounts_view'], ['reports', 'accounts_view'], ['customers', 'accounts_view'], ['suppliers', 'accounts_view'],
  ['pos', 'sales'], ['mysales', 'sales'], ['sales', 'sales'], ['purchases', 'purchases'], ['treasury', 'treasury'],
  ['expenses', 'admin'], ['returns', 'admin'], ['users', 'users'], ['audit', 'users'],
];
// Actions: refused when calling them shows a refusal; the downloads and prints are caught.
const ACTIONS = [
  ['the key figures on home', 'accounts_view'], ['a customer balance in quick search', 'accounts_view'],
  ['exportReport', 'accounts_view'], ['printReport', 'accounts_view'], ['printStatement', 'accounts_view'],
  ['customerStatement', 'accounts_view'], ['backupJSON', 'accounts_view'], ['restoreJSON', 'admin'],
  ['exportAudit', 'users'], ['openUser', 'users'], ['saveSettings', 'users'], ['askMapKind', 'treasury'],
  ['openVoucher', 'treasury'], ['openExpense', 'admin'], ['openInvoiceEditor sale', 'sales'],
  ['openInvoiceEditor purchase', 'purchases'], ['openCustomer', 'masters_edit'], ['openWarehouse', 'stock_edit'],
];

describe('permission × screen or action', () => {
  test('a profile holding one permission opens exactly what that permission allows; the admin profile everything', async () => {
    const profiles = [OWNER].concat(PERM_KEYS.map((k) => rec({ id: 'u_' + k, name: k, role: 'user', perms: { [k]: true } })),
      rec({ id: 'u_none', name: 'none', role: 'user', perms: {} }));
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB({ appusers: profiles, ...SHOP }) } });
    try {
      const got = await app.page.evaluate(async ({ screens, actions, refusals }) => {
        window.exportExcel = () => {}; window.exportList = () => {}; window.printFrame = () => {}; window.downloadBlob = () => {};
        const file = { files: [{ text: async () => JSON.stringify({ app: 'ZELTA', version: 1, data: { settings: {} } }) }] };
        const probes = {
          'the key figures on home': () => { S.route = 'home'; render(); return !!document.getElementById('home-figs'); },
          'a customer balance in quick search': () => quickSearchHits('سعيد').some((h) => h.g.coll === 'customers'),
          exportReport: () => exportReport(), printReport: () => printReport(),
          printStatement: () => printStatement('customer', 'c_1'), customerStatement: () => customerStatement(),
          backupJSON: () => backupJSON(), restoreJSON: () => restoreJSON(file),
          exportAudit: () => exportAudit(), openUser: () => openUser(), saveSettings: () => saveSettings(),
          askMapKind: () => askMapKind('v_1', 'receipt'), openVoucher: () => openVoucher('receipt'), openExpense: () => openExpense(),
          'openInvoiceEditor sale': () => openInvoiceEditor('sale'), 'openInvoiceEditor purchase': () => openInvoiceEditor('purchase'),
          openCustomer: () => openCustomer(), openWarehouse: () => openWarehouse(),
        };
        const out = {};
        for (const u of S.db.appusers) {
          setActor(u.id);
          const row = out[u.id] = {};
          for (const [route] of screens) { S.route = route; render(); row[route] = !document.querySelector('#view .no-access'); }
          for (const [name] of actions) {
            document.querySelectorAll('#toasts .toast').forEach((t) => t.remove());
            const answer = await probes[name]();
            const refused = [...document.querySelectorAll('#toasts .toast.bad')].some((t) => refusals.includes(t.textContent));
            row[name] = typeof answer === 'boolean' ? answer : !refused;
            while (MODALS.length) closeTopModal();
          }
        }
        return out;
      }, { screens: SCREENS, actions: ACTIONS, refusals: REFUSALS });
      const expected = (id, need) => need === null || id === 'u_admin' || need === id.slice(2);
      for (const [id, row] of Object.entries(got)) {
        for (const [name, need] of SCREENS.concat(ACTIONS)) assert.equal(row[name], expected(id, need), id + ' · ' + name);
      }
    } finally { await app.close(); }
  });
});

describe('a cashier on the owner\'s device', () => {
  test('the owner is asked for a code with the first limited profile; the cashier cannot take the owner\'s rights, keeps being the cashier after a reload, and the chooser takes either digit form', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB({ appusers: [OWNER], ...SHOP }) }, hash: '#/users' });
    const { page } = app;
    try {
      // Only the owner and no code: no indicator, no chooser, no prompt.
      assert.equal(await page.locator('.actor-bar').count(), 0);
      assert.deepEqual(await titles(page), []);

      await page.click('text=+ مستخدم على الجهاز');
      await page.fill('.mask #f-name', 'كاشير');
      await page.fill('.mask #f-pin', '١٢٣٤');
      await page.check('.mask [data-perm="sales"]');
      await page.click('.mask .modal-f .btn:first-child');
      await toastSeen(page, 'تم الحفظ');
      assert.deepEqual(await titles(page), ['رمز المدير الرئيسي']);
      // It cannot be left empty: an empty code is refused, and closing brings it back.
      await page.click('.mask button:text("تعيين الرمز")');
      await toastSeen(page, 'الرمز أربعة أرقام');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => MODALS.length === 1);
      assert.deepEqual(await titles(page), ['رمز المدير الرئيسي']);
      await page.fill('.mask #f-ownerpin', '2468');
      await page.fill('.mask #f-ownerpin2', '٢٤٦٨');
      await page.press('.mask #f-ownerpin2', 'Enter');
      await toastSeen(page, 'تم تعيين رمز المدير الرئيسي');
      assert.deepEqual(await titles(page), []);
      const cashier = await page.evaluate(() => S.db.appusers.find((u) => u.name === 'كاشير').id);
      // The owner's code cannot be removed while the cashier exists.
      await page.evaluate(() => openUser('u_admin'));
      await page.check('.mask [data-clear-pin]');
      await page.click('.mask .modal-f .btn:first-child');
      await toastSeen(page, 'لا يمكن إزالة رمز المدير الرئيسي ما دام على الجهاز مستخدمون بصلاحيات أقل');
      assert.equal(await page.evaluate(() => hasPin(byId('appusers', 'u_admin'))), true);
      await page.keyboard.press('Escape');

      // The cashier's code was typed in Arabic-Indic digits; Western ones enter.
      await page.click('#view tbody tr:nth-child(2) button:text("العمل باسمه")');
      await page.fill('.mask #f-pin', '1234');
      await page.press('.mask #f-pin', 'Enter');
      await page.waitForFunction((id) => S.actorId === id, cashier);
      assert.equal(await page.textContent('.actor-bar .ab-who b'), 'كاشير');

      await clearToasts(page);
      const refused = await page.evaluate(async (id) => {
        const out = {};
        openUser(id); out.ownForm = document.querySelector('.mask #f-name') !== null;
        const file = { files: [{ text: async () => JSON.stringify({ app: 'ZELTA', version: 1, data: { settings: {} } }) }] };
        out.restore = await restoreJSON(file);
        out.screens = ['dashboard', 'reports', 'audit', 'users'].map((r) => { S.route = r; render(); return !!document.querySelector('#view .no-access'); });
        S.route = 'home'; render();
        out.figures = !!document.getElementById('home-figs');
        out.nav = $$('.side .nav a').map((a) => a.dataset.route);
        return out;
      }, cashier);
      assert.deepEqual(refused, { ownForm: false, restore: false, screens: [true, true, true, true], figures: false,
        nav: ['home', 'pos', 'sales', 'products', 'warehouses', 'stockmoves', 'settings'] });
      assert.deepEqual((await toasts(page)).slice(0, 2), REFUSALS);

      // Switching to the owner asks for the owner's code; a wrong one is refused.
      await page.evaluate(() => switchActor('u_admin'));
      assert.deepEqual(await titles(page), ['رمز الدخول']);
      await page.fill('.mask #f-pin', '1111');
      await page.press('.mask #f-pin', 'Enter');
      await toastSeen(page, 'رمز غير صحيح');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => S.actorId), cashier);

      // A reload of the window: still the cashier.
      await page.evaluate(() => flushLocal());
      await page.reload();
      await page.waitForSelector('#view');
      assert.equal(await page.evaluate(() => [S.actorId, can('users')].join()), cashier + ',false');
      assert.equal(await page.textContent('.actor-bar .ab-who b'), 'كاشير');

      // Locking goes to the chooser, which a reload keeps; the owner enters with the code in Arabic-Indic digits.
      await page.click('.actor-bar button:text("قفل")');
      await page.waitForSelector('.chooser');
      await page.evaluate(() => flushLocal());
      await page.reload();
      await page.waitForSelector('.chooser');
      assert.equal(await page.evaluate(() => can('sales')), false);
      await page.click('.chooser .pc-item:has-text("المدير الرئيسي")');
      await page.fill('.mask #f-pin', '٢٤٦٨');
      await page.press('.mask #f-pin', 'Enter');
      await page.waitForFunction(() => S.actorId === 'u_admin');
      await page.waitForSelector('#view');

      // The trail: the rights given, each switch from whom to whom, each refused one, the lock.
      const trail = await page.evaluate(() => S.db.audit.filter((a) => ['rights', 'switch', 'switch_refused', 'lock'].includes(a.action))
        .map((a) => [a.action, a.actor, a.detail && a.detail.to, a.detail && (a.detail.reason || a.detail.from)]));
      assert.deepEqual(trail, [
        ['rights', 'u_admin', 'sales', ''], ['switch', 'u_admin', cashier, 'u_admin'], ['switch_refused', cashier, 'u_admin', 'code'],
        ['lock', cashier, null, null], ['switch', 'system', 'u_admin', ''],
      ]);

      // A new start of the program with this dataset begins at the chooser, never as the owner.
      const db = await page.evaluate(() => JSON.stringify(S.db));
      const again = await openApp(server, { init: SKIP_AUTH, localStorage: { 'zelta.db.v1': db } });
      try {
        await again.page.waitForSelector('.chooser');
        assert.equal(await again.page.evaluate(() => currentActor()), null);
      } finally { await again.close(); }
    } finally { await app.close(); }
  });

  test('a profile without a code is reached only from one holding all its rights; nobody grants what they lack', async () => {
    const profiles = [OWNER,
      rec({ id: 'u_cash', name: 'كاشير', role: 'user', perms: { sales: true } }),
      rec({ id: 'u_lead', name: 'مشرف', role: 'user', perms: { sales: true, users: true } })];
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB({ appusers: profiles }) } });
    const { page } = app;
    try {
      const got = await page.evaluate(() => {
        const last = () => $$('#toasts .toast').pop().textContent;
        const out = [];
        switchActor('u_lead'); out.push(S.actorId);             // down from the owner: no code needed
        switchActor('u_cash'); out.push(S.actorId);             // down again
        switchActor('u_lead'); out.push(S.actorId, last());     // up without a code: refused
        switchActor('u_admin'); out.push(S.actorId);            // the codeless owner too
        return out;
      });
      assert.deepEqual(got, ['u_lead', 'u_cash', 'u_cash', 'لهذا المستخدم صلاحيات لا تملكها وليس له رمز. اطلب من المدير تعيين رمز له', 'u_cash']);
      // The supervisor manages profiles but grants only what they hold, and cannot open the owner's form.
      await page.evaluate(() => setActor('u_lead'));
      await page.evaluate(() => openUser('u_admin'));
      assert.deepEqual(await titles(page), []);
      await page.evaluate(() => openUser('u_cash'));
      assert.deepEqual(await page.$$eval('.mask [data-perm]:not([disabled])', (b) => b.map((x) => x.dataset.perm)), ['sales', 'users']);
      assert.deepEqual(await page.$$eval('.mask #f-role option', (o) => o.map((x) => x.value)), ['user']);
      await page.evaluate(() => { const b = $('.mask [data-perm="purchases"]'); b.disabled = false; b.checked = true; });
      await page.click('.mask .modal-f .btn:first-child');
      await toastSeen(page, 'لا يمكنك منح صلاحيات لا تملكها');
      assert.equal(await page.evaluate(() => byId('appusers', 'u_cash').perms.purchases), undefined);
      await page.keyboard.press('Escape');

      // The company's owner signed in opens the profiles whoever acts; another member does not.
      const signedIn = await page.evaluate(() => {
        setActor('u_cash');
        const opens = (role) => {
          S.member = { role, email: 'm@example.com' };
          S.route = 'users'; render();
          const screen = !document.querySelector('#view .no-access');
          openUser(); const form = !!$('.mask #f-name');
          while (MODALS.length) closeTopModal();
          return [screen, form];
        };
        const out = { owner: opens('owner'), sales: opens('sales') };
        S.member = null;
        return out;
      });
      assert.deepEqual(signedIn, { owner: [true, true], sales: [false, false] });
    } finally { await app.close(); }
  });

  test('data made before: the owner without a code beside limited profiles is warned on the users screen and asked for the code before locking', async () => {
    const profiles = [OWNER, rec({ id: 'u_cash', name: 'كاشير', role: 'user', perms: { sales: true }, pin: '1111' })];
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB({ appusers: profiles }) }, hash: '#/users' });
    const { page } = app;
    try {
      assert.equal(await page.evaluate(() => S.actorId), 'u_admin');
      assert.match(await page.textContent('#view .box.warn'), /المدير الرئيسي بدون رمز/);
      await page.click('.actor-bar button:text("قفل")');
      assert.deepEqual(await titles(page), ['رمز المدير الرئيسي']);
      assert.equal(await page.locator('.chooser').count(), 0);
      await page.fill('.mask #f-ownerpin', '۵۵۵۵');
      await page.fill('.mask #f-ownerpin2', '5555');
      await page.click('.mask button:text("تعيين الرمز")');
      await page.waitForSelector('.chooser');
      assert.equal(await page.evaluate(() => verifyPin(byId('appusers', 'u_admin'), '٥٥٥٥')), true);
    } finally { await app.close(); }
  });
});

describe('codes', () => {
  test('Western, Arabic-Indic and Persian digits are one code, for new hashes, hashes taken over the typed digits, and plain codes', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
    try {
      const got = await app.page.evaluate(async () => {
        const typed = ['1234', '١٢٣٤', '۱۲۳۴', '1٢۳4', '12345', '4321'];
        // A hash taken over the digits as typed on an Arabic keyboard, as before codes were read as digits.
        const salt = '00112233445566778899aabbccddeeff';
        const stored = [
          ['hash of 1234', await hashPin('1234')],
          ['hash of ١٢٣٤', await hashPin('١٢٣٤')],
          ['older hash of ١٢٣٤', { pinHash: await pinDigest('١٢٣٤', salt, 1000), pinSalt: salt, pinIter: 1000 }],
          ['plain ۱۲۳۴', { pin: '۱۲۳۴' }],
        ];
        const out = {};
        for (const [name, fields] of stored) {
          out[name] = [];
          for (const t of typed) out[name].push(await verifyPin(fields, t));
        }
        return out;
      });
      const row = [true, true, true, true, false, false];
      assert.deepEqual(got, { 'hash of 1234': row, 'hash of ١٢٣٤': row, 'older hash of ١٢٣٤': row, 'plain ۱۲۳۴': row });
    } finally { await app.close(); }
  });
});

describe('screenshots', () => {
  const XSS = '<img src=x onerror=alert(1)>';
  for (const viewport of [{ width: 1400, height: 880 }, { width: 390, height: 844 }]) {
    test('the chooser, the code prompt and the acting-profile indicator at ' + viewport.width + 'x' + viewport.height + '; a name like markup shows as text', async () => {
      const size = viewport.width + 'x' + viewport.height;
      const profiles = [{ ...OWNER, pin: '0000' }, rec({ id: 'u_x', name: XSS, jobTitle: 'كاشير', role: 'user', perms: { sales: true }, pin: '1357' }),
        rec({ id: 'u_mona', name: 'منى', jobTitle: 'محاسبة', role: 'user', perms: { accounts_view: true, treasury: true }, pin: '2468' })];
      // The owner profile has a code: the program starts at the chooser.
      const app = await openApp(server, { viewport, init: SKIP_AUTH, localStorage: { 'zelta.db.v1': setupDoneDB({ appusers: profiles }) } });
      const { page } = app;
      const alerts = [];
      page.on('dialog', (d) => { alerts.push(d.message()); d.dismiss().catch(() => {}); });
      try {
        await page.waitForSelector('.chooser');
        assert.deepEqual(await page.$$eval('.pc-item b', (b) => b.map((x) => x.textContent)), ['المدير الرئيسي', XSS, 'منى']);
        await page.screenshot({ path: shotPath('profile-chooser-' + size) });
        await page.click('.pc-item:has-text("onerror")');
        assert.equal(await page.textContent('.mask .field .lbl'), 'أدخل رمز ' + XSS);
        await page.fill('.mask #f-pin', '١٣٥٧');
        await page.screenshot({ path: shotPath('profile-code-' + size) });
        await page.press('.mask #f-pin', 'Enter');
        await page.waitForSelector('#view');
        assert.equal(await page.textContent('.actor-bar .ab-who b'), XSS);
        await page.evaluate(() => $$('#toasts .toast').forEach((t) => t.remove()));
        await page.screenshot({ path: shotPath('profile-indicator-' + size) });
        assert.equal(await page.$$eval('#root img, .mask img', (x) => x.length), 0);
        assert.deepEqual(alerts, []);
      } finally { await app.close(); }
    });
  }
});
