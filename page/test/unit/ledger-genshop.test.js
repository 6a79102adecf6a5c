// The benchmark's generated shop is a dataset the ledger accepts as its own: numbers unique and
// behind their counters, no warehouse below zero, returns within what was invoiced, the costs
// recorded on lines equal to what the average cost pass gives, and the same dataset for the
// same seed.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page.js');
const { genShop } = require('../../../bench/gen-shop.js');

test('a small generated shop is consistent with the ledger', () => {
  const db = genShop({ seed: 99, scale: 0.02 });
  assert.equal(JSON.stringify(genShop({ seed: 99, scale: 0.02 })), JSON.stringify(db), 'same seed, same dataset');
  assert.ok(db.invoices.length > 500 && db.stockmoves.length > 1500 && db.returns.length > 10);
  const p = loadUnits({ units: ['core', 'ledger'] });
  p.ctx.__db = db;
  const r = JSON.parse(p.run(`(() => {
    S.db = mergeStored(__db); S.dirty = new Set(); invalidateLedger();
    const out = { negative: [], overReturned: [], costs: 0, badCosts: [], statements: [], numbers: [], behind: [] };
    const map = stockMap();
    for (const [k, q] of map) if (q < -1e-9) out.negative.push(k);
    for (const inv of S.db.invoices) for (const l of inv.lines) if (returnableQty(inv.id, l.productId) < -1e-9) out.overReturned.push(inv.number);
    // A sale's recorded cost is the average cost of the product just before the sale.
    for (const pr of S.db.products) {
      const l = productLedger(pr.id);
      let prevAvg = 0;
      for (const st of l.steps) {
        if (st.move.kind === 'sale' && prevAvg > 0) { out.costs++; if (Math.abs(st.move.unitCost - prevAvg) > 0.0002) out.badCosts.push(st.move.note); }
        prevAvg = st.avg;
      }
    }
    for (const c of S.db.customers) { const b = customerBalance(c.id), s = partyStatement('customer', c.id).balance; if (b !== s) out.statements.push(c.code); }
    const nums = [].concat(S.db.invoices.map((x) => x.number), S.db.vouchers.map((x) => x.number), S.db.returns.map((x) => x.number));
    out.numbers = [nums.length, new Set(nums).size];
    const next = { sale: nextInvoiceNo('sale'), receipt: nextCode('receipt', 'RC-'), returns: nextCode('returns', 'R-') };
    out.next = next;
    out.unknown = unknownDocuments().length;
    out.kpis = kpis();
    return JSON.stringify(out);
  })()`));
  assert.deepEqual(r.negative, [], 'no warehouse below zero');
  assert.deepEqual(r.overReturned, [], 'no return beyond the invoiced quantity');
  assert.ok(r.costs > 100);
  assert.deepEqual(r.badCosts.slice(0, 5), [], 'sales cost at the running average');
  assert.deepEqual(r.statements, [], 'balances equal statements');
  assert.equal(r.numbers[0], r.numbers[1], 'numbers unique');
  assert.equal(r.unknown, 0);
  const last = (list) => list[list.length - 1];
  assert.equal(Number(r.next.returns.slice(2)), db.returns.length + 1);
  assert.ok(Number(last(r.next.sale.split('-'))) > db.settings.counters.sales);
  assert.ok(r.kpis.salesTotal > 0 && r.kpis.stockValue > 0 && r.kpis.receivables > 0);
});
