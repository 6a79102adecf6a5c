'use strict';
// The local store under the faults a shop's computer meets: the store's files taken away while
// the page runs, a journal that comes back after it was laid over the store, two windows of one
// profile, stored data with missing or repeated ids, and writes that fail.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { tempProfile } = require('../lib/browser');
const { storeSuite } = require('./store-support');

const FULL_TOAST = 'تعذر حفظ البيانات محلياً. المساحة على الجهاز ممتلئة.';

const suite = storeSuite();
const { open } = suite;
const reopen = async (app, opts = {}) => { await app.close(); return open({ userDataDir: app.userDataDir, ...opts }); };
const toasts = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.toast')).map((t) => t.textContent));
// Every write settled and nothing left to write.
const settled = (page) => page.waitForFunction(() => !STORE.lost && !hasUnsaved() && STORE.inflight.size === 0, null, { timeout: 20000 });

describe('the store taken away while the page runs', () => {
  test('the page goes on from memory, says it cannot save, then writes everything again', async () => {
    let app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => {
      for (let i = 0; i < 600; i++) S.db.customers.push(stamp({ id: 'c_' + i, code: 'C-' + i, name: 'عميل ' + i }, true));
      noteAllChanged();
      await flushLocal();
      // What the browser does when it gives up the origin's files: the connection goes, the
      // database with it.
      await new Promise((resolve) => { const r = indexedDB.deleteDatabase('zelta'); r.onsuccess = resolve; r.onerror = resolve; });
    });
    const during = await app.page.evaluate(() => {
      const errors = [];
      try { insert('customers', { id: 'c_new', name: 'بعد الحذف' }); } catch (e) { errors.push(e.name + ': ' + e.message); }
      try { update('customers', 'c_3', { phone: '0100' }); } catch (e) { errors.push(e.name + ': ' + e.message); }
      return { errors, n: S.db.customers.length };
    });
    assert.deepEqual(during, { errors: [], n: 601 });
    assert.ok((await toasts(app.page)).includes(FULL_TOAST));
    await settled(app.page);
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ n: S.db.customers.length, phone: byId('customers', 'c_3').phone,
      last: byId('customers', 'c_new') && byId('customers', 'c_new').name, queued: S.dirty.has('customers/c_new') }));
    assert.deepEqual(got, { n: 601, phone: '0100', last: 'بعد الحذف', queued: true });
  });

  test('flushLocal() rejects while the store cannot be written, and settles once it was', async () => {
    const app = await open({ userDataDir: tempProfile() });
    const got = await app.page.evaluate(async () => {
      insert('customers', { id: 'c_1', name: 'أول' });
      await flushLocal();
      STORE.idb.close(); // a closed connection: the next transaction cannot start
      insert('customers', { id: 'c_2', name: 'ثان' });
      const first = await flushLocal().then(() => 'settled', (e) => 'rejected');
      return first;
    });
    assert.equal(got, 'rejected');
    await settled(app.page);
    assert.equal(await app.page.evaluate(() => flushLocal().then(() => 'settled', () => 'rejected')), 'settled');
  });

  test('a journal is laid over a store that came back empty', async () => {
    let app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => {
      insert('customers', { id: 'c_kept', name: 'محفوظ' });
      await flushLocal();
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
      insert('customers', { id: 'c_journal', name: 'في السجل' });
      await flushLocal().catch(() => {});
      writeJournal();
      STORE.idb.close();
      await new Promise((resolve) => { const r = indexedDB.deleteDatabase('zelta'); r.onsuccess = resolve; r.onerror = resolve; r.onblocked = resolve; });
    });
    app = await reopen(app);
    assert.deepEqual(await app.page.evaluate(() => S.db.customers.map((c) => c.id)), ['c_journal']);
  });
});

// A profile on a small file system of its own, filled up by a file beside it; null where this
// user may not mount one.
function smallDisk() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-small-disk-'));
  try { execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=40m', 'tmpfs', dir], { stdio: 'ignore' }); } catch (e) {
    fs.rmSync(dir, { recursive: true, force: true });
    return null;
  }
  const ballast = path.join(dir, 'ballast');
  return {
    profile: fs.mkdtempSync(path.join(dir, 'profile-')),
    fill: (mb) => execFileSync('dd', ['if=/dev/zero', 'of=' + ballast, 'bs=1M', 'count=' + mb], { stdio: 'ignore' }),
    free: () => fs.rmSync(ballast, { force: true }),
    remove: () => { try { execFileSync('umount', ['-l', dir], { stdio: 'ignore' }); } catch (e) { /* gone */ } fs.rmSync(dir, { recursive: true, force: true }); },
  };
}

describe('a full disk', () => {
  const disk = process.getuid && process.getuid() === 0 ? smallDisk() : null;
  after(() => { if (disk) disk.remove(); });
  test('the browser gives up the store\'s files: the shop is kept in memory, written again and there after a restart',
    { skip: disk ? false : 'mounting a small file system needs root' }, async (t) => {
      let app = await open({ userDataDir: disk.profile });
      await app.page.evaluate(async () => { for (let i = 0; i < 5; i++) insert('customers', { name: 'عميل ' + i }); await flushLocal(); });
      disk.fill(28);
      // Records that do not compress, until a write fails for lack of room and the browser
      // closes the store.
      const filled = await app.page.evaluate(async () => {
        const big = () => Array.from(crypto.getRandomValues(new Uint8Array(50000)), (b) => b.toString(16).padStart(2, '0')).join('');
        for (let k = 0; k < 40 && !STORE.lost; k++) {
          for (let i = 0; i < 3; i++) insert('customers', { name: 'كبير ' + k + '-' + i, notes: big() });
          await flushLocal().catch(() => {});
        }
        const errors = [];
        try { insert('customers', { id: 'c_after', name: 'بعد الامتلاء' }); update('customers', 'c_after', { phone: '0100' }); } catch (e) { errors.push(String(e)); }
        return { lost: STORE.lost, errors, n: S.db.customers.length };
      });
      // Most often the browser closes the store at the first write it cannot make; now and then
      // it only refuses the writes. Either way nothing may be lost.
      if (!filled.lost) t.diagnostic('the browser refused the writes without closing the store');
      assert.deepEqual(filled.errors, []);
      assert.ok((await toasts(app.page)).includes(FULL_TOAST));
      // The store is opened again while the disk is still full where the browser lets it; the
      // log it then goes on writing to must not cost the store at the next start.
      await app.page.waitForFunction(() => !STORE.lost, null, { timeout: 5000 }).catch(() => {});
      disk.free();
      await app.page.evaluate(() => insert('customers', { id: 'c_freed', name: 'بعد إخلاء المساحة' }));
      await settled(app.page);
      app = await reopen(app);
      const got = await app.page.evaluate(() => ({ n: S.db.customers.length, phone: byId('customers', 'c_after').phone,
        freed: !!byId('customers', 'c_freed') }));
      assert.deepEqual(got, { n: filled.n + 1, phone: '0100', freed: true });
    });
});

describe('a journal that comes back', () => {
  test('an already replayed journal is dropped: no counter goes back, no later edit is undone', async () => {
    let app = await open({ userDataDir: tempProfile() });
    // Changes that reach only the journal: every IndexedDB write fails until the page is left.
    const journal = await app.page.evaluate(async () => {
      insert('categories', { id: 'cat_1', name: 'إيجار' });
      await flushLocal();
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
      for (let i = 0; i < 2; i++) nextCode('transfer', 'TR-');
      update('categories', 'cat_1', { name: 'إيجار المحل' });
      await flushLocal().catch(() => {});
      writeJournal();
      return localStorage.getItem('zelta.journal.v1');
    });
    assert.ok(journal);
    app = await reopen(app);
    await app.page.evaluate(async () => {
      for (let i = 0; i < 3; i++) nextCode('transfer', 'TR-');
      update('categories', 'cat_1', { name: 'إيجار ومرافق' });
      insert('categories', { id: 'cat_2', name: 'نقل' });
      await flushLocal();
    });
    // Local storage removes lazily: after a kill the replayed journal is there again.
    await app.page.evaluate((j) => localStorage.setItem('zelta.journal.v1', j), journal);
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ counter: S.db.settings.counters.transfer, next: nextCode('transfer', 'TR-'),
      cats: S.db.categories.map((c) => c.name), journal: localStorage.getItem('zelta.journal.v1') }));
    assert.deepEqual(got, { counter: 5, next: 'TR-0006', cats: ['إيجار ومرافق', 'نقل'], journal: null });
  });

  test('within its generation a journal never replaces newer records or settings, and counters only rise', async () => {
    let app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => {
      insert('customers', { id: 'c_1', name: 'الاسم الجديد' });
      update('customers', 'c_1', { phone: '0111' });
      S.db.settings.company = 'بقالة النور';
      for (let i = 0; i < 4; i++) nextCode('customer', 'C-');
      await flushLocal();
      const old = { id: 'c_1', name: 'الاسم القديم', rev: 1, updatedAt: '2020-01-01T00:00:00.000Z' };
      localStorage.setItem('zelta.journal.v1', JSON.stringify({ gen: STORE.gen,
        settings: { company: 'قديم', counters: { customer: 2, transfer: 7 } }, // a partial settings object
        recs: { customers: [old, { id: 'c_2', name: 'جديد من السجل', rev: 1 }] } }));
    });
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ company: S.db.settings.company, setup: S.db.settings.setupDone,
      counters: [S.db.settings.counters.customer, S.db.settings.counters.transfer],
      names: S.db.customers.map((c) => c.name), phone: byId('customers', 'c_1').phone }));
    assert.deepEqual(got, { company: 'بقالة النور', setup: false, counters: [4, 7],
      names: ['الاسم الجديد', 'جديد من السجل'], phone: '0111' });
  });

  test('an unreadable journal is kept aside', async () => {
    let app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => {
      insert('customers', { id: 'c_1', name: 'محفوظ' });
      await flushLocal();
      localStorage.setItem('zelta.journal.v1', '{"gen":0,"recs":{"customers":[{"id":"c_9","na');
    });
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ aside: localStorage.getItem('zelta.journal.v1.unreadable'),
      journal: localStorage.getItem('zelta.journal.v1'), ids: S.db.customers.map((c) => c.id) }));
    assert.deepEqual(got, { aside: '{"gen":0,"recs":{"customers":[{"id":"c_9","na', journal: null, ids: ['c_1'] });
  });
});

describe('two windows of one profile', () => {
  test('the second window writes nothing, and takes over once the first is closed', async () => {
    const app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => { insert('customers', { id: 'c_first', name: 'من الأولى' }); await flushLocal(); });
    const second = await app.context.newPage();
    await second.goto(suite.server.url);
    await second.waitForSelector('#take-over', { timeout: 10000 });
    const notice = await second.evaluate(() => ({ text: document.querySelector('.other-window h2').textContent,
      ready: S.storeReady, db: S.db === null }));
    assert.deepEqual(notice, { text: 'البرنامج مفتوح في نافذة أخرى', ready: false, db: true });
    // Taking over while the first window is open is refused.
    await second.click('#take-over');
    await second.waitForFunction(() => Array.from(document.querySelectorAll('.toast')).some((t) => /ما زال مفتوحاً/.test(t.textContent)));
    await app.page.evaluate(async () => { insert('customers', { id: 'c_later', name: 'بعد فتح الثانية' }); await flushLocal(); });
    // Pressed while the first window is still going away (it lets go a moment later): the
    // lock is waited for a moment rather than refused.
    await second.click('#take-over');
    await new Promise((r) => setTimeout(r, 800));
    await app.page.close();
    await second.waitForFunction(() => S.storeReady === true, null, { timeout: 10000 });
    assert.deepEqual(await second.evaluate(() => S.db.customers.map((c) => c.id)), ['c_first', 'c_later']);
  });

  test('a reload of the only window is not taken for a second window', async () => {
    const app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => { insert('customers', { id: 'c_1', name: 'أول' }); await flushLocal(); });
    for (let i = 0; i < 3; i++) {
      await app.page.reload();
      await app.page.waitForFunction(() => S.storeReady === true, null, { timeout: 10000 });
    }
    assert.equal(await app.page.evaluate(() => document.querySelector('#take-over')), null);
  });
});

describe('stored data with missing or repeated ids', () => {
  test('later copies of a repeated id and records without one get ids of their own, noted in the audit trail', async () => {
    const legacy = { version: 1, settings: { company: 'قديم' },
      customers: [{ id: 'c_1', name: 'الأول', rev: 1 }, { id: 'c_1', name: 'نسخة ثانية', rev: 1 }, { name: 'بلا رقم' }],
      stockmoves: [{ productId: 'p_1', warehouseId: 'w_1', qty: 2, unitCost: 1, kind: 'opening' }],
      audit: [{ ts: '2024-01-01T00:00:00.000Z', action: 'create' }, { id: 'a_x', ts: '2024-01-02T00:00:00.000Z', action: 'create' },
        { id: 'a_x', ts: '2024-01-03T00:00:00.000Z', action: 'update' }] };
    let app = await open({ userDataDir: tempProfile(), localStorage: { 'zelta.db.v1': JSON.stringify(legacy) } });
    const first = await app.page.evaluate(() => ({ ids: S.db.customers.map((c) => c.id), names: S.db.customers.map((c) => c.name),
      moveId: typeof S.db.stockmoves[0].id, auditIds: new Set(S.db.audit.map((a) => a.id)).size,
      repairs: S.db.audit.filter((a) => a.action === 'repair_ids').map((a) => [a.coll, a.detail.count]) }));
    assert.equal(first.ids[0], 'c_1');
    assert.equal(new Set(first.ids).size, 3);
    assert.ok(first.ids.every((id) => /^c_/.test(id)), first.ids.join());
    assert.equal(first.moveId, 'string');
    assert.deepEqual(first.repairs.sort(), [['audit', 2], ['customers', 2], ['stockmoves', 1]]);
    // an edit of the first copy is kept
    await app.page.evaluate(async () => { update('customers', 'c_1', { phone: '0123' }); await flushLocal(); });
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ phone: byId('customers', 'c_1').phone, names: S.db.customers.map((c) => c.name),
      audit: S.db.audit.slice(0, 3).map((a) => a.action), repairsAgain: S.db.audit.filter((a) => a.action === 'repair_ids').length }));
    assert.deepEqual(got, { phone: '0123', names: ['الأول', 'نسخة ثانية', 'بلا رقم'], audit: ['create', 'create', 'update'], repairsAgain: 3 });
  });

  // Two copies of one id held in memory in different chunks (a dataset put in place before its
  // ids were repaired): a change goes to the copy that lookups by id find, the first, and the
  // store must write it where that copy is kept, by a write and by the journal alike.
  for (const [how, leave] of [
    ['written before the reload', async (page) => { await page.evaluate(() => flushLocal()); }],
    ['left in the journal by the reload', async () => {}],
  ]) {
    test('a repeated id in memory: the change of its first copy is ' + how, async () => {
      let app = await open({ userDataDir: tempProfile() });
      await app.page.evaluate(async () => {
        const at = nowISO();
        const c = (id, name) => ({ id, name, phone: '', rev: 1, createdAt: at, updatedAt: at });
        S.db.customers.push(c('c_dup', 'الأولى'));
        for (let i = 0; i < 600; i++) S.db.customers.push(c('c_' + i, 'عميل ' + i));
        S.db.customers.push(c('c_dup', 'الثانية'));
        noteAllChanged();
        await flushLocal();
        update('customers', 'c_dup', { phone: '0123' });
      });
      await leave(app.page);
      await app.page.reload();
      await app.page.waitForFunction(() => S.storeReady === true);
      app = await reopen(app);
      const got = await app.page.evaluate(() => {
        const list = S.db.customers;
        const [a, b] = [list[0], list[list.length - 1]];
        return { count: list.length, first: [a.id, a.name, a.phone], second: [b.id === 'c_dup', b.name, b.phone] };
      });
      assert.deepEqual(got, { count: 602, first: ['c_dup', 'الأولى', '0123'], second: [false, 'الثانية', ''] });
    });
  }

  test('the legacy dataset left behind by a start killed after its import is removed at the next start', async () => {
    const legacy = JSON.stringify({ version: 1, settings: { company: 'قديم' }, customers: [{ id: 'c_1', name: 'سعيد', rev: 1 }] });
    let app = await open({ userDataDir: tempProfile(), localStorage: { 'zelta.db.v1': legacy } });
    await app.page.evaluate(async () => { update('customers', 'c_1', { name: 'سعيد علي' }); await flushLocal(); });
    await app.page.evaluate((t) => localStorage.setItem('zelta.db.v1', t), legacy);
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ old: localStorage.getItem('zelta.db.v1'), names: S.db.customers.map((c) => c.name) }));
    assert.deepEqual(got, { old: null, names: ['سعيد علي'] });
  });
});

describe('a change and its audit row', () => {
  test('go into one transaction', async () => {
    const app = await open({ userDataDir: tempProfile() });
    const txs = await app.page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 400)); // past the throttle: the save starts at once
      const log = [];
      const origTx = IDBDatabase.prototype.transaction;
      const origPut = IDBObjectStore.prototype.put;
      IDBDatabase.prototype.transaction = function (...a) { const tx = origTx.apply(this, a); log.push({ tx, keys: [] }); return tx; };
      IDBObjectStore.prototype.put = function (v, k) {
        const e = log.find((x) => x.tx === this.transaction);
        if (e) e.keys.push(String(k));
        return origPut.call(this, v, k);
      };
      insert('customers', { id: 'c_1', name: 'أول' });
      await flushLocal();
      IDBDatabase.prototype.transaction = origTx; IDBObjectStore.prototype.put = origPut;
      return log.map((x) => x.keys.filter((k) => k.startsWith('customers#') || k.startsWith('audit@')));
    });
    assert.equal(txs.filter((keys) => keys.length).length, 1, JSON.stringify(txs));
    assert.deepEqual(txs.find((keys) => keys.length).map((k) => k.replace(/\d+$/, '')), ['customers#', 'audit@']);
  });

  test('after failed writes the journal brings the audit rows back in their place', async () => {
    let app = await open({ userDataDir: tempProfile() });
    await app.page.evaluate(async () => {
      for (let i = 0; i < 2000; i++) audit('update', 'settings', 'main', String(i));
      insert('customers', { id: 'c_0', name: 'قبل' });
      await flushLocal();
      // Every later write is refused when it would commit (the way a full disk refuses it).
      const origTx = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function (...a) {
        const tx = origTx.apply(this, a);
        if (a[1] === 'readwrite') queueMicrotask(() => { try { tx.abort(); } catch (e) { /* finished */ } });
        return tx;
      };
      for (let i = 1; i <= 30; i++) {
        insert('customers', { id: 'c_' + i, name: 'عميل ' + i });
        await flushLocal().catch(() => {});
      }
      writeJournal();
    });
    app = await reopen(app);
    const got = await app.page.evaluate(() => ({ n: S.db.customers.length, rows: S.db.audit.length,
      refs: S.db.audit.filter((a) => a.coll === 'customers').map((a) => a.refId) }));
    assert.equal(got.n, 31);
    assert.equal(got.rows, 2000);
    assert.deepEqual(got.refs, Array.from({ length: 31 }, (_, i) => 'c_' + i));
    // and they stay in that order once stored again
    app = await reopen(app);
    assert.deepEqual(await app.page.evaluate(() => S.db.audit.slice(-31).map((a) => a.refId)), got.refs);
  });
});

after(() => {
  for (const a of suite.opened) { try { fs.rmSync(a.userDataDir, { recursive: true, force: true }); } catch (e) { /* in use */ } }
});
