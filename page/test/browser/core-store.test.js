'use strict';
// The local store in Chromium: IndexedDB written per changed chunk, read back after a restart,
// the legacy local-storage dataset imported, failed writes reported and retried, and nothing
// lost once flushLocal() has settled.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const { tempProfile } = require('../lib/browser');
const { storeSuite } = require('./store-support');

const { open } = storeSuite();

// Fills the dataset with many documents through the page's own memory, then stores them.
async function fill(page, moves, invoices) {
  await page.evaluate(async ([m, n]) => {
    const at = nowISO();
    for (let i = 0; i < m; i++) S.db.stockmoves.push({ id: 'm_' + i, type: 'sale', productId: 'p_' + (i % 3000), warehouseId: 'w_1', qty: -1 - (i % 5), unitCost: r4(10 + i % 97 / 7), refId: 'inv_' + (i % n), date: '2024-01-01', rev: 1, createdAt: at, updatedAt: at });
    for (let i = 0; i < n; i++) S.db.invoices.push({ id: 'inv_' + i, number: 'S-2024-' + String(i + 1).padStart(5, '0'), type: 'sale', status: 'approved', partyId: 'c_' + (i % 1500), total: r2(i * 1.37), lines: [{ productId: 'p_1', qty: 1, price: 5 }], rev: 1, createdAt: at, updatedAt: at });
    noteAllChanged();
    await flushLocal();
  }, [moves, invoices]);
}

function killBrowser(userDataDir) {
  try { execFileSync('pkill', ['-9', '-f', userDataDir]); } catch (e) { /* already gone */ }
}

describe('IndexedDB store', () => {
  test('200,000 stock moves and 60,000 invoices survive closing and restarting the browser', async () => {
    const userDataDir = tempProfile();
    let app = await open({ userDataDir });
    await fill(app.page, 200000, 60000);
    const before = await app.page.evaluate(() => ({ m: S.db.stockmoves.length, i: S.db.invoices.length,
      last: JSON.stringify(S.db.stockmoves[199999]), inv: JSON.stringify(S.db.invoices[31234]) }));
    await app.close();
    app = await open({ userDataDir });
    const afterRestart = await app.page.evaluate(() => ({ m: S.db.stockmoves.length, i: S.db.invoices.length,
      last: JSON.stringify(S.db.stockmoves[199999]), inv: JSON.stringify(S.db.invoices[31234]),
      ids: new Set(S.db.stockmoves.map((x) => x.id)).size }));
    assert.deepEqual({ ...afterRestart, ids: undefined }, { ...before, ids: undefined });
    assert.equal(afterRestart.ids, 200000);
    assert.equal(before.m, 200000);
    await app.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  });

  test('a save after one change writes only the changed chunks, and the change reads back', async () => {
    const userDataDir = tempProfile();
    let app = await open({ userDataDir });
    await fill(app.page, 5000, 1000);
    const puts = await app.page.evaluate(async () => {
      const keys = [];
      const orig = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (v, k) { keys.push(String(k)); return orig.call(this, v, k); };
      update('invoices', 'inv_10', { note: 'تعديل' });
      await flushLocal();
      IDBObjectStore.prototype.put = orig;
      return keys;
    });
    // the settings, the top-level fields, the queue, the one chunk of invoices and the new
    // audit row: nothing else (the change may be written in one or two transactions)
    assert.ok(puts.includes('invoices#0000000'), puts.join());
    assert.ok(puts.includes('settings') && puts.includes('dirty'));
    const allowed = (k) => ['settings', 'top', 'dirty', 'invoices#0000000'].includes(k) || /^audit@\d+$/.test(k);
    assert.deepEqual(puts.filter((k) => !allowed(k)), []);
    assert.equal(new Set(puts.filter((k) => k.startsWith('audit@'))).size, 1, puts.join());
    await app.close();
    app = await open({ userDataDir });
    assert.equal(await app.page.evaluate(() => byId('invoices', 'inv_10').note), 'تعديل');
    assert.equal(await app.page.evaluate(() => S.dirty.has('invoices/inv_10')), true);
    await app.close();
  });

  test('a page killed right after flushLocal() settled loses nothing', async () => {
    const userDataDir = tempProfile();
    let app = await open({ userDataDir });
    await app.page.evaluate(async () => {
      for (let i = 0; i < 50; i++) insert('customers', { id: 'c_k' + i, code: nextCode('customer', 'C-'), name: 'عميل ' + i });
      await flushLocal();
    });
    killBrowser(userDataDir);
    await app.close().catch(() => {});
    app = await open({ userDataDir });
    const got = await app.page.evaluate(() => ({ n: S.db.customers.length, last: byId('customers', 'c_k49').code,
      counter: S.db.settings.counters.customer, queued: S.dirty.has('customers/c_k49') }));
    assert.deepEqual(got, { n: 50, last: 'C-0050', counter: 50, queued: true });
    await app.close();
  });

  test('a change made just before the page is left is there after the reload', async () => {
    const userDataDir = tempProfile();
    const app = await open({ userDataDir });
    await app.page.evaluate(() => {
      insert('customers', { id: 'c_a', name: 'أول' });
      insert('customers', { id: 'c_b', name: 'ثان' }); // inside the throttle window: not yet written
    });
    await app.page.reload();
    await app.page.waitForFunction(() => S.storeReady === true);
    assert.deepEqual(await app.page.evaluate(() => S.db.customers.map((c) => c.name)), ['أول', 'ثان']);
    assert.equal(await app.page.evaluate(() => localStorage.getItem('zelta.journal.v1')), null);
    await app.close();
  });
});

describe('legacy local-storage dataset', () => {
  test('is imported with the merge rules, and the old keys go once the import is committed', async () => {
    const legacy = { version: 1, settings: { company: 'بقالة النور', counters: { customer: 3 } },
      customers: [{ id: 'c_1', code: 'C-0003', name: 'سعيد', rev: 2 }], invoices: 'broken', note: 'kept' };
    const userDataDir = tempProfile();
    let app = await open({ userDataDir, localStorage: { 'zelta.db.v1': JSON.stringify(legacy), 'zelta.dirty.v1': JSON.stringify(['customers/c_1', 'bad']) } });
    const got = await app.page.evaluate(() => ({ company: S.db.settings.company, neg: S.db.settings.negativeStockAllowed,
      ret: S.db.settings.counters.returns, cust: S.db.settings.counters.customer, n: S.db.customers.length,
      inv: Array.isArray(S.db.invoices), note: S.db.note, dirty: Array.from(S.dirty).filter((k) => k.startsWith('customers/')),
      allDirty: Array.from(S.dirty),
      old: localStorage.getItem('zelta.db.v1'), oldq: localStorage.getItem('zelta.dirty.v1') }));
    assert.deepEqual({ ...got, allDirty: undefined }, { allDirty: undefined, company: 'بقالة النور', neg: false, ret: 0, cust: 3, n: 1, inv: true, note: 'kept',
      dirty: ['customers/c_1'], old: null, oldq: null });
    assert.ok(!got.allDirty.includes('bad'));
    await app.close();
    app = await open({ userDataDir });
    assert.equal(await app.page.evaluate(() => byId('customers', 'c_1').name), 'سعيد');
    await app.close();
  });

  test('an unreadable legacy text is kept aside and the page starts fresh', async () => {
    const app = await open({ localStorage: { 'zelta.db.v1': '{"customers":[{"id":' } });
    const got = await app.page.evaluate(() => ({ aside: localStorage.getItem('zelta.db.v1.unreadable'),
      n: S.db.customers.length, setup: S.db.settings.setupDone }));
    assert.deepEqual(got, { aside: '{"customers":[{"id":', n: 0, setup: false });
    await app.close();
  });
});

describe('a refused write', () => {
  test('shows the full-store toast, keeps working, and the next change stores everything', async () => {
    const userDataDir = tempProfile();
    let app = await open({ userDataDir });
    await app.page.evaluate(async () => {
      const orig = IDBObjectStore.prototype.put;
      window.__origPut = orig;
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
      insert('customers', { id: 'c_lost', name: 'لم يحفظ' });
      await flushLocal().catch(() => {});
    });
    const toastText = await app.page.evaluate(() => Array.from(document.querySelectorAll('.toast')).map((t) => t.textContent));
    assert.ok(toastText.includes('تعذر حفظ البيانات محلياً. المساحة على الجهاز ممتلئة.'), JSON.stringify(toastText));
    await app.page.evaluate(async () => {
      IDBObjectStore.prototype.put = window.__origPut;
      insert('customers', { id: 'c_next', name: 'التالي' });
      await flushLocal();
    });
    await app.close();
    app = await open({ userDataDir });
    assert.deepEqual(await app.page.evaluate(() => S.db.customers.map((c) => c.id)), ['c_lost', 'c_next']);
    await app.close();
  });

  test('changes whose writes failed are kept in the journal when the page is left, and come back', async () => {
    const userDataDir = tempProfile();
    const app = await open({ userDataDir });
    await app.page.evaluate(async () => {
      insert('customers', { id: 'c_saved', name: 'محفوظ' });
      await flushLocal();
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
      insert('customers', { id: 'c_journal', name: 'في السجل' });
      update('customers', 'c_saved', { phone: '0100' });
      await flushLocal().catch(() => {});
    });
    await app.page.reload();
    await app.page.waitForFunction(() => S.storeReady === true);
    const got = await app.page.evaluate(() => ({ ids: S.db.customers.map((c) => c.id), phone: byId('customers', 'c_saved').phone,
      queued: S.dirty.has('customers/c_journal'), journal: localStorage.getItem('zelta.journal.v1') }));
    assert.deepEqual(got, { ids: ['c_saved', 'c_journal'], phone: '0100', queued: true, journal: null });
    await app.close();
  });
});
