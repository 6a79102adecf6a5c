#!/usr/bin/env node
// Local store figures in headless Chromium for a large shop's dataset: the first full write,
// the load after a restart, and the cost of a save after one change (the script-thread part
// and the time until IndexedDB has committed it).
'use strict';
const fs = require('fs');
const { serve, openApp, tempProfile } = require('../page/test/lib/browser');

const SIZE = { moves: 200000, invoices: 60000, customers: 1500, products: 3000, vouchers: 20000, returns: 2000 };

async function main() {
  const server = await serve();
  const userDataDir = tempProfile('zelta-bench');
  const init = () => addEventListener('load', () => { if (typeof boot !== 'function' && !S.storeReady) loadDB(); });
  let app = await openApp(server, { userDataDir, init });
  const first = await app.page.evaluate(async (n) => {
    const at = nowISO();
    const push = (c, k, f) => { for (let i = 0; i < k; i++) S.db[c].push(Object.assign({ rev: 1, createdAt: at, updatedAt: at }, f(i))); };
    push('customers', n.customers, (i) => ({ id: 'c_' + i, code: 'C-' + String(i + 1).padStart(4, '0'), name: 'عميل رقم ' + i, phone: '010' + i }));
    push('products', n.products, (i) => ({ id: 'p_' + i, code: 'IT-' + String(i + 1).padStart(4, '0'), name: 'صنف ' + i, salePrice: 10 + i % 50, purchasePrice: 7 + i % 40 }));
    push('invoices', n.invoices, (i) => ({ id: 'inv_' + i, number: 'S-2024-' + String(i + 1).padStart(5, '0'), type: 'sale', status: 'approved', partyId: 'c_' + (i % n.customers), date: '2024-01-01', total: 30, paid: 30, lines: [0, 1, 2].map((j) => ({ productId: 'p_' + ((i * 3 + j) % n.products), qty: 1, price: 10, cost: 7 })) }));
    push('stockmoves', n.moves, (i) => ({ id: 'm_' + i, type: 'sale', productId: 'p_' + (i % n.products), warehouseId: 'w_1', qty: -1, unitCost: 7, refId: 'inv_' + (i % n.invoices), date: '2024-01-01' }));
    push('vouchers', n.vouchers, (i) => ({ id: 'v_' + i, number: 'RC-' + String(i + 1).padStart(4, '0'), kind: 'receipt', amount: 50, account: 'cash', partyId: 'c_' + (i % n.customers), status: 'approved', date: '2024-01-01' }));
    push('returns', n.returns, (i) => ({ id: 'ret_' + i, number: 'R-' + String(i + 1).padStart(4, '0'), type: 'sale_return', invoiceId: 'inv_' + i, total: 10, lines: [{ productId: 'p_1', qty: 1, price: 10 }] }));
    for (let i = 0; i < 2000; i++) audit('create', 'customers', 'c_' + i, 'C-' + i, null);
    noteAllChanged();
    const t0 = performance.now();
    await flushLocal();
    return { fullWriteMs: performance.now() - t0, chars: JSON.stringify(S.db).length };
  }, SIZE);
  await app.close();

  const t0 = Date.now();
  app = await openApp(server, { userDataDir, init });
  const openMs = Date.now() - t0;
  const load = await app.page.evaluate(async () => {
    // a second load in the same page, timed alone
    const t = performance.now();
    await loadDB();
    return { loadMs: performance.now() - t, moves: S.db.stockmoves.length };
  });
  const save = await app.page.evaluate(async () => {
    const sync = [], commit = [];
    for (let k = 0; k < 30; k++) {
      await new Promise((r) => setTimeout(r, 300));
      const t = performance.now();
      const inv = { id: uid('inv_'), number: 'S-2025-9' + k, type: 'sale', status: 'approved', total: 30, lines: [] };
      stamp(inv, true); S.db.invoices.push(inv); queueKey('invoices', inv.id);
      for (let j = 0; j < 3; j++) { const m = { id: uid('m_'), type: 'sale', qty: -1, rev: 1 }; S.db.stockmoves.push(m); queueKey('stockmoves', m.id); }
      // the audit row's own saveLocal writes at once (the last write was more than 250 ms ago)
      audit('approve', 'invoices', inv.id, inv.number, { type: 'sale', total: 30 });
      const p = flushLocal();
      sync.push(performance.now() - t);
      await p;
      commit.push(performance.now() - t);
    }
    const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
    const max = (a) => Math.max(...a);
    return { syncMedianMs: med(sync), syncMaxMs: max(sync), commitMedianMs: med(commit), commitMaxMs: max(commit) };
  });
  await app.close();
  await server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  const f = (x) => x.toFixed(1);
  console.log(`dataset: ${SIZE.moves} stock moves, ${SIZE.invoices} invoices, ${SIZE.vouchers} vouchers, ${SIZE.customers} customers, ${SIZE.products} products; ${(first.chars / 1e6).toFixed(1)} million characters as JSON`);
  console.log(`first full write (everything):        ${f(first.fullWriteMs)} ms`);
  console.log(`browser start to booted page:         ${openMs} ms`);
  console.log(`loadDB of the whole dataset:          ${f(load.loadMs)} ms (${load.moves} moves read back)`);
  console.log(`save after one sale, script thread:   median ${f(save.syncMedianMs)} ms, max ${f(save.syncMaxMs)} ms`);
  console.log(`save after one sale, until committed: median ${f(save.commitMedianMs)} ms, max ${f(save.commitMaxMs)} ms`);
}

main().catch((e) => { console.error(e); process.exit(1); });
