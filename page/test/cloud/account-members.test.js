'use strict';
// The members and invites card against both emulators: who sees it, the member list with its
// escaped names, an invitation with its text (kept through redraws, copied) and its expiry, role
// changes, a role change the rules refuse, and suspension, after which the member reads and
// writes nothing of the company. Screenshots of the card at both sizes.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve, openCloudPage, freshEmail, signUpIn, verifyAddress } = require('./cloud-page');
const { SIZES, shotPath, adminGet, toastOf } = require('./account-page');

let server;
const apps = [];
let owner;
let member;
let companyId;

// The card shown on the settings route, as the settings screen shows it.
function showPanel(page) {
  return page.evaluate(() => {
    SCREENS.settings = () => membersPanelHTML();
    S.accountState = 'ready';
    go('settings');
  });
}

async function person(tag, opts) {
  const app = await openCloudPage(server, opts);
  apps.push(app);
  const email = freshEmail(tag);
  const session = await signUpIn(app.page, email);
  return { app, page: app.page, email, session };
}

before(async () => {
  server = await serve();
  owner = await person('owner');
  await owner.app.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
  companyId = await owner.page.evaluate(() => createCompany('شركة النور', 'سمير'));
  member = await person('member');
  await owner.page.evaluate((e) => inviteMember(e, 'cashier'), member.email);
  await verifyAddress(member.page);
  await member.page.evaluate(async () => { await bootstrapAccount(); await joinCompany(S.pendingInvite, '<img src=x onerror="window.hit=1">منى'); });
  await showPanel(owner.page);
});
after(async () => {
  for (const a of apps) await a.close();
  await server.close();
  assert.deepEqual(apps.flatMap((a) => a.errors.map(String)), [], 'no error of the page\'s script');
});

describe('who sees the card', () => {
  test('the owner only, and the list waits for a refresh', async () => {
    assert.equal(await member.page.evaluate(() => membersPanelHTML()), '', 'a member who is not the owner');
    assert.equal(await owner.page.evaluate(() => { const keep = S.session; S.session = null; const html = membersPanelHTML(); S.session = keep; return html; }), '');
    await owner.page.waitForSelector('#members-card');
    assert.match(await owner.page.textContent('#members-card'), /جارٍ التحميل… اضغط تحديث/);
  });
});

describe('the member list', () => {
  test('lists the members with escaped names, the owner without a role choice', async () => {
    const { page } = owner;
    await page.click('[data-action="members"]');
    await page.waitForSelector('#members-card .tbl tbody tr:nth-child(2)');
    const rows = await page.$$eval('#members-card .tbl tbody tr', (trs) => trs.map((tr) => ({
      text: tr.cells[0].textContent, role: tr.cells[1].textContent, state: tr.cells[2].textContent,
      select: !!tr.querySelector('select'), owner: tr.cells[3].textContent.includes('مالك الشركة'),
    })));
    const byOwner = rows.find((r) => r.owner);
    const other = rows.find((r) => !r.owner);
    assert.equal(byOwner.select, false);
    assert.equal(byOwner.role, 'مالك الشركة');
    assert.equal(other.select, true);
    assert.deepEqual([other.role, other.state], ['كاشير', 'نشط']);
    assert.ok(other.text.startsWith('<img src=x onerror="window.hit=1">منى'), other.text);
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#members-card img').length, window.hit === undefined]), [0, true]);
    assert.equal(await page.textContent('#members-card .card-h .chip'), '2');
  });

  test('a role change reaches the cloud; one the rules refuse says why', async () => {
    const { page } = owner;
    const msg = await toastOf(page, () => page.selectOption('#members-card select.member-role', 'viewer'));
    assert.equal(msg, 'تم تغيير الدور');
    assert.equal((await adminGet('companies/' + companyId + '/members/' + member.session.uid)).role, 'viewer');
    await page.waitForFunction(() => /مشاهدة فقط/.test(document.querySelector('#members-card .tbl').textContent));

    const refused = await toastOf(member.page, () => member.page.evaluate((uid) => changeRole(uid, 'sales'), member.session.uid));
    assert.match(refused, /^تعذر التغيير: ليس لديك صلاحية لهذه العملية على السيرفر \(403 .+\)$/);
    assert.equal((await adminGet('companies/' + companyId + '/members/' + member.session.uid)).role, 'viewer');
  });

  test('a suspended member reads and writes nothing of the company until let in again', async () => {
    const { page } = owner;
    await page.evaluate((uid) => setMemberRole(uid, 'cashier'), member.session.uid);
    await member.page.evaluate((cid) => { S.company = { id: cid, name: '' }; }, companyId);
    const reach = () => member.page.evaluate(async () => ({
      state: await bootstrapAccount(),
      read: (await fsFetch('companies/' + S.company.id + '/data', { query: 'pageSize=5' })).status,
      // A cashier's expense, written as the push writes it.
      write: await (async () => {
        const id = 'v_' + Date.now();
        const w = cloudWrite(docPath('vouchers', id), { id, kind: 'expense', amount: 1, rev: 1 }, 'vouchers', null);
        return (await fsCall('', 'commit', { writes: [w] })).status;
      })(),
    }));
    assert.deepEqual(await reach(), { state: 'ready', read: 200, write: 200 });

    await page.evaluate(() => loadMembers());
    await page.click('#members-card .tbl .btn.d');
    const msg = await toastOf(page, () => page.click('.mask .btn.d'));
    assert.equal(msg, 'تم إيقاف العضو');
    await page.waitForFunction(() => /موقوف/.test(document.querySelector('#members-card .tbl').textContent));
    assert.equal((await adminGet('companies/' + companyId + '/members/' + member.session.uid)).active, false);
    const out = await reach();
    assert.notEqual(out.state, 'ready');
    assert.deepEqual([out.read, out.write], [403, 403]);

    assert.equal(await toastOf(page, () => page.click('#members-card .tbl .btn')), 'تم تفعيل العضو');
    assert.equal((await adminGet('companies/' + companyId + '/members/' + member.session.uid)).active, true);
    assert.equal((await reach()).state, 'ready');
  });
});

describe('an invitation', () => {
  test('shows its text with the lower-case address and its expiry, kept through redraws and copied', async () => {
    const { page } = owner;
    const email = freshEmail('NEW.Person');
    await page.fill('#inv-email', email.toUpperCase());
    await page.selectOption('#inv-role', 'sales');
    await page.click('[data-action="invite"]');
    await page.waitForSelector('#inv-out .inv-ready');
    const text = await page.textContent('#inv-out .inv-text');
    const lower = email.toUpperCase().toLowerCase();
    const lines = text.split('\n');
    assert.equal(lines.length, 9);
    assert.equal(lines[2], 'انضم إلى شركة النور على برنامج زلتا بدور مدير مبيعات.');
    assert.equal(lines[5], '2) أنشئ حساباً جديداً بالبريد: ' + lower);
    assert.equal(lines[6], '3) بعد الدخول ستظهر لك الدعوة، اضغط "انضم إلى الشركة".');
    assert.equal(lines[8], 'الدعوة صالحة ١٤ يوماً وتُستخدم مرة واحدة.');
    assert.match(await page.textContent('#inv-out .inv-ready'), new RegExp('أرسل النص التالي إلى ' + lower.replace(/[.+]/g, '\\$&')));
    const invite = await adminGet('invites/' + lower);
    assert.equal(await page.evaluate((at) => document.querySelector('#inv-out').textContent.includes('تنتهي صلاحية الدعوة في ' + fmtDateTime(at)), invite.expiresAt), true);

    await page.evaluate(() => { render(); render(); });
    assert.equal(await page.textContent('#inv-out .inv-text'), text, 'the text survives redraws');
    assert.equal(await toastOf(page, () => page.click('#inv-out .btn')), 'تم النسخ');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
  });

  test('a company without a name is called "شركتنا"; a refused invitation leaves the ready text as it was', async () => {
    const { page } = owner;
    const unnamed = await page.evaluate(() => { const keep = S.company.name; S.company.name = ''; const t = inviteText({ role: 'viewer', email: 'a@b.example' }); S.company.name = keep; return t.split('\n')[2]; });
    assert.equal(unnamed, 'انضم إلى شركتنا على برنامج زلتا بدور مشاهدة فقط.');
    const before = await page.textContent('#inv-out');
    await page.fill('#inv-email', owner.email);
    assert.equal(await toastOf(page, () => page.click('[data-action="invite"]')), 'تعذر إنشاء الدعوة: لا يمكن دعوة نفسك');
    assert.equal(await page.textContent('#inv-out'), before);
  });
});

describe('screenshots', () => {
  test('the card at both sizes', async () => {
    for (const viewport of SIZES) {
      await owner.page.setViewportSize(viewport);
      await owner.page.evaluate(() => loadMembers());
      await owner.page.waitForSelector('#members-card');
      await owner.page.evaluate(() => { document.getElementById('toasts')?.remove(); window.scrollTo(0, 0); });
      await owner.page.screenshot({ path: shotPath('account-members-' + viewport.width + 'x' + viewport.height) });
    }
  });
});
