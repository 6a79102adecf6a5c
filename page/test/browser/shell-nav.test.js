// Navigation of the shell: links and addresses, titles, the placeholder of a screen not yet in
// the page, the red notice of a failing screen, routes hidden and refused by company role, and
// the drawer on a phone.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, openMember, setupDoneDB } = require('./shell-support.js');

const ALL_LINKS = ['home', 'dashboard', 'pos', 'sales', 'purchases', 'treasury', 'expenses', 'returns', 'products',
  'warehouses', 'stockmoves', 'customers', 'suppliers', 'reports', 'users', 'audit', 'settings'];
const GROUPS = ['الرئيسية', 'الحركة اليومية', 'المخزون', 'الحسابات', 'النظام'];

let server;
before(async () => {
  server = await startServer({
    'member-cashier': { member: { email: 'cash@example.com', name: 'سعيد', role: 'cashier', active: true } },
    'member-sales': { member: { email: 'sales@example.com', name: '', role: 'sales', active: true } },
    'member-viewer': { member: { email: 'view@example.com', name: 'منى', role: 'viewer', active: true } },
    'member-odd': { member: { email: 'odd@example.com', name: 'زائر', role: 'auditor', active: true } },
  });
});
after(() => server.close());

const navRoutes = (page) => page.$$eval('.side .nav a', (as) => as.map((a) => a.getAttribute('href').slice(2)));
const shell = (page) => page.evaluate(() => ({
  title: document.querySelector('.tb-title').textContent,
  route: S.route, hash: location.hash, bodyRoute: document.body.dataset.route,
  on: [...document.querySelectorAll('.nav a.on')].map((a) => a.getAttribute('href')),
  view: document.getElementById('view').textContent,
}));

describe('local mode', () => {
  let app;
  before(async () => { app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } }); });
  after(() => app.close());

  test('every route is linked under its group, the foot says local mode', async () => {
    const { page } = app;
    assert.deepEqual(await navRoutes(page), ALL_LINKS);
    assert.deepEqual(await page.$$eval('.nav-g', (g) => g.map((x) => x.textContent)), GROUPS);
    assert.deepEqual(await page.$$eval('.side-foot > div', (ds) => ds.map((d) => d.textContent)), ['وضع محلي', 'غير مسجل الدخول']);
    assert.equal(await page.textContent('.nav a[href="#/settings"]'), '⚙الإعدادات والمزامنة');
    // Signed out: grey "not connected", or the count of what this device has not sent.
    const pending = await page.evaluate(() => pendingCount());
    assert.equal(await page.textContent('#sync-chip'), pending ? '● غير مُرسل ' + pending : '● غير متصل بحساب');
    assert.match(await page.textContent('#sync-bar'), /^أنت تعمل على هذا الجهاز فقط\. .*الإعدادات والمزامنة لمزامنتها بين الموبايل والكمبيوتر\.$/);
  });

  test('a link, an address and go() each draw the route with its title and current link', async () => {
    const { page } = app;
    await page.click('.nav a[href="#/warehouses"]');
    await page.waitForFunction(() => S.route === 'warehouses');
    let s = await shell(page);
    assert.deepEqual([s.title, s.hash, s.bodyRoute, s.on], ['المخازن', '#/warehouses', 'warehouses', ['#/warehouses']]);

    await page.evaluate(() => { location.hash = '#/reports'; });
    await page.waitForFunction(() => S.route === 'reports');
    s = await shell(page);
    assert.deepEqual([s.title, s.on], ['التقارير', ['#/reports']]);

    await page.evaluate(() => go('expenses'));
    await page.waitForFunction(() => document.querySelector('.tb-title').textContent === 'المصروفات');
    assert.equal((await shell(page)).hash, '#/expenses');

    // go() to the route already shown redraws at once, without touching the address.
    const redrawn = await page.evaluate(() => {
      const before = document.getElementById('view');
      let changes = 0;
      const count = () => { changes++; };
      window.addEventListener('hashchange', count);
      go('expenses');
      window.removeEventListener('hashchange', count);
      return { replaced: document.getElementById('view') !== before, changes, hash: location.hash };
    });
    assert.deepEqual(redrawn, { replaced: true, changes: 0, hash: '#/expenses' });
  });

  test('a route that is not in the table draws home under the product name', async () => {
    const { page } = app;
    for (const route of ['nothing', 'constructor', '__proto__', 'account']) {
      await page.evaluate((r) => { SCREENS.account = SCREENS.account || (() => 'gate body'); location.hash = '#/' + r; }, route);
      await page.waitForFunction((r) => S.route === r, route);
      const s = await shell(page);
      assert.equal(s.title, 'زلتا', route);
      assert.deepEqual(s.on, []);
      assert.ok(await page.$('#view #home-tiles'), route);
    }
  });

  test('a route whose screen is missing shows the placeholder; a failing screen shows the red notice and navigation goes on', async () => {
    const { page } = app;
    await page.evaluate(() => { delete SCREENS.audit; go('audit'); });
    await page.waitForFunction(() => S.route === 'audit' && document.querySelector('.tb-title').textContent === 'سجل العمليات');
    assert.equal((await shell(page)).view, 'هذه الشاشة غير متاحة بعد.');

    await page.evaluate(() => { SCREENS.users = () => { throw new Error('<b>bad & broken</b>'); }; go('users'); });
    await page.waitForFunction(() => S.route === 'users');
    const notice = await page.$eval('#view .box.bad', (b) => ({ text: b.textContent, bold: b.querySelector('b') !== null }));
    assert.deepEqual(notice, { text: 'حدث خطأ في عرض هذه الشاشة: <b>bad & broken</b>', bold: false });
    assert.equal(await page.textContent('.tb-title'), 'مستخدمو الجهاز');

    await page.click('.nav a[href="#/home"]');
    await page.waitForFunction(() => S.route === 'home');
    assert.ok(await page.$('#home-tiles'));
  });
});

describe('the three views', () => {
  test('the sign-in view without a session, the account shell while the account is not ready, the working shell otherwise', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      const views = await page.evaluate(() => {
        const keep = { auth: window.authScreenHTML, gate: window.accountShellHTML, account: SCREENS.account, session: S.session, state: S.accountState };
        window.authScreenHTML = () => '<div id="signin">sign in</div>';
        window.accountShellHTML = (body) => '<div id="gate">' + body + '</div>';
        SCREENS.account = () => 'state ' + S.accountState;
        const seen = () => (document.getElementById('signin') ? 'signin' : document.getElementById('gate') ? document.getElementById('gate').textContent
          : document.getElementById('view') ? 'shell' : 'none');
        const out = [];
        S.session = null;
        render(); out.push(seen());
        sessionStorage.removeItem('zelta.skipauth');
        render(); out.push(seen());
        rerenderIfNeeded(); out.push(seen());
        S.session = { email: 'x@example.com' };
        for (const st of ['loading', 'new', 'invited', 'ready']) { S.accountState = st; render(); out.push(seen()); }
        rerenderIfNeeded(); out.push(seen());
        sessionStorage.setItem('zelta.skipauth', '1');
        window.authScreenHTML = keep.auth; window.accountShellHTML = keep.gate; SCREENS.account = keep.account;
        S.session = keep.session; S.accountState = keep.state;
        render();
        return out;
      });
      assert.deepEqual(views, ['shell', 'signin', 'signin', 'state loading', 'state new', 'state invited', 'shell', 'shell']);
    } finally { await app.close(); }
  });
});

describe('company roles', () => {
  const cases = [
    { name: 'member-cashier', label: 'كاشير', links: ['home', 'pos', 'expenses', 'returns', 'settings'], foot: ['سعيد', 'كاشير · شركة النور'] },
    { name: 'member-sales', label: 'مدير مبيعات', foot: ['sales@example.com', 'مدير مبيعات · شركة النور'],
      links: ['home', 'dashboard', 'pos', 'sales', 'treasury', 'returns', 'products', 'warehouses', 'stockmoves', 'customers', 'reports', 'settings'] },
    { name: 'member-viewer', label: 'مشاهدة فقط', foot: ['منى', 'مشاهدة فقط · شركة النور'],
      links: ['home', 'dashboard', 'products', 'warehouses', 'stockmoves', 'customers', 'reports', 'settings'] },
    { name: 'member-odd', label: '', links: ['home', 'settings'], foot: ['زائر', ' · شركة النور'] },
  ];
  for (const c of cases) {
    test(c.name + ': the navigation shows only the allowed routes and refuses the others by address', async () => {
      const app = await openMember(server, c.name, { hash: '#/purchases', localStorage: { 'zelta.db.v1': setupDoneDB() } });
      const { page } = app;
      try {
        assert.deepEqual(await navRoutes(page), c.links);
        assert.deepEqual(await page.$$eval('.nav-g', (g) => g.map((x) => x.textContent)), GROUPS);
        assert.equal(await page.textContent('.nav a[href="#/settings"] span:last-child'), 'المزامنة والحساب');
        assert.deepEqual(await page.$$eval('.side-foot > div', (ds) => ds.map((d) => d.textContent)), c.foot);

        // Opened at a route the role forbids: the no-access card with the role's label.
        assert.equal(await page.textContent('#view h3'), 'لا تملك صلاحية لهذه الشاشة');
        assert.equal(await page.textContent('#view .box.info'),
          'دورك في الشركة (' + c.label + ') لا يسمح بفتح هذه الشاشة. مالك الشركة يعدّل الأدوار من شاشة الأعضاء.');
        await page.click('#view .btn.p');
        await page.waitForFunction(() => S.route === 'home');
        assert.equal(await page.evaluate(() => location.hash), '#/home');

        // Every route the role may open draws its screen; every other one the no-access card.
        const refused = await page.evaluate((links) => ROUTES_ORDER.map((r) => {
          S.route = r; render();
          return [r, !!document.querySelector('.no-access')];
        }).filter(([r, no]) => no === links.includes(r) && r !== 'mysales').map(([r]) => r), c.links);
        assert.deepEqual(refused, []);

        const tiles = await page.evaluate(() => { go('home'); return [...document.querySelectorAll('#home-tiles .tile')].map((t) => t.textContent); });
        if (c.name === 'member-cashier') assert.deepEqual(tiles, ['نقطة البيع', 'المرتجعات', 'المصروفات', 'المزامنة والحساب']);
        assert.equal(tiles.at(-1), 'المزامنة والحساب');
      } finally { await app.close(); }
    });
  }
});

describe('phone drawer', () => {
  test('at 760 pixels the menu opens a drawer from the right over a scrim; at 761 the side panel stays in place', async () => {
    const app = await openLocal(server, { viewport: { width: 760, height: 800 }, localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      const box = () => page.$eval('.side', (s) => { const r = s.getBoundingClientRect(); return { left: Math.round(r.left), right: Math.round(r.right), width: Math.round(r.width) }; });
      assert.equal(await page.isVisible('.menu-btn'), true);
      assert.ok((await box()).left >= 760, 'the drawer waits outside the window');
      await page.click('.menu-btn');
      await page.waitForTimeout(300);
      assert.deepEqual(await box(), { left: 760 - 262, right: 760, width: 262 });
      assert.equal(await page.isVisible('.scrim'), true);
      await page.mouse.click(100, 400);
      assert.equal(await page.evaluate(() => document.body.classList.contains('nav-open')), false);

      await page.click('.menu-btn');
      await page.click('.side .nav a[href="#/customers"]');
      await page.waitForFunction(() => S.route === 'customers');
      assert.equal(await page.evaluate(() => document.body.classList.contains('nav-open')), false);

      await page.setViewportSize({ width: 761, height: 800 });
      await page.waitForTimeout(300);
      assert.equal(await page.isVisible('.menu-btn'), false);
      assert.deepEqual(await box(), { left: 761 - 248, right: 761, width: 248 });
      assert.equal(await page.isVisible('.tb-btn'), true);
    } finally { await app.close(); }
  });
});
