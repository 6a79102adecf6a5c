// The cashier benchmark runs to its end on a tiny generated shop in headless Chromium and prints
// every figure it promises, with no page error.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { execFileSync } = require('child_process');

test('cashier benchmark on a tiny shop', () => {
  const script = path.join(__dirname, '..', '..', '..', 'bench', 'pos.bench.js');
  const out = execFileSync(process.execPath, [script, '--scale', '0.01'], { encoding: 'utf8', timeout: 240000 });
  for (const line of ['baseline: one pass over', 'confirm to receipt,  1 line(s)', 'confirm to receipt,  5 line(s)',
    'confirm to receipt, 10 line(s)', 'one key in the code field, a product name typed', "scanner's Enter",
    'cashier screen drawn whole', "today's own sales, warm"]) {
    assert.ok(out.includes(line), 'missing: ' + line + '\n' + out);
  }
  assert.ok(!out.includes('page errors'), out);
  assert.match(out, /10 line\(s\), stored durably: +\d+\.\d+ ms/);
});
