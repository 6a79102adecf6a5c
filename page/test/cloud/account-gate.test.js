'use strict';
// The company gate against both emulators: a company created from the start card (a double
// click makes one company; a creation cut short is finished, not repeated), an invitation seen
// at sign-up, the verified address it asks for, its acceptance, an expired invitation refused by
// the page and the rules, and screenshots of the gate's cards.
const { describe, test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { serve, openCloudPage, freshEmail, signUpIn, verifyAddress } = require('./cloud-page');
const { setupDoneDB } = require('../browser/shell-support');
const {
  SIZES, shotPath, adminGet, adminPut, companiesOf, verifyMailCount, followVerificationLink, signUpThroughForm, gateCard, toastOf,
} = require('./account-page');

let server;
let opened = [];
before(async () => { server = await serve(); });
after(async () => { await closeDevices(true); await server.close(); });
afterEach(() => closeDevices(false));

// Each person works on a device (a browser profile) of their own, closed after the test unless
// kept for the tests that follow. Its first-run setup is done, so that the setup dialog does not
// cover the shell once a company is entered.
async function device(opts = {}) {
  const app = await openCloudPage(server, { ...opts, localStorage: { 'zelta.db.v1': setupDoneDB() } });
  opened.push({ app, keep: !!opts.keep });
  return app.page;
}

// Closes the devices; none may have met an error of the page's script.
async function closeDevices(all) {
  const closing = opened.filter((d) => all || !d.keep);
  opened = opened.filter((d) => !closing.includes(d));
  for (const d of closing) await d.app.close().catch(() => {});
  assert.deepEqual(closing.flatMap((d) => d.app.errors.map(String)), []);
}

// A signed-up person drawn at the gate.
async function personAtGate(tag, keep) {
  const page = await device({ keep });
  const email = freshEmail(tag);
  const session = await signUpIn(page, email);
  await page.evaluate(() => afterAuth());
  return { page, email, session };
}

async function openCompany(owner, name) {
  await gateCard(owner.page, 'gate-start');
  await owner.page.fill('#co-name', name);
  await owner.page.click('[data-action="create"]');
  await owner.page.waitForSelector('#view');
}

describe('creating a company', () => {
  test('a double click on the create button makes one company and enters it', async () => {
    const owner = await personAtGate('double');
    const { page } = owner;
    await gateCard(page, 'gate-start');
    await page.fill('#co-name', 'متجر <i>النور</i>');
    await page.fill('#co-owner', 'سمير');
    const msg = await toastOf(page, () => page.dblclick('[data-action="create"]'));
    assert.equal(msg, 'تم إنشاء الشركة');
    await page.waitForSelector('#view');
    assert.deepEqual(await companiesOf(owner.session.uid).then((l) => l.length), 1);
    const state = await page.evaluate(() => [S.accountState, S.company.name, S.member.role]);
    assert.deepEqual(state, ['ready', 'متجر <i>النور</i>', 'owner']);
  });

  test('an empty name writes nothing; a creation cut short after the company document is finished, not repeated', async () => {
    const owner = await personAtGate('partial');
    const { page } = owner;
    await gateCard(page, 'gate-start');
    await page.fill('#co-name', '   ');
    assert.equal(await toastOf(page, () => page.click('[data-action="create"]')), 'اكتب اسم الشركة');
    assert.deepEqual(await companiesOf(owner.session.uid), []);

    await page.fill('#co-name', 'متجر الأمل');
    const cut = (route) => (route.request().method() === 'PATCH' ? route.abort('connectionreset') : route.continue());
    await page.route('**/members/**', cut);
    const msg = await toastOf(page, () => page.click('[data-action="create"]'));
    assert.match(msg, /^أُنشئت الشركة لكن لم يكتمل إعدادها: /);
    await page.unroute('**/members/**', cut);
    const card = await gateCard(page, 'gate-start');
    assert.match(card, /أُنشئت الشركة متجر الأمل لكن لم يكتمل إعدادها/);
    assert.equal(await page.$('[data-action="create"]'), null, 'no second creation offered');
    assert.equal((await companiesOf(owner.session.uid)).length, 1);

    assert.equal(await toastOf(page, () => page.click('[data-action="resume"]')), 'تم إنشاء الشركة');
    await page.waitForSelector('#view');
    const ids = await companiesOf(owner.session.uid);
    assert.equal(ids.length, 1, 'still one company');
    const member = await adminGet('companies/' + ids[0] + '/members/' + owner.session.uid);
    assert.deepEqual({ role: member.role, active: member.active }, { role: 'owner', active: true });
    assert.equal((await adminGet('users/' + owner.session.uid)).companyId, ids[0]);
  });
});

describe('entering the new company', () => {
  test('a failed entry keeps the company and offers a retry that enters the same one', async () => {
    const owner = await personAtGate('entry');
    const { page } = owner;
    // The entry (migration and first cycle) fails once, as without network.
    await page.evaluate(() => {
      window.__entries = 0;
      window.enterCompany = async () => { window.__entries++; render(); if (window.__entries === 1) throw new Error('Failed to fetch'); };
    });
    await gateCard(page, 'gate-start');
    await page.fill('#co-name', 'متجر الغد');
    await page.click('[data-action="create"]');
    await page.waitForSelector('.mask .entry-retry');
    assert.match(await page.textContent('.mask'), /الشركة متجر الغد جاهزة في حسابك، لكن تعذر نقل بيانات هذا الجهاز إليها: Failed to fetch/);
    assert.equal(await toastOf(page, () => page.click('.mask [data-action="enter"]')), 'تم فتح الشركة');
    assert.deepEqual(await page.evaluate(() => [window.__entries, S.accountState, !!document.querySelector('.mask')]), [2, 'ready', false]);
    assert.equal((await companiesOf(owner.session.uid)).length, 1);
  });
});

describe('an invitation', () => {
  let owner;
  let companyId;
  before(async () => {
    owner = await personAtGate('owner', true);
    await openCompany(owner, 'شركة "الفجر" & أولاده');
    companyId = await owner.page.evaluate(() => S.company.id);
  });

  test('is seen at sign-up with its role, asks for a verified address, and is accepted', async () => {
    const email = freshEmail('invitee');
    await owner.page.evaluate((e) => inviteMember(e, 'cashier'), email);
    const page = await device();
    await signUpThroughForm(page, { name: 'منى', email, remember: false });
    let card = await gateCard(page, 'gate-verify');
    assert.match(card, /تحقق من بريدك الإلكتروني لقبول الدعوة/);
    // The cloud shows the invite to a verified address only: until then it names no company.
    assert.match(card, /وصلتك دعوة للانضمام إلى شركة\. تظهر تفاصيلها بعد التحقق من بريدك\./);
    assert.doesNotMatch(card, /الفجر/);

    // Looking again before the link is followed: still the verification card.
    assert.match(await toastOf(page, () => page.click('[data-action="verifyCheck"]')), /^لم يتم التحقق من بريدك بعد/);
    await gateCard(page, 'gate-verify');
    assert.equal(await toastOf(page, () => page.click('[data-action="verifySend"]')), 'أرسلنا رسالة التحقق إلى ' + email.toLowerCase());
    assert.equal(await verifyMailCount(email), 2, 'the sign-up mail and the one asked for');

    await followVerificationLink(email);
    await page.click('[data-action="verifyCheck"]');
    card = await gateCard(page, 'gate-join');
    assert.match(card, /دعوة للانضمام/);
    assert.match(card, /تمت دعوتك للانضمام إلى شركة "الفجر" & أولاده بدور كاشير\./);
    assert.match(card, /الدوركاشير/);
    assert.equal(await page.inputValue('#join-name'), 'منى');

    const msg = await toastOf(page, () => page.click('[data-action="join"]'));
    assert.equal(msg, 'انضممت إلى الشركة');
    await page.waitForSelector('#view');
    const uid = await page.evaluate(() => S.session.uid);
    const member = await adminGet('companies/' + companyId + '/members/' + uid);
    assert.deepEqual({ email: member.email, name: member.name, role: member.role, active: member.active },
      { email: email.toLowerCase(), name: 'منى', role: 'cashier', active: true });
    const invite = await adminGet('invites/' + email.toLowerCase());
    assert.equal(invite.used, true);
    assert.ok(Date.parse(invite.usedAt) > Date.now() - 60000, 'usedAt is the time of acceptance');
    assert.deepEqual(await page.evaluate(() => [S.accountState, S.company.id, S.member.role]), ['ready', companyId, 'cashier']);
  });

  test('is declined from its card, and the start card follows', async () => {
    const email = freshEmail('decliner');
    await owner.page.evaluate((e) => inviteMember(e, 'sales'), email);
    const page = await device();
    await signUpIn(page, email);
    await verifyAddress(page);
    await page.evaluate(() => afterAuth());
    const card = await gateCard(page, 'gate-join');
    assert.match(card, /رفض الدعوة/);
    assert.equal(await page.$eval('[data-action="decline"]', (b) => b.getAttribute('onclick')), null, 'no handler of its own');
    assert.equal(await toastOf(page, () => page.click('[data-action="decline"]')), 'تم رفض الدعوة');
    await gateCard(page, 'gate-start');
    assert.equal(await adminGet('invites/' + email.toLowerCase()), null);
    assert.equal(await page.evaluate(() => S.accountState), 'new');
  });

  test('past its expiry is refused by the page and by the rules', async () => {
    const email = freshEmail('late').toLowerCase();
    const created = new Date(Date.now() - 20 * 86400e3);
    await adminPut('invites/' + email, {
      email, companyId, companyName: 'شركة الفجر', role: 'sales', used: false, invitedBy: owner.session.uid,
      invitedByEmail: owner.email.toLowerCase(), createdAt: created.toISOString(),
      expiresAt: new Date(created.getTime() + 14 * 86400e3).toISOString(), rev: 1,
    });
    const page = await device();
    await signUpIn(page, email);
    await verifyAddress(page);
    await page.evaluate(() => afterAuth());
    const card = await gateCard(page, 'gate-start');
    assert.match(card, /انتهت صلاحية دعوتك إلى شركة الفجر/);
    assert.equal(await page.$('[data-action="join"]'), null);
    assert.equal(await page.evaluate(() => S.accountState), 'invited');

    const byPage = await toastOf(page, () => page.evaluate(() => joinNow()));
    assert.equal(byPage, 'تعذر الانضمام: انتهت صلاحية هذه الدعوة');
    const byRules = await page.evaluate(() => joinCompany(S.pendingInvite, 'x').then(() => 'joined', (e) => e.message));
    assert.equal(byRules, 'ليس لديك صلاحية لهذه العملية على السيرفر');
    const uid = await page.evaluate(() => S.session.uid);
    assert.equal(await adminGet('companies/' + companyId + '/members/' + uid), null);
  });

  test('looking again without an invitation says so', async () => {
    const person = await personAtGate('alone');
    await gateCard(person.page, 'gate-start');
    assert.equal(await toastOf(person.page, () => person.page.click('[data-action="recheck"]')), 'لا توجد دعوة على هذا البريد');
  });
});

describe('screenshots', () => {
  test('the loading, start, verification and invitation cards at both sizes', async () => {
    const owner = await personAtGate('shots');
    await openCompany(owner, 'شركة النور للتجارة');
    for (const viewport of SIZES) {
      const size = viewport.width + 'x' + viewport.height;
      const page = await device();
      await page.setViewportSize(viewport);
      const email = freshEmail('shot');
      await owner.page.evaluate((e) => inviteMember(e, 'sales'), email);
      await signUpIn(page, email);
      const shoot = async (state, cls, name) => {
        await page.evaluate((st) => { S.accountState = st; render(); }, state);
        await page.waitForSelector('.' + cls);
        await page.screenshot({ path: shotPath('account-gate-' + name + '-' + size) });
      };
      await page.evaluate(() => bootstrapAccount().then((st) => { S.accountState = st; }));
      await shoot('loading', 'gate-loading', 'loading');
      await shoot('new', 'gate-start', 'start');
      await shoot('invited', 'gate-verify', 'verify');
      await verifyAddress(page);
      // Verified, the person reads the invite itself.
      await page.evaluate(() => bootstrapAccount().then((st) => { S.accountState = st; }));
      await shoot('invited', 'gate-join', 'invite');
      }
  });
});
