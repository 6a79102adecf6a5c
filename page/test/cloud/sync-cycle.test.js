'use strict';
// The work one synchronisation cycle does on the device: the sync metadata is brought into memory
// once and written once at the end, and once more before a commit goes when there is something to
// send (the versions about to be sent), and the sync state is reported once per change of state
// (syncing, then idle), not again when it stays the same.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, cycle } = require('./sync-devices');

let server;
let A;
before(async () => {
  server = await serve();
  A = await openDevice(server);
  await ownCompany(A);
  await A.page.evaluate(() => go('dashboard'));
  await A.page.waitForSelector('#sync-chip');
});
after(async () => { await (A && A.close()); await server.close(); });

// Wraps the metadata's load and save and watches the chip while fn runs in the page.
const counted = (app, change) => app.page.evaluate(async (change) => {
  const counts = { loads: 0, saves: 0, chip: [], savedBeforeCommit: 0 };
  const plainLoad = window.loadSyncMeta, plainSave = window.saveSyncMeta, plainCommit = window.commitWrites;
  let saving = Promise.resolve();
  window.loadSyncMeta = (...a) => { counts.loads++; return plainLoad(...a); };
  window.saveSyncMeta = (...a) => { counts.saves++; saving = plainSave(...a); return saving; };
  // A commit counts the saves whose writes had finished when it went.
  window.commitWrites = async (...a) => {
    let done = false;
    saving.then(() => { done = true; }, () => {});
    await Promise.resolve();
    if (done && counts.saves) counts.savedBeforeCommit = counts.saves;
    return plainCommit(...a);
  };
  const seen = new MutationObserver((list) => {
    for (const m of list) {
      const chip = m.target.nodeType === 1 ? m.target : m.target.parentNode;
      if (chip && chip.id === 'sync-chip') counts.chip.push(chip.textContent);
    }
  });
  seen.observe(document.body, { subtree: true, childList: true, characterData: true });
  if (change) insert('customers', { id: 'c_cycle', code: 'C-cycle', name: 'دورة' });
  clearTimeout(SYNC.timer);
  SYNC.timer = null;
  while (S.syncing) await new Promise((r) => setTimeout(r, 20));
  let result;
  try {
    result = await syncNow(true);
    await new Promise((r) => setTimeout(r, 0));
  } finally {
    seen.disconnect();
    window.loadSyncMeta = plainLoad;
    window.saveSyncMeta = plainSave;
    window.commitWrites = plainCommit;
  }
  return { ok: result.ok, pushed: result.pushed, counts, state: S.syncState };
}, change);

describe('one cycle', () => {
  // Per case: the metadata's saves, and how many had been written when the first commit went.
  const CASES = [
    { name: 'with a change to send: metadata loaded once, saved before the commit and at the end', change: true,
      saves: 2, savedBeforeCommit: 1 },
    { name: 'idle: metadata loaded and saved once', change: false, saves: 1, savedBeforeCommit: 0 },
  ];
  for (const { name, change, saves, savedBeforeCommit } of CASES) {
    test(name + ', the chip drawn once per state', async () => {
      await cycle(A);
      await cycle(A);
      const got = await counted(A, change);
      assert.equal(got.ok, true);
      assert.equal(got.state, 'idle');
      if (change) assert.ok(got.pushed >= 2, 'the customer and its audit row');
      const { loads, saves: saved, savedBeforeCommit: early } = got.counts;
      assert.deepEqual({ loads, saves: saved, savedBeforeCommit: early }, { loads: 1, saves, savedBeforeCommit });
      assert.deepEqual(got.counts.chip, ['● جاري المزامنة', '● متزامن']);
    });
  }
});
