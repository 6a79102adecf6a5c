// The device users and audit screens: the profile table with its login tags, permissions and
// buttons, inviting a profile, the newest 300 audit rows and their export, the screenshots.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const fflate = require('fflate');
const { startServer, openLocal, setupDoneDB, shotPath } = require('./shell-support.js');

const at = '2026-03-01T09:00:00.000Z';
const rec = (o) => ({ rev: 1, createdAt: at, updatedAt: at, ...o });
const PROFILES = [
  rec({ id: 'u_admin', name: 'المدير الرئيسي', jobTitle: 'مدير النظام', role: 'admin', email: '', active: true, perms: { sales: false } }),
  rec({ id: 'u_mona', name: 'منى <b>', jobTitle: 'محاسبة', role: 'user', email: 'Mona@Example.com', active: true, perms: { treasury: true, sales: true } }),
  rec({ id: 'u_ali', name: 'علي', jobTitle: '', role: 'user', email: '', active: false, perms: {} }),
  rec({ id: 'u_gone', name: 'محذوف', role: 'user', deleted: true }),
];
const AUDIT = Array.from({ length: 2000 }, (_, i) => ({ id: 'a_' + i, ts: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString(), actor: i % 2 ? 'u_admin' : 'owner@example.com',
  action: ['create', 'approve', 'fix_kind', ''][i % 4], coll: 'invoices', refId: 'inv_' + i, label: 'S-' + i, rev: 1 }));

let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB({ appusers: PROFILES, audit: AUDIT }) }, hash: '#/users' });
});
after(async () => { await app.close(); await server.close(); });

const rows = (page) => page.evaluate(() => $$('#view table.tbl tbody tr').map((tr) => Array.from(tr.cells, (c) => c.textContent.trim())));

describe('device users', () => {
  test('the profiles: login tags, permissions, state and the invite button until the members list knows the e-mail', async () => {
    const { page } = app;
    assert.deepEqual(await rows(page), [
      ['المدير الرئيسيمدير النظام', 'بدون دخول', '-', 'كل الصلاحيات', 'نشط', 'تعديلالعمل باسمه'],
      ['منى <b>محاسبة', 'بدون دخول', 'Mona@Example.com', 'إنشاء فواتير مبيعات · الخزينة وسندات القبض والصرف', 'نشط', 'تعديلالعمل باسمهدعوته كعضو'],
      ['علي', 'بدون دخول', '-', 'بدون صلاحيات', 'موقوف', 'تعديلالعمل باسمه'],
    ]);
    await page.evaluate(() => { MEMBERS_CACHE.list = [{ uid: 'm1', email: 'mona@example.COM', role: 'sales' }]; render(); });
    const after = await rows(page);
    assert.deepEqual([after[1][1], after[1][5]], ['له دخول', 'تعديلالعمل باسمه']);
    await page.evaluate(() => { MEMBERS_CACHE.list = []; render(); });
  });

  test('inviting a profile: refused without an e-mail or for a non-owner; sent and the list reloaded; a failure shown', async () => {
    const { page } = app;
    const got = await page.evaluate(async () => {
      const seen = [];
      const last = () => $$('#toasts .toast').pop().textContent;
      await inviteProfileAsMember('u_ali'); seen.push(last());
      S.member = { role: 'sales' };
      await inviteProfileAsMember('u_mona'); seen.push(last());
      S.member = null;
      const calls = [];
      window.inviteMember = async (email, role) => { calls.push([email, role]); };
      window.loadMembers = async () => { calls.push('reload'); };
      await inviteProfileAsMember('u_mona'); seen.push(last());
      window.inviteMember = async () => { throw new Error('لا يمكن دعوة نفسك'); };
      await inviteProfileAsMember('u_mona'); seen.push(last());
      return { seen, calls };
    });
    assert.deepEqual(got.seen, ['أضف بريده في ملف المستخدم أولاً', 'دعوة الأعضاء من صلاحية مالك الشركة',
      'أُرسلت دعوة لعضو جديد على Mona@Example.com. ينشئ حسابه بنفس البريد فينضم للشركة', 'لا يمكن دعوة نفسك']);
    assert.deepEqual(got.calls, [['Mona@Example.com', 'sales'], 'reload']);
  });

  test('screenshots of the users screen; the phone cards carry the role tag and the buttons', async () => {
    const { page } = app;
    await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); render(); });
    await page.screenshot({ path: shotPath('users-wide'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await page.evaluate(() => render());
      const cards = await page.$$eval('#view .mcard', (c) => c.map((x) => [x.querySelector('.mc-top').textContent, x.querySelectorAll('button').length]));
      assert.deepEqual(cards, [['المدير الرئيسي بدون دخولمدير النظام', 2], ['منى <b> بدون دخولمستخدم', 3], ['علي بدون دخولمستخدم', 2]]);
      await page.screenshot({ path: shotPath('users-phone'), fullPage: true });
    } finally { await page.setViewportSize({ width: 1400, height: 880 }); }
  });
});

describe('audit screen', () => {
  test('the newest 300 rows with their labels; the export holds the same 300', async () => {
    const { page } = app;
    await page.evaluate(() => go('audit'));
    const shown = await rows(page);
    assert.equal(shown.length, 300);
    assert.deepEqual(shown.slice(0, 4).map((r) => r.slice(1)), [
      ['المدير الرئيسي', '- الفواتير', 'S-1999'], ['owner@example.com', 'تصحيح نوع السند الفواتير', 'S-1998'],
      ['المدير الرئيسي', 'اعتماد الفواتير', 'S-1997'], ['owner@example.com', 'إضافة الفواتير', 'S-1996'],
    ]);
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('text=تصدير Excel')]);
    assert.equal(dl.suggestedFilename(), 'سجل العمليات.xlsx');
    const sheet = fflate.strFromU8(fflate.unzipSync(new Uint8Array(fs.readFileSync(await dl.path())))['xl/worksheets/sheet1.xml']);
    assert.equal((sheet.match(/<row /g) || []).length, 2 + 300 + 1);
    assert.match(sheet, /<c r="A2" s="1" t="inlineStr"><is><t xml:space="preserve">التاريخ<\/t>/);
    assert.match(sheet, /<c r="C5" t="inlineStr"><is><t xml:space="preserve">اعتماد الفواتير<\/t><\/is><\/c><c r="D5" t="inlineStr"><is><t xml:space="preserve">S-1997</);
    assert.doesNotMatch(sheet, /S-1699</);
    await page.evaluate(() => $$('#toasts .toast').forEach((t) => t.remove()));
    await page.screenshot({ path: shotPath('audit-wide') });
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await page.evaluate(() => render());
      await page.screenshot({ path: shotPath('audit-phone') });
    } finally { await page.setViewportSize({ width: 1400, height: 880 }); }
  });
});
