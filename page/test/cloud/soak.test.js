'use strict';
// Synchronisation under faults: three devices of one company (owner, cashier's till, sales
// manager) take a seeded run of sales, invoices, cancellations, returns and their reversals,
// expenses, vouchers and customer edits while going offline, losing the answers of their commits
// and being killed and restarted on the same profile. Once every device is back and the cycles
// are quiet, every device holds the same records, its stock and money equal a replay of the
// documents, no number is given twice, no stored document is lost and no conflict appears on a
// record that only one device changed. ZELTA_SOAK_SEED, ZELTA_SOAK_ACTIONS and ZELTA_SOAK_FAULTS
// (a comma list of offline, lost, kill; or none) choose another run; see soak-support.js.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { soakConfig, runSoak, checkRun, closeAll, summary } = require('./soak-support');

const cfg = soakConfig();
let server;
let run;
let found;
before(async () => {
  server = await serve();
  run = await runSoak(server, cfg);
  console.log(summary(run));
  found = await checkRun(run);
});
after(async () => { await closeAll(run); if (server) await server.close(); });

// At most this many sentences per invariant in a failure message; the count says how many more.
const SHOWN = 40;
function expectNone(kind, what) {
  const list = found[kind];
  const text = list.slice(0, SHOWN).join('\n  ') + (list.length > SHOWN ? '\n  … and ' + (list.length - SHOWN) + ' more' : '');
  assert.equal(list.length, 0, what + ' (' + summary(run) + '):\n  ' + text);
}

describe('soak of synchronisation under faults, seed ' + cfg.seed + ', faults [' + cfg.faults.join(', ') + ']', () => {
  test('the soak did its work: documents on every device, and each fault switched on happened', () => {
    for (const dev of run.devs) assert.ok(dev.made.length > cfg.steps / 40, dev.name + ' made only ' + dev.made.length + ' documents');
    for (const f of cfg.faults) assert.ok(run.faults[f] > 0, 'no ' + f + ' fault in ' + cfg.steps + ' steps');
  });

  test('every device ends online, quiet, with nothing pending and no conflict listed', () => {
    expectNone('quiet', 'devices not quiet');
  });

  test('every device holds the same records in every collection', () => {
    expectNone('datasets', 'records differ between devices');
  });

  test('stock, cash box, card account and party balances equal the replay of the documents', () => {
    expectNone('figures', 'figures differ from the replay');
  });

  test('no number or code is given to two documents', () => {
    expectNone('numbers', 'numbers repeated');
  });

  test('no document a device had stored is lost', () => {
    expectNone('lost', 'stored documents lost');
  });

  test('no conflict on a record only one device changed', () => {
    expectNone('conflicts', 'conflicts no person made');
  });
});
