// The ledger benchmark runs to its end on a tiny generated shop in headless Chromium and prints
// every figure it promises, with no page error.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { execFileSync } = require('child_process');

test('ledger benchmark on a tiny shop', () => {
  const script = path.join(__dirname, '..', '..', '..', 'bench', 'ledger.bench.js');
  const out = execFileSync(process.execPath, [script, '--scale', '0.01'], { encoding: 'utf8', timeout: 240000 });
  for (const line of ['baseline: one pass over', 'createInvoice, 3-line sale, figures warm', 'ledger of every product', 'stockValue',
    'every customer and supplier balance', 'key figures (kpis)', 'statement of the busiest customer']) {
    assert.ok(out.includes(line), 'missing: ' + line + '\n' + out);
  }
  assert.ok(!out.includes('page errors'), out);
  assert.match(out, /figures warm: +\d+\.\d+ ms/);
});
