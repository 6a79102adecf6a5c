#!/usr/bin/env node
// Local store figures in headless Chromium on the generated five-year shop (bench/gen-shop.js):
// the first full write, the boot of the page on that dataset after a restart (from the
// browser's launch to the booted page, loadDB alone, and the renderer's memory), and the cost
// of a save after one sale (the script-thread part and the time until IndexedDB committed it).
//
//   node bench/store.bench.js [--scale F] [--seed N]
'use strict';
const fs = require('fs');
const { execFileSync } = require('child_process');
const { serve, openApp, tempProfile } = require('../page/test/lib/browser');
const { genShop } = require('./gen-shop');

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };
const BOOTS = 3;
// The page opens on the start screen until a person chooses local use; the bench chooses it for
// every boot, so that the boots end at the shell's first drawing.
const LOCAL = () => { sessionStorage.setItem('zelta.skipauth', '1'); };

// The resident memory of the renderers of the browser started on `userDataDir`, in MB.
function rendererMemoryMB(userDataDir) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,rss=,args=']).toString().trim().split('\n').map((l) => {
    const m = /^\s*(\d+)\s+(\d+)\s+(\d+)\s+(.*)$/.exec(l);
    return m && { pid: +m[1], ppid: +m[2], rss: +m[3], args: m[4] };
  }).filter(Boolean);
  const browser = rows.find((r) => r.args.includes('--user-data-dir=' + userDataDir) && !r.args.includes('--type='));
  if (!browser) return NaN;
  const family = new Set([browser.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows) if (!family.has(r.pid) && family.has(r.ppid)) { family.add(r.pid); grew = true; }
  }
  const kb = rows.filter((r) => family.has(r.pid) && r.args.includes('--type=renderer')).reduce((t, r) => t + r.rss, 0);
  return kb / 1024;
}

async function main() {
  const shop = JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale: arg('--scale', 1) }));
  const server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(shop); } });
  const userDataDir = tempProfile('zelta-bench');
  let app = await openApp(server, { userDataDir, init: LOCAL });
  const first = await app.page.evaluate(async () => {
    S.db = mergeStored(await (await fetch('/shop.json')).json());
    S.dirty = new Set();
    noteAllChanged();
    const t0 = performance.now();
    await flushLocal();
    return { fullWriteMs: performance.now() - t0, chars: JSON.stringify(S.db).length,
      sizes: { moves: S.db.stockmoves.length, invoices: S.db.invoices.length, vouchers: S.db.vouchers.length,
        customers: S.db.customers.length, products: S.db.products.length, audit: S.db.audit.length } };
  });
  await app.close();

  // Boots after a restart, from the launch of the browser to the first drawing of the page.
  const boots = [];
  for (let k = 0; k < BOOTS; k++) {
    const t0 = Date.now();
    app = await openApp(server, { userDataDir, init: LOCAL });
    await app.page.waitForSelector('#view', { timeout: 60000 });
    const bootMs = Date.now() - t0;
    const memMB = rendererMemoryMB(userDataDir);
    const loadMs = await app.page.evaluate(async () => {
      const t = performance.now();
      await loadDB();
      return performance.now() - t;
    });
    boots.push({ bootMs, memMB, loadMs });
    if (k < BOOTS - 1) await app.close();
  }

  const save = await app.page.evaluate(async () => {
    const sync = [], commit = [];
    for (let k = 0; k < 30; k++) {
      await new Promise((r) => setTimeout(r, 300));
      const t = performance.now();
      const inv = { id: uid('inv_'), number: 'S-2025-9' + k, type: 'sale', status: 'approved', total: 30, lines: [] };
      stamp(inv, true); S.db.invoices.push(inv); queueKey('invoices', inv.id);
      for (let j = 0; j < 3; j++) { const m = { id: uid('m_'), type: 'sale', qty: -1, rev: 1 }; S.db.stockmoves.push(m); queueKey('stockmoves', m.id); }
      audit('approve', 'invoices', inv.id, inv.number, { type: 'sale', total: 30 });
      const p = flushLocal();
      sync.push(performance.now() - t);
      await p;
      commit.push(performance.now() - t);
    }
    const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
    return { syncMedianMs: med(sync), syncMaxMs: Math.max(...sync), commitMedianMs: med(commit), commitMaxMs: Math.max(...commit) };
  });
  await app.close();
  await server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });

  const f = (x) => x.toFixed(1);
  const med = (key) => boots.map((b) => b[key]).sort((x, y) => x - y)[Math.floor(boots.length / 2)];
  const range = (key, d = 0) => boots.map((b) => b[key].toFixed(d)).join(', ');
  const s = first.sizes;
  console.log(`dataset (five-year shop): ${s.moves} stock moves, ${s.invoices} invoices, ${s.vouchers} vouchers, ${s.customers} customers, ${s.products} products, ${s.audit} audit rows; ${(first.chars / 1e6).toFixed(1)} million characters as JSON`);
  console.log(`first full write (everything):        ${f(first.fullWriteMs)} ms`);
  console.log(`boot, launch to first drawing:        median ${med('bootMs')} ms (${range('bootMs')})`);
  console.log(`loadDB of the whole dataset:          median ${f(med('loadMs'))} ms (${range('loadMs')})`);
  console.log(`renderer memory after boot:           median ${f(med('memMB'))} MB (${range('memMB')})`);
  console.log(`save after one sale, script thread:   median ${f(save.syncMedianMs)} ms, max ${f(save.syncMaxMs)} ms`);
  console.log(`save after one sale, until committed: median ${f(save.commitMedianMs)} ms, max ${f(save.commitMaxMs)} ms`);
}

main().catch((e) => { console.error(e); process.exit(1); });
