'use strict';
// The work one synchronisation cycle does on the device: the sync metadata is brought into memory
// once and written once, and the sync state is reported once per change of state (syncing, then
// idle), not again when it stays the same.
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
  const counts = { loads: 0, saves: 0, chip: [] };
  const plainLoad = window.loadSyncMeta, plainSave = window.saveSyncMeta;
  window.loadSyncMeta = (...a) => { counts.loads++; return plainLoad(...a); };
  window.saveSyncMeta = (...a) => { counts.saves++; return plainSave(...a); };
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
  }
  return { ok: result.ok, pushed: result.pushed, counts, state: S.syncState };
}, change);

describe('one cycle', () => {
  for (const [name, change] of [['with a change to send', true], ['idle', false]]) {
    test(name + ': metadata loaded and saved once, the chip drawn once per state', async () => {
      await cycle(A);
      await cycle(A);
      const got = await counted(A, change);
      assert.equal(got.ok, true);
      assert.equal(got.state, 'idle');
      if (change) assert.ok(got.pushed >= 2, 'the customer and its audit row');
      assert.deepEqual({ loads: got.counts.loads, saves: got.counts.saves }, { loads: 1, saves: 1 });
      assert.deepEqual(got.counts.chip, ['● جاري المزامنة', '● متزامن']);
    });
  }
});
