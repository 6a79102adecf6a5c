'use strict';
// The store's rules where IndexedDB is missing (the whole dataset in local storage), which are
// also the merge rules of every load.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

const json = (run, code) => JSON.parse(run('JSON.stringify(' + code + ')'));

// Fake timers over the context's clock: advance(ms) runs what falls due, in order.
function fakeTimers(page) {
  const { ctx, run } = page;
  let now = 1_000_000;
  const due = [];
  let seq = 0;
  run('__setNow')(now);
  ctx.setTimeout = (fn, ms) => { const id = ++seq; due.push({ id, at: now + (ms || 0), fn }); return id; };
  ctx.clearTimeout = (id) => { const i = due.findIndex((t) => t.id === id); if (i >= 0) due.splice(i, 1); };
  return {
    advance(ms) {
      const end = now + ms;
      for (;;) {
        due.sort((a, b) => a.at - b.at);
        if (!due.length || due[0].at > end) break;
        const t = due.shift();
        now = t.at; run('__setNow')(now); t.fn();
      }
      now = end; run('__setNow')(now);
    },
    get now() { return now; },
  };
}

describe('loading a stored dataset', () => {
  test('a first start gives the default dataset with every collection empty and no queue', async () => {
    const { run } = loadUnits();
    await run('loadDB()');
    assert.deepEqual(json(run, 'COLLECTIONS.map(c => S.db[c].length)'), new Array(11).fill(0));
    assert.equal(run('S.db.settings.setupDone'), false);
    assert.equal(run('S.db.settings.company'), 'زلتا');
    assert.equal(run('S.dirty.size'), 0);
    assert.equal(run('S.storeReady'), true);
  });
  test('an older dataset gets the missing defaults and keeps every stored field', async () => {
    const stored = { version: 1, extra: 'kept', settings: { company: 'محل', custom: 5, counters: { sales: 9, mine: 2 } },
      customers: [{ id: 'c_1' }], invoices: { not: 'a list' } };
    const { run } = loadUnits({ localStorage: { 'zelta.db.v1': JSON.stringify(stored) } });
    await run('loadDB()');
    assert.equal(run('S.db.settings.negativeStockAllowed'), false);
    assert.equal(run('S.db.settings.counters.returns'), 0);
    assert.equal(run('S.db.settings.counters.sales'), 9);
    assert.equal(run('S.db.settings.counters.mine'), 2);
    assert.equal(run('S.db.settings.custom'), 5);
    assert.equal(run('S.db.settings.company'), 'محل');
    assert.equal(run('S.db.extra'), 'kept');
    assert.equal(run('S.db.customers.length'), 1);
    assert.deepEqual(json(run, 'S.db.invoices'), []);
  });
  test('the stored queue keeps only texts with a slash after the first character', async () => {
    const { run } = loadUnits({ localStorage: { 'zelta.db.v1': '{}', 'zelta.dirty.v1': JSON.stringify(['customers/c_1', '/x', 'noslash', 5]) } });
    await run('loadDB()');
    assert.deepEqual(json(run, 'Array.from(S.dirty)'), ['customers/c_1']);
  });
  test('a queue that does not parse, or is not a list, is empty', async () => {
    for (const q of ['{bad', '{"a":1}', '"customers/c_1"']) {
      const { run } = loadUnits({ localStorage: { 'zelta.db.v1': '{}', 'zelta.dirty.v1': q } });
      await run('loadDB()');
      assert.equal(run('S.dirty.size'), 0, q);
    }
  });
  test('a dataset text that does not parse is kept aside, never overwritten, and the page starts fresh', async () => {
    const page = loadUnits({ localStorage: { 'zelta.db.v1': '{"customers": [ broken' } });
    await page.run('loadDB()');
    assert.equal(page.run('S.db.customers.length'), 0);
    assert.equal(page.localStorage.getItem('zelta.db.v1.unreadable'), '{"customers": [ broken');
    page.run("insert('customers', { id: 'c_9' })");
    await page.run('flushLocal()');
    assert.equal(page.localStorage.getItem('zelta.db.v1.unreadable'), '{"customers": [ broken');
  });
});

describe('the throttled write', () => {
  function writes(page) {
    const log = [];
    const orig = page.localStorage.setItem;
    page.localStorage.setItem = (k, v) => { if (k === 'zelta.db.v1') log.push(page.ctx.Date.now()); orig(k, v); };
    return log;
  }
  test('two changes 100 ms apart write at the first and about 160 ms after the second', async () => {
    const page = loadUnits({ now: 1_000_000 });
    await page.run('loadDB()');
    const clock = fakeTimers(page);
    clock.advance(1000);
    const log = writes(page);
    const t0 = clock.now;
    page.run("insert('customers', { id: 'c_1' })");
    clock.advance(100);
    page.run("insert('customers', { id: 'c_2' })");
    clock.advance(1000);
    assert.deepEqual(log.map((t) => t - t0), [0, 260]);
    assert.equal(JSON.parse(page.localStorage.getItem('zelta.db.v1')).customers.length, 2);
  });
  test('a burst writes at most once per quarter second and once after the last change', async () => {
    const page = loadUnits({ now: 1_000_000 });
    await page.run('loadDB()');
    const clock = fakeTimers(page);
    clock.advance(1000);
    const log = writes(page);
    for (let i = 0; i < 40; i++) { page.run(`audit('update', 'settings', 'main', '${i}')`); clock.advance(25); }
    clock.advance(1000);
    assert.ok(log.length >= 4 && log.length <= 6, String(log.length));
    for (let i = 1; i < log.length; i++) assert.ok(log[i] - log[i - 1] >= 250);
    assert.equal(JSON.parse(page.localStorage.getItem('zelta.db.v1')).audit.length, 40);
  });
  test('hiding the page with a write pending writes at once', async () => {
    const page = loadUnits({ now: 1_000_000 });
    await page.run('loadDB()');
    const clock = fakeTimers(page);
    page.run("insert('customers', { id: 'c_1' })");
    const log = writes(page);
    page.run("insert('customers', { id: 'c_2' })");
    assert.equal(log.length, 0);
    page.document.visibilityState = 'hidden';
    page.fire('doc', 'visibilitychange');
    assert.equal(log.length, 1);
    assert.equal(JSON.parse(page.localStorage.getItem('zelta.db.v1')).customers.length, 2);
    clock.advance(1000);
  });
  test('a full store shows the toast on every change and the page goes on from memory', async () => {
    const page = loadUnits({ now: 1_000_000 });
    await page.run('loadDB()');
    const clock = fakeTimers(page);
    const toasts = [];
    page.ctx.toast = (m, k) => toasts.push([m, k]);
    page.localStorage.setItem = () => { throw new Error('QuotaExceededError'); };
    page.ctx.console = { ...console, error() {} };
    for (let i = 0; i < 3; i++) { page.run(`insert('customers', { id: 'c_${i}' })`); clock.advance(400); }
    assert.equal(page.run('S.db.customers.length'), 3);
    assert.ok(toasts.length >= 3);
    assert.deepEqual(toasts[0], ['تعذر حفظ البيانات محلياً. المساحة على الجهاز ممتلئة.', 'bad']);
  });
});
