// The settings screen: the owner's business card and its save, the member's read-only card,
// documents of unknown kind and their mapping, the sign-in entry, and the screenshots.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB, shotPath } = require('./shell-support.js');
const { becomeMember } = require('./screens-shop.js');

const at = new Date().toISOString();
const rec = (o) => ({ rev: 1, createdAt: at, updatedAt: at, ...o });
const DB = setupDoneDB({
  vouchers: [
    rec({ id: 'v_odd', kind: 'gift', number: 'GF-0001', date: '2026-01-03', amount: 120, method: 'cash', status: 'approved' }),
    rec({ id: 'v_ok', kind: 'expense', number: 'EX-0001', date: '2026-01-03', amount: 20, method: 'cash', status: 'approved', category: 'إيجار' }),
  ],
  stockmoves: [rec({ id: 'm_odd', kind: 'gift_out', productId: 'p_x', warehouseId: 'w_1', qty: 5, unitCost: 3, date: '2026-01-03', note: 'هدية <b>' })],
});

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

describe('settings screen', () => {
  test('the owner saves the business card: numbers read with num, figures follow, an audit row', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': DB }, hash: '#/settings' });
    try {
      const { page } = app;
      for (const [name, size] of [['settings-wide', { width: 1400, height: 880 }], ['settings-phone', { width: 390, height: 844 }]]) {
        await page.setViewportSize(size);
        await page.evaluate(() => render());
        await page.screenshot({ path: shotPath(name), fullPage: true });
      }
      await page.setViewportSize({ width: 1400, height: 880 });
      await page.evaluate(() => render());
      assert.equal(await page.evaluate(() => cashBalance()), -20);
      const rev = await page.evaluate(() => S.db.settings.rev);
      await page.fill('#s-company', 'متجر النور');
      await page.fill('#s-phone', '0100 200');
      await page.fill('#s-cash', '500');
      await page.evaluate(() => { document.getElementById('s-card').type = 'text'; });
      await page.fill('#s-card', 'abc');
      await page.check('#s-neg');
      await page.click('text=حفظ الإعدادات');
      const got = await page.evaluate(() => ({ st: [S.db.settings.company, S.db.settings.phone, S.db.settings.openingCash, S.db.settings.openingCard,
        S.db.settings.negativeStockAllowed, S.db.settings.dirty], rev: S.db.settings.rev, cash: cashBalance(), treasury: kpis('', '').treasury,
        audit: S.db.audit.filter((a) => a.coll === 'settings').map((a) => [a.action, a.refId, a.label]),
        toast: $$('#toasts .toast.ok').map((t) => t.textContent) }));
      assert.deepEqual(got.st, ['متجر النور', '0100 200', 500, 0, true, true]);
      assert.equal(got.rev, rev + 1);
      assert.equal(got.cash, 480);
      assert.equal(got.treasury, 480);
      assert.deepEqual(got.audit, [['update', 'main', 'إعدادات النشاط']]);
      assert.deepEqual(got.toast, ['تم حفظ الإعدادات']);
    } finally { await app.close(); }
  });

  test('unknown documents are listed; a voucher mapped to a kind starts counting at once', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': DB }, hash: '#/settings' });
    try {
      const { page } = app;
      const box = await page.evaluate(() => {
        const b = $$('#view .box.warn').find((x) => x.textContent.startsWith('يوجد'));
        return { text: b.textContent, rows: $$('.unk-row', b).map((r) => [r.querySelector('.mono').textContent, $$('button', r).map((x) => x.textContent)]) };
      });
      assert.match(box.text, /^يوجد 2 مستند في البيانات بنوع لا يعرفه هذا الإصدار/);
      assert.deepEqual(box.rows, [['GF-0001', ['سند قبض', 'سند صرف', 'مصروف', 'إيراد آخر']], ['هدية <b>', []]]);
      assert.match(box.text, /النوع كما هو في البيانات: gift_out · 5هذا النوع لا يؤثر/, 'a move shows its quantity, not money');
      assert.equal(await page.evaluate(() => cashBalance()), -20);
      await page.click('.unk-row >> text=سند قبض');
      assert.equal(await page.textContent('.modal.confirm h3'), 'احتساب المستند GF-0001 كـسند قبض');
      await page.click('text=تأكيد الاحتساب');
      const after = await page.evaluate(() => ({ cash: cashBalance(), income: kpis('', '').treasury, rows: $$('.unk-row').length,
        toast: $$('#toasts .toast.ok').pop().textContent }));
      assert.deepEqual(after, { cash: 100, income: 100, rows: 1, toast: 'تم احتساب GF-0001 كـسند قبض' });
    } finally { await app.close(); }
  });

  test('a member sees the card read-only, no restore button, and can still take a backup', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': DB }, hash: '#/settings' });
    try {
      const { page } = app;
      await becomeMember(page, { email: 'viewer@example.com', role: 'viewer', name: 'سعيد' });
      const view = await page.evaluate(() => ({ form: !!$('#s-company'), restore: !!$('#restore-file'), text: $('#view').textContent,
        backup: $$('#view button').some((b) => b.textContent === 'تصدير نسخة JSON'), title: $('.tb-title').textContent }));
      assert.equal(view.form, false);
      assert.equal(view.restore, false);
      assert.equal(view.backup, true);
      assert.equal(view.title, 'المزامنة والحساب');
      assert.match(view.text, /أنت عضو في هذه الشركة بدور مشاهدة فقط\. بيانات النشاط والإعدادات يعدّلها مالك الشركة\./);
      assert.match(view.text, /حسابك، حالة المزامنة، ونسخة احتياطية من بياناتك/);
      assert.match(view.text, /الحسابviewer@example\.com/);
      const refused = await page.evaluate(() => { saveSettings(); return $$('#toasts .toast.bad').pop().textContent; });
      assert.equal(refused, 'إعدادات النشاط يعدّلها مالك الشركة');
      const denied = await page.evaluate(async () => {
        await restoreJSON({ files: [new File(['{}'], 'a.json')], value: 'a.json' });
        return $$('#toasts .toast.bad').pop().textContent;
      });
      assert.equal(denied, 'استعادة النسخة من صلاحية مالك الشركة');
    } finally { await app.close(); }
  });

  test('signed out: the sign-in entry asks for both fields', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': DB }, hash: '#/settings' });
    try {
      const { page } = app;
      assert.match(await page.textContent('#view'), /غير مسجل/);
      await page.fill('#s-email', 'a@example.com');
      await page.click('text=تسجيل الدخول والمزامنة');
      assert.equal(await page.evaluate(() => $$('#toasts .toast.bad').pop().textContent), 'أدخل البريد وكلمة المرور');
      // Both given: a remembered sign-in with the address trimmed and the password as typed, then the account steps.
      await page.evaluate(() => {
        window.__calls = [];
        window.signIn = async (email, pass, remember) => { __calls.push(['signIn', email, pass, remember]); };
        window.afterAuth = async () => { __calls.push(['afterAuth']); };
      });
      await page.fill('#s-email', '  a@example.com ');
      await page.fill('#s-pass', ' سر 1 ');
      await page.click('text=تسجيل الدخول والمزامنة');
      await page.waitForFunction(() => __calls.length === 2);
      assert.deepEqual(await page.evaluate(() => __calls), [['signIn', 'a@example.com', ' سر 1 ', true], ['afterAuth']]);
      await page.evaluate(() => { window.signIn = async () => { throw new Error('كلمة المرور غير صحيحة'); }; });
      await page.click('text=تسجيل الدخول والمزامنة');
      await page.waitForFunction(() => $$('#toasts .toast.bad').pop().textContent === 'كلمة المرور غير صحيحة');
      const counts = await page.evaluate(() => $$('.kv').filter((k) => k.closest('.card').textContent.includes('حالة البيانات')).map((k) => k.textContent));
      assert.deepEqual(counts, ['العملاء0', 'الموردون0', 'الأصناف0', 'الفواتير0', 'السندات2', 'حركات المخزون1']);
    } finally { await app.close(); }
  });

  test('signed in: the account lines, the queued count and the conflicts with their two choices', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': DB }, hash: '#/settings' });
    try {
      const { page } = app;
      await page.evaluate(() => {
        S.session = { uid: 'u1', email: 'owner@example.com' };
        S.company = { id: 'co_1', name: 'شركة <النور>' };
        S.member = { role: 'owner', email: 'owner@example.com' };
        S.accountState = 'ready';
        S.dirty = new Set(['vouchers/v_odd', 'vouchers/v_ok', 'stockmoves/m_odd']);
        S.conflicts = [{ coll: 'customers', id: 'c_9', local: { updatedAt: '2026-01-02T10:00:00Z' }, remote: { updatedAt: '2026-01-03T11:00:00Z' } }];
        window.resolveConflict = (i, keep) => { window.__resolved = [i, keep]; };
        render();
      });
      const card = await page.evaluate(() => {
        const c = $$('#view .card').find((x) => x.textContent.includes('المزامنة السحابية'));
        return { chip: c.querySelector('.chip').textContent, lines: $$('.kv', c).map((k) => k.textContent), box: c.querySelector('.box.warn').textContent,
          company: $$('#view .card-h .chip')[0].textContent };
      });
      assert.equal(card.chip, 'يوجد تعارض');
      assert.equal(card.company, 'شركة <النور>');
      assert.deepEqual(card.lines.slice(0, 3), ['الحسابowner@example.com', 'الشركةشركة <النور>', 'دوركمالك الشركة']);
      assert.deepEqual(card.lines.slice(3), ['آخر مزامنة ناجحةلم تتم بعد', 'تغييرات لم تُرفع3']);
      assert.match(card.box, /^تعارض: نفس السجل اتعدّل على جهازين\. اختر النسخة الصحيحة لكل سجل\.customers · c_9/);
      await page.click('text=استخدم السحابة');
      assert.deepEqual(await page.evaluate(() => window.__resolved), [0, false]);
      await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); });
      await page.screenshot({ path: shotPath('settings-signed-in'), fullPage: true });
    } finally { await app.close(); }
  });
});
