'use strict';
// The update notice against the document-store emulator and its rules: the check after start,
// the bar and its dismissal across a reload, codes that are not newer, the details dialog and
// its download address (only http and https, opened through window.open), the manual check
// (a dismissed version shown again, a failed or offline check said so), and publishing from the
// version card by the publisher's account only. The suite keeps its update record in a project
// of its own in the emulator, so that other suites writing "app/update" do not disturb it.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const crypto = require('node:crypto');
const { serve, openCloudPage, freshEmail, signUpIn, publisherAccount, CONFIG, FS_ORIGIN, PASSWORD } = require('./cloud-page');
const { PAGE } = require('../lib/browser');
const { withPageScript } = require('../lib/page-script');
const { setupDoneDB } = require('../browser/shell-support');
const { SIZES, shotPath, toastOf } = require('./account-page');

const PROJECT = 'zelta-upd-' + crypto.randomBytes(4).toString('hex');
const RECORD_URL = FS_ORIGIN + '/v1/projects/' + PROJECT + '/databases/(default)/documents/app/update';
const ADMIN = { Authorization: 'Bearer owner', 'Content-Type': 'application/json' };

// The page with its document-store address moved to this suite's project, the check allowed
// in the automated engine, the sign-in skipped, and window.open recorded.
function suitePage() {
  const html = fs.readFileSync(PAGE, 'utf8');
  const script = '{ const base = fsBase; fsBase = () => base().replace("/projects/' + CONFIG.emulator.projectId +
    '/", "/projects/' + PROJECT + '/"); }';
  return withPageScript(html, script);
}

// Before the page's scripts: work without an account, and record what window.open is given.
const INIT = () => {
  sessionStorage.setItem('zelta.skipauth', '1');
  window.__opened = [];
  window.open = (url) => { window.__opened.push(url); return null; };
};

let server;
before(async () => {
  server = await serve({ '/update.html': (req, res) => { res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }); res.end(suitePage()); } });
});
after(async () => { await server.close(); });

// Writes the update record as the publisher would (around the rules), or removes it.
async function publishRecord(rec) {
  if (rec === null) { await fetch(RECORD_URL, { method: 'DELETE', headers: ADMIN }); return; }
  const fields = {};
  for (const [k, v] of Object.entries(rec)) {
    fields[k] = v === null ? { nullValue: null } : Number.isInteger(v) ? { integerValue: String(v) } : { stringValue: v };
  }
  const res = await fetch(RECORD_URL, { method: 'PATCH', headers: ADMIN, body: JSON.stringify({ fields }) });
  assert.equal(res.status, 200, await res.text());
}

async function readRecord() {
  const res = await fetch(RECORD_URL, { headers: ADMIN });
  return res.status === 200 ? (await res.json()).fields : null;
}

// The suite's page on a device whose first-run setup is done (its dialog would cover the bar).
function openUpdatePage(opts = {}) {
  return openCloudPage({ ...server, url: server.origin + '/update.html' }, {
    ...opts,
    localStorage: { 'zelta.forceUpdate': '1', 'zelta.db.v1': setupDoneDB(), ...(opts.localStorage || {}) },
    init: INIT,
  });
}

const barText = (page) => page.evaluate(() => document.getElementById('update-bar').textContent);

describe('the check after start', () => {
  test('a newer code shows the bar; "لاحقاً" is remembered across a reload until a newer code', async () => {
    await publishRecord({ name: '1.2.18', code: 26, notes: 'فواتير أسرع\nسطر ثان\nسطر ثالث', exeUrl: null, apkUrl: null });
    const app = await openUpdatePage();
    try {
      const { page } = app;
      await page.waitForSelector('#update-bar .upd', { timeout: 8000 });
      assert.equal(await barText(page), 'تحديثنسخة جديدة 1.2.18 متاحة — فواتير أسرعالتفاصيللاحقاً');
      await page.click('#update-bar .upd .btn:not(.p)');
      assert.equal(await barText(page), '');
      assert.equal(await page.evaluate(() => localStorage.getItem('zelta.updateSeen')), '26');

      await page.reload();
      await page.waitForSelector('#view');
      await page.waitForTimeout(2500);
      assert.equal(await barText(page), '', 'the dismissed version stays dismissed');
      assert.equal(await page.evaluate(() => checkForUpdate()), null);

      await publishRecord({ name: '1.2.19', code: 27, notes: '', exeUrl: null, apkUrl: null });
      assert.equal((await page.evaluate(() => checkForUpdate())).name, '1.2.19');
      assert.match(await barText(page), /^تحديثنسخة جديدة 1\.2\.19 متاحةالتفاصيل/);
    } finally { await app.close(); }
  });

  test('a code that is not newer, no record, or a read that takes too long shows nothing; an automated engine asks nothing', async () => {
    const app = await openUpdatePage();
    try {
      const { page } = app;
      for (const rec of [{ name: '1.2.17', code: 25 }, { name: '1.2.16', code: 24 }, { name: 'x', code: 0 }, { name: 'y' }, null]) {
        await publishRecord(rec);
        assert.equal(await page.evaluate(() => checkForUpdate()), null, JSON.stringify(rec));
        assert.equal(await barText(page), '');
      }
      // A service that answers a newer version, but only after the page stopped waiting. The
      // answer comes from the route, not from the record, so a check of the page's own (after
      // start, on focus) still reads the empty record.
      const late = { documents: [{ name: 'projects/' + PROJECT + '/databases/(default)/documents/app/update',
        fields: { name: { stringValue: '1.2.18' }, code: { integerValue: '26' } } }] };
      const slow = (route) => { setTimeout(() => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(late) }).catch(() => {}), 6500); };
      await page.route('**/documents/app?*', slow);
      const waited = await page.evaluate(async () => { const t = Date.now(); const got = await checkForUpdate(); return [got, Date.now() - t]; });
      await page.waitForTimeout(2000); // the late answer has come
      await page.unroute('**/documents/app?*', slow);
      assert.equal(waited[0], null, 'a read that takes too long is given up');
      assert.ok(waited[1] >= 4900 && waited[1] < 8000, String(waited[1]));
      assert.equal(await barText(page), '');

      let asked = 0;
      await page.route('**/documents/app?*', (route) => { asked++; return route.continue(); });
      await page.evaluate(() => localStorage.removeItem('zelta.forceUpdate'));
      assert.equal(await page.evaluate(() => checkForUpdate()), null);
      assert.equal(asked, 0);
    } finally { await app.close(); }
  });
});

describe('the details dialog', () => {
  const cases = [
    { name: 'an https address', exeUrl: 'https://downloads.example.com/zelta-1.2.18.exe', opens: 'https://downloads.example.com/zelta-1.2.18.exe' },
    { name: 'a javascript: address', exeUrl: 'javascript:alert(document.cookie)', opens: null },
    { name: 'no address', exeUrl: null, opens: null },
  ];
  for (const c of cases) {
    test('with ' + c.name, async () => {
      await publishRecord({ name: '1.2.18', code: 26, notes: '<b>سطر</b>\nسطر ثان', exeUrl: c.exeUrl, apkUrl: 'https://downloads.example.com/zelta.apk' });
      const app = await openUpdatePage();
      try {
        const { page } = app;
        await page.evaluate(() => checkForUpdate());
        await page.click('#update-bar .btn.p');
        await page.waitForSelector('.mask .upd-notes');
        const dialog = await page.evaluate(() => ({
          title: document.querySelector('.mask .modal-h h3').textContent,
          notes: document.querySelector('.mask .upd-notes').textContent,
          bold: document.querySelectorAll('.mask .upd-notes b').length,
          links: document.querySelectorAll('.mask a').length,
          buttons: Array.from(document.querySelectorAll('.mask .modal-f .btn')).map((b) => b.textContent),
        }));
        assert.deepEqual(dialog, {
          title: 'تحديث 1.2.18', notes: '<b>سطر</b>\nسطر ثان', bold: 0, links: 0,
          buttons: c.opens ? ['تحميل نسخة ويندوز', 'لاحقاً'] : ['لاحقاً'],
        });
        await page.click('.mask .modal-f .btn');
        assert.deepEqual(await page.evaluate(() => [window.__opened, localStorage.getItem('zelta.updateSeen'), !!document.querySelector('.mask')]),
          [c.opens ? [c.opens] : [], '26', false]);
        assert.equal(await barText(page), '');
      } finally { await app.close(); }
    });
  }
});

describe('the manual check', () => {
  test('shows a dismissed version again, says when it could not check, and when nothing is newer', async () => {
    await publishRecord({ name: '1.2.18', code: 26, notes: '' });
    const app = await openUpdatePage({ localStorage: { 'zelta.updateSeen': '26' } });
    try {
      const { page } = app;
      assert.equal(await toastOf(page, () => page.evaluate(() => checkUpdateNow())), 'يوجد إصدار أحدث: 1.2.18');
      assert.match(await barText(page), /نسخة جديدة 1\.2\.18/);

      const refuse = (route) => route.abort('connectionrefused');
      await page.route('**/documents/app?*', refuse);
      assert.equal(await toastOf(page, () => page.evaluate(() => checkUpdateNow())), 'تعذر التحقق من التحديثات');
      await page.unroute('**/documents/app?*', refuse);
      await app.context.setOffline(true);
      assert.equal(await toastOf(page, () => page.evaluate(() => checkUpdateNow())), 'تعذر التحقق من التحديثات');
      await app.context.setOffline(false);
      assert.match(await barText(page), /1\.2\.18/, 'a failed check keeps the notice it held');

      await publishRecord({ name: '1.2.17', code: 25 });
      assert.equal(await toastOf(page, () => page.evaluate(() => checkUpdateNow())), 'أنت على أحدث إصدار (1.2.17)');
    } finally { await app.close(); }
  });
});

describe('publishing', () => {
  // The version card drawn on the settings route, as the settings screen shows it.
  const showCard = (page) => page.evaluate(() => { SCREENS.settings = () => updateCardHTML(isOwnerRole()); go('settings'); });

  test('the publisher writes the running version with both links empty as null; anyone else sees no form and is refused', async () => {
    await publishRecord({ name: '9.9.9', code: 99, exeUrl: 'https://old.example.com/z.exe', apkUrl: 'https://old.example.com/z.apk', notes: 'old' });
    const email = await publisherAccount();
    const app = await openUpdatePage();
    try {
      const { page } = app;
      await page.evaluate(([e, p]) => signIn(e, p, false), [email, PASSWORD]);
      await page.evaluate(() => { S.accountState = 'ready'; });
      await showCard(page);
      await page.waitForSelector('#version-card #upd-notes');
      await page.fill('#upd-notes', '  فواتير أسرع\nإصلاحات  ');
      assert.equal(await toastOf(page, () => page.click('#version-card .btn.p')), 'تم نشر الإصدار 1.2.17 لكل العملاء');
      const rec = await readRecord();
      assert.deepEqual({ name: rec.name, code: rec.code, notes: rec.notes, apkUrl: rec.apkUrl, exeUrl: rec.exeUrl, rev: rec.rev },
        { name: { stringValue: '1.2.17' }, code: { integerValue: '25' }, notes: { stringValue: 'فواتير أسرع\nإصلاحات' },
          apkUrl: { nullValue: null }, exeUrl: { nullValue: null }, rev: { integerValue: '1' } });
      assert.ok(Date.parse(rec.publishedAt.stringValue) > Date.now() - 60000);
    } finally { await app.close(); }

    const other = await openUpdatePage();
    try {
      const { page } = other;
      await signUpIn(page, freshEmail('notpublisher'));
      await page.evaluate(() => { S.accountState = 'ready'; });
      await showCard(page);
      await page.waitForSelector('#version-card');
      assert.equal(await page.$('#version-card #upd-notes'), null);
      assert.match(await page.textContent('#version-card'), /إعلان الإصدارات ينشره مالك البرنامج من حسابه\./);
      assert.equal(await toastOf(page, () => page.evaluate(() => publishUpdate())), 'تعذر نشر التحديث: HTTP 403');
      assert.equal((await readRecord()).notes.stringValue, 'فواتير أسرع\nإصلاحات');
    } finally { await other.close(); }
  });
});

describe('screenshots', () => {
  test('the bar at both sizes; a phone shows no notes in it', async () => {
    await publishRecord({ name: '1.2.18', code: 26, notes: 'فواتير أسرع وطباعة أوضح\nسطر ثان' });
    for (const viewport of SIZES) {
      const app = await openUpdatePage({ viewport });
      try {
        const { page } = app;
        await page.evaluate(() => { go('customers'); return checkForUpdate(); });
        await page.waitForSelector('#update-bar .upd');
        const text = await barText(page);
        assert.equal(text.includes('فواتير أسرع'), viewport.width > 760);
        await page.screenshot({ path: shotPath('update-bar-' + viewport.width + 'x' + viewport.height) });
      } finally { await app.close(); }
    }
  });
});
