// The backup file and its restore: the file format, the safety copy, counters that never go
// back, the restore kept across a reload, files refused without a change, a failed write put
// back, and the merge by revision inside a company.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');
const { openApp } = require('../lib/browser.js');

const at = '2025-06-01T10:00:00.000Z';
const rec = (o) => ({ rev: 1, createdAt: at, updatedAt: at, ...o });
// The dataset inside the backup file: older numbering than the device's.
function fileDataset() {
  return {
    version: 1,
    settings: { company: 'نسخة المخزن القديم', setupDone: true, warehousesSeeded: true, rev: 5, counters: { receipt: 1, customer: 1 },
      migratedTo: 'co_old', createdAt: at, updatedAt: at },
    customers: [rec({ id: 'c_f1', code: 'C-0001', name: 'عميل من النسخة', phone: '01001234567', openingBalance: 40 })],
    warehouses: [rec({ id: 'w_1', code: 'W-0001', name: 'المخزن الرئيسي' })],
    vouchers: [rec({ id: 'v_f1', kind: 'receipt', number: 'RC-0001', date: '2025-06-01', amount: 25, partyId: 'c_f1', method: 'cash', status: 'approved' })],
  };
}
const backupText = (data, bom) => (bom ? '\uFEFF' : '') + JSON.stringify({ app: 'ZELTA', version: 1, exportedAt: at, data }, null, 1);

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

async function fresh() {
  const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() }, hash: '#/settings' });
  await app.page.evaluate(() => {
    S.db.customers.push({ id: 'c_dev', code: 'C-0001', name: 'عميل الجهاز', openingBalance: 0, rev: 1, createdAt: nowISO(), updatedAt: nowISO() });
    S.db.settings.migratedTo = 'co_device';
    for (let i = 0; i < 3; i++) createVoucher({ kind: 'receipt', partyId: 'c_dev', amount: 10 + i, method: 'cash' });
    render();
  });
  return app;
}

// Chooses `text` as the restore file; returns the toasts shown and whether the confirmation opened.
async function choose(page, text) {
  await page.setInputFiles('#restore-file', { name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(text, 'utf8') });
  await page.waitForFunction(() => $$('.modal.confirm').length > 0 || $$('#toasts .toast.bad').length > 0, null, { timeout: 5000 });
  return page.evaluate(() => ({ bad: $$('#toasts .toast.bad').map((t) => t.textContent), confirm: $$('.modal.confirm').length }));
}

describe('backup and restore', () => {
  test('the backup file holds the whole dataset behind the byte-order mark, and the card notes when', async () => {
    const app = await fresh();
    try {
      const { page } = app;
      assert.match(await page.textContent('#view'), /آخر نسخة: لم تُؤخذ بعد/);
      const [dl] = await Promise.all([page.waitForEvent('download'), page.click('text=تصدير نسخة JSON')]);
      assert.equal(dl.suggestedFilename(), 'zelta-backup-' + await page.evaluate(() => todayISO()) + '.json');
      const bytes = fs.readFileSync(await dl.path());
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      const text = bytes.subarray(3).toString('utf8');
      assert.match(text, /^\{\n "app": "ZELTA",\n "version": 1,\n "exportedAt": "/, 'one space of indentation');
      const file = JSON.parse(text);
      assert.equal(file.data.vouchers.length, 3);
      assert.deepEqual(Object.keys(file.data).sort(), ['settings', 'version', 'customers', 'suppliers', 'products', 'warehouses',
        'invoices', 'vouchers', 'stockmoves', 'returns', 'appusers', 'audit', 'categories'].sort());
      assert.doesNotMatch(await page.textContent('#view'), /لم تُؤخذ بعد/);
      assert.ok(await page.evaluate(() => JSON.parse(localStorage.getItem('zelta.lastBackup')).at.length > 10));
    } finally { await app.close(); }
  });

  test('restore: safety copy first, counters kept, device mark kept, all queued, and a reload keeps it', async () => {
    const app = await fresh();
    let reopened;
    try {
      const { page } = app;
      const seen = await choose(page, backupText(fileDataset(), true));
      assert.deepEqual(seen, { bad: [], confirm: 1 });
      const [safety] = await Promise.all([page.waitForEvent('download'), page.click('.modal.confirm .btn.d')]);
      assert.match(safety.suggestedFilename(), /^zelta-before-restore-\d{4}-\d\d-\d\d\.json$/);
      const saved = JSON.parse(fs.readFileSync(await safety.path(), 'utf8').replace(/^\uFEFF/, ''));
      assert.deepEqual(saved.data.customers.map((c) => c.name), ['عميل الجهاز'], 'the safety copy is the data before the restore');
      await page.waitForFunction(() => $$('#toasts .toast.ok').some((t) => t.textContent === 'تم الاستيراد'));
      const after = await page.evaluate(() => ({
        company: S.db.settings.company, customers: S.db.customers.map((c) => c.name), receiptCounter: S.db.settings.counters.receipt,
        migratedTo: S.db.settings.migratedTo, queued: ['customers/c_f1', 'vouchers/v_f1', 'warehouses/w_1'].every((k) => S.dirty.has(k)),
        restoreAudit: S.db.audit.some((a) => a.action === 'restore'), actor: S.actorId, cash: cashBalance(), pending: S.db.settings.dirty,
        next: createVoucher({ kind: 'receipt', partyId: 'c_f1', amount: 5, method: 'cash' }).number,
        chooser: document.getElementById('restore-file').value,
      }));
      assert.deepEqual(after, { company: 'نسخة المخزن القديم', customers: ['عميل من النسخة'], receiptCounter: 3, migratedTo: 'co_device',
        queued: true, restoreAudit: true, actor: 'u_admin', cash: 25, pending: true, next: 'RC-0004', chooser: '' });
      await page.evaluate(() => flushLocal());
      await app.close();
      reopened = await openApp(server, { userDataDir: app.userDataDir, init: () => sessionStorage.setItem('zelta.skipauth', '1') });
      const kept = await reopened.page.evaluate(() => ({ company: S.db.settings.company, vouchers: S.db.vouchers.map((v) => v.number),
        queued: S.dirty.has('customers/c_f1') }));
      assert.deepEqual(kept, { company: 'نسخة المخزن القديم', vouchers: ['RC-0001', 'RC-0004'], queued: true });
    } finally { await (reopened || app).close(); }
  });

  test('bad files change nothing and open no confirmation', async () => {
    const app = await fresh();
    try {
      const { page } = app;
      const cases = [
        ['not JSON', 'this is not json {', /^تعذر قراءة الملف: /],
        ['no settings', JSON.stringify({ app: 'ZELTA', data: { customers: [] } }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['settings null', JSON.stringify({ settings: null, customers: [] }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['settings a list', JSON.stringify({ settings: [] }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['invoices as an object', JSON.stringify({ settings: {}, invoices: { a: 1 } }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['a record without a text id', JSON.stringify({ settings: {}, customers: [{ id: 7, name: 'x' }] }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['a record that is not an object', JSON.stringify({ data: { settings: {}, vouchers: ['v1'] } }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['a list at the top', '[]', /^تعذر قراءة الملف: ملف غير صالح$/],
      ];
      const before = await page.evaluate(() => JSON.stringify(S.db));
      for (const [name, text, message] of cases) {
        await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); });
        const seen = await choose(page, text);
        assert.equal(seen.confirm, 0, name);
        assert.match(seen.bad[0] || '', message, name);
        assert.equal(await page.evaluate(() => document.getElementById('restore-file').value), '', name + ': the chooser is reset');
      }
      assert.equal(await page.evaluate(() => JSON.stringify(S.db)), before);
    } finally { await app.close(); }
  });

  test('a failed write puts the previous dataset back and says so', async () => {
    const app = await fresh();
    try {
      const { page } = app;
      await choose(page, backupText(fileDataset()));
      await page.evaluate(() => { window.saveNow = () => Promise.reject(new Error('QuotaExceededError')); });
      await page.click('.modal.confirm .btn.d');
      await page.waitForFunction(() => $$('#toasts .toast.bad').length > 0);
      const got = await page.evaluate(() => ({ customers: S.db.customers.map((c) => c.name), bad: $$('#toasts .toast.bad').map((t) => t.textContent),
        ok: $$('#toasts .toast.ok').map((t) => t.textContent), receipt: S.db.settings.counters.receipt, vouchers: S.db.vouchers.length }));
      assert.deepEqual(got.customers, ['عميل الجهاز']);
      assert.equal(got.vouchers, 3);
      assert.match(got.bad[0], /^تعذر حفظ النسخة المستوردة، وبقيت بيانات الجهاز كما كانت: QuotaExceededError$/);
      assert.ok(!got.ok.includes('تم الاستيراد'));
    } finally { await app.close(); }
  });

  test('inside a company only newer records are taken and queued; conflicts and the memo are cleared', async () => {
    const app = await fresh();
    try {
      const { page } = app;
      await page.evaluate(() => {
        S.session = { uid: 'u1', email: 'owner@example.com' };
        S.company = { id: 'co_test', name: 'شركة النور' };
        S.accountState = 'ready';
        window.schedulePush = () => { window.__pushes = (window.__pushes || 0) + 1; };
        S.db.customers.push({ id: 'c_f1', code: 'C-0002', name: 'أحدث على الجهاز', openingBalance: 0, rev: 4, createdAt: nowISO(), updatedAt: nowISO() });
        S.conflicts = [{ coll: 'customers', id: 'c_f1', local: {}, remote: {} }];
        S.dirty = new Set();
        customerBalance('c_f1');
        render();
      });
      const data = fileDataset();
      data.customers.push(rec({ id: 'c_f2', code: 'C-0003', name: 'جديد من الملف', openingBalance: 70, rev: 1 }));
      data.settings.rev = 1; // older than the device's settings
      await choose(page, backupText(data));
      await Promise.all([page.waitForEvent('download'), page.click('.modal.confirm .btn.d')]);
      await page.waitForFunction(() => $$('#toasts .toast.ok').some((t) => t.textContent === 'تم الاستيراد'));
      const got = await page.evaluate(() => ({
        names: S.db.customers.map((c) => c.name), company: S.db.settings.company,
        queued: Array.from(S.dirty).filter((k) => !k.startsWith('audit/')).sort(), conflicts: S.conflicts.length,
        balance: customerBalance('c_f2'), receipts: S.db.vouchers.length, pushes: window.__pushes > 0,
      }));
      assert.deepEqual(got, { names: ['عميل الجهاز', 'أحدث على الجهاز', 'جديد من الملف'], company: 'متجر الأمل',
        queued: ['customers/c_f2', 'vouchers/v_f1'], conflicts: 0, balance: 70, receipts: 4, pushes: true });
    } finally { await app.close(); }
  });
});

describe('a restore that never loses', () => {
  test('only this program\'s backup of a known version is read; a newer one is named; a huge file is refused unread', async () => {
    const app = await fresh();
    try {
      const { page } = app;
      const data = fileDataset();
      const cases = [
        ['another program\'s settings', JSON.stringify({ settings: { theme: 'dark' }, customers: [] }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['a dataset without the mark', JSON.stringify(data), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['another program\'s mark', JSON.stringify({ app: 'OTHER', version: 1, data }), /^تعذر قراءة الملف: ملف غير صالح$/],
        ['a newer version', JSON.stringify({ app: 'ZELTA', version: 2, records: { customers: [] }, data: { settings: {} } }),
          /^تعذر قراءة الملف: النسخة من إصدار أحدث من هذا البرنامج \(إصدار الملف 2، وهذا البرنامج يقرأ حتى الإصدار 1\)/],
      ];
      const before = await page.evaluate(() => JSON.stringify(S.db));
      for (const [name, text, message] of cases) {
        await page.evaluate(() => { $$('#toasts .toast').forEach((t) => t.remove()); });
        const seen = await choose(page, text);
        assert.equal(seen.confirm, 0, name);
        assert.match(seen.bad[0] || '', message, name);
      }
      // A file of 1.36 GB: refused by its size, its text never asked for.
      const huge = await page.evaluate(async () => {
        $$('#toasts .toast').forEach((t) => t.remove());
        let read = false;
        const input = { value: 'x', files: [{ name: 'big.json', size: 1.36 * 1024 ** 3, text: () => { read = true; return Promise.resolve('{}'); } }] };
        const took = await restoreJSON(input);
        return { took, read, bad: $$('#toasts .toast.bad').map((t) => t.textContent), reset: input.value };
      });
      assert.deepEqual(huge, { took: false, read: false, bad: ['الملف أكبر من أن يقرأه هذا الجهاز (1.36 جيجابايت، والحد 500 ميجابايت)'], reset: '' });
      assert.equal(await page.evaluate(() => JSON.stringify(S.db)), before);
      // A file lacking collections the device holds names them before anything is replaced.
      const seen = await choose(page, backupText({ settings: data.settings, warehouses: data.warehouses }));
      assert.equal(seen.confirm, 1);
      const ask = await page.textContent('.modal.confirm .box');
      assert.match(ask, /الملف لا يحوي العملاء، السندات، المستخدمون؛ ستُفرغ من هذا الجهاز\.$/);
      await page.click('.modal.confirm >> text=رجوع');
      // Inside a company the question says that the file is merged by revision.
      await page.evaluate(() => { S.session = { uid: 'u1', email: 'owner@example.com' }; S.company = { id: 'co_test', name: 'شركة النور' }; S.accountState = 'ready'; });
      await choose(page, backupText(data));
      assert.match(await page.textContent('.modal.confirm .box'), /^ستُدمج النسخة مع بيانات الشركة: يُؤخذ من الملف كل سجل غير موجود هنا أو أحدث/);
    } finally { await app.close(); }
  });

  test('a file that repeats an id: each copy gets an id of its own, and an edit of the first survives a reload', async () => {
    const app = await fresh();
    let reopened;
    try {
      const { page } = app;
      const data = fileDataset();
      data.customers.push(rec({ id: 'c_f1', code: 'C-0002', name: 'نسخة ثانية بنفس المعرف', openingBalance: 0 }));
      await choose(page, backupText(data));
      await page.click('.modal.confirm .btn.d');
      await page.waitForFunction(() => $$('#toasts .toast.ok').some((t) => t.textContent === 'تم الاستيراد'));
      const ids = await page.evaluate(() => S.db.customers.map((c) => [c.id, c.name]));
      assert.equal(ids.length, 2);
      assert.deepEqual(ids[0], ['c_f1', 'عميل من النسخة']);
      assert.notEqual(ids[1][0], 'c_f1');
      await page.evaluate(() => { saveMaster('customer', 'c_f1', { name: 'عميل معدل', phone: '0100', address: '', openingBalance: 40, notes: '' }); return flushLocal(); });
      await app.close();
      reopened = await openApp(server, { userDataDir: app.userDataDir, init: () => sessionStorage.setItem('zelta.skipauth', '1') });
      const kept = await reopened.page.evaluate(() => S.db.customers.map((c) => c.name));
      assert.deepEqual(kept, ['عميل معدل', 'نسخة ثانية بنفس المعرف']);
    } finally { await (reopened || app).close(); }
  });

  // The two copies far apart, in different parts of the store: an edit of either is written
  // where that copy is kept.
  for (const [which, at] of [['the first copy', 0], ['the second copy', 1]]) {
    test('a file that repeats an id far apart: an edit of ' + which + ' survives a reload', async () => {
      const app = await fresh();
      let reopened;
      try {
        const { page } = app;
        const data = fileDataset();
        for (let i = 0; i < 600; i++) data.customers.push(rec({ id: 'c_fill' + i, code: 'C-' + String(i + 10).padStart(4, '0'), name: 'عميل ' + i, openingBalance: 0 }));
        data.customers.push(rec({ id: 'c_f1', code: 'C-0002', name: 'نسخة ثانية بنفس المعرف', openingBalance: 0 }));
        await choose(page, backupText(data));
        await page.click('.modal.confirm .btn.d');
        await page.waitForFunction(() => $$('#toasts .toast.ok').some((t) => t.textContent === 'تم الاستيراد'));
        const copies = await page.evaluate(() => [S.db.customers[0].id, S.db.customers[S.db.customers.length - 1].id]);
        assert.equal(copies[0], 'c_f1');
        assert.notEqual(copies[1], 'c_f1');
        await page.evaluate(async (id) => {
          await flushLocal();
          saveMaster('customer', id, { ...byId('customers', id), name: 'نسخة معدلة' });
          await flushLocal();
        }, copies[at]);
        await app.close();
        reopened = await openApp(server, { userDataDir: app.userDataDir, init: () => sessionStorage.setItem('zelta.skipauth', '1') });
        const kept = await reopened.page.evaluate(() => {
          const list = S.db.customers;
          return { count: list.length, ids: [list[0].id, list[list.length - 1].id], names: [list[0].name, list[list.length - 1].name] };
        });
        const names = ['عميل من النسخة', 'نسخة ثانية بنفس المعرف'];
        names[at] = 'نسخة معدلة';
        assert.deepEqual(kept, { count: 602, ids: copies, names });
      } finally { await (reopened || app).close(); }
    });
  }
});
