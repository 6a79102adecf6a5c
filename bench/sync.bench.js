#!/usr/bin/env node
// Synchronisation figures against the running cloud emulators (tools/emulators/emulators.sh
// start): a company seeded with a part of the generated five-year shop (bench/gen-shop.js),
// written as other devices write it (with the service stamp); then a new device's first cycle
// (the full listing: documents per second, requests, time), its idle cycles (requests, time) and
// a cycle that takes in one change made on another device.
//
//   node bench/sync.bench.js [--scale F] [--seed N]     (default scale 0.07: about 20,000 documents)
'use strict';
const { genShop } = require('./gen-shop');
const { loadUnits } = require('../page/test/lib/vm-page');
const { serve, EMU } = require('../page/test/cloud/cloud-page');
const { openDevice, ownCompany, joinAs, cycle, requestsDuring, admin } = require('../page/test/cloud/sync-devices');

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };
const IDLE_CYCLES = 5;
const COLLECTIONS = ['customers', 'suppliers', 'products', 'warehouses', 'invoices', 'vouchers', 'stockmoves', 'returns', 'appusers', 'audit', 'categories'];

// Writes the shop's records into the company's data through the administrative credential, each
// document stamped with the service time as the page's writes are.
async function seedShop(companyId, shop) {
  const { ctx } = loadUnits({ units: ['core/values', 'core/state', 'core/record-checks', 'cloud/encoding'] });
  const base = 'projects/' + EMU.projectId + '/databases/(default)/documents/companies/' + companyId + '/data/';
  const writes = [];
  for (const coll of COLLECTIONS) {
    for (const rec of shop[coll] || []) {
      writes.push({ update: { name: base + coll + '_' + rec.id, fields: ctx.encDoc(rec, coll).fields },
        updateTransforms: [{ fieldPath: 'syncedAt', setToServerValue: 'REQUEST_TIME' }] });
    }
  }
  for (let i = 0; i < writes.length; i += 500) {
    const ans = await admin('POST', ':batchWrite', { writes: writes.slice(i, i + 500) });
    if (ans.status !== 200) throw new Error('seed refused: ' + JSON.stringify(ans.body).slice(0, 300));
  }
  return writes.length;
}

// Removes the company's seeded data again, so that the shared emulator does not keep it.
async function dropData(companyId) {
  const base = 'projects/' + EMU.projectId + '/databases/(default)/documents/companies/' + companyId + '/data/';
  for (;;) {
    const list = await admin('GET', '/companies/' + companyId + '/data?pageSize=500&mask.fieldPaths=rev');
    const names = ((list.body && list.body.documents) || []).map((d) => d.name);
    if (!names.length) return;
    await admin('POST', ':batchWrite', { writes: names.map((name) => ({ delete: name.startsWith('projects/') ? name : base + name })) });
  }
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const count = (kinds) => kinds.reduce((o, k) => { o[k] = (o[k] || 0) + 1; return o; }, {});

async function timedCycle(app) {
  const t0 = Date.now();
  const { result, kinds } = await requestsDuring(app, () => cycle(app));
  if (!result.ok) throw new Error('cycle failed: ' + result.error);
  return { ms: Date.now() - t0, kinds };
}

async function main() {
  const shop = genShop({ seed: arg('--seed', 20250101), scale: arg('--scale', 0.07) });
  const server = await serve();
  const owner = await openDevice(server);
  const fresh = await openDevice(server);
  let company = null;
  try {
    company = await ownCompany(owner);
    const t0 = Date.now();
    const docs = await seedShop(company.companyId, shop);
    console.log('company: %d documents seeded in %d s', docs, Math.round((Date.now() - t0) / 1000));
    await joinAs(fresh, company.companyId, 'viewer');

    const first = await timedCycle(fresh);
    const held = await fresh.page.evaluate(() => COLLECTIONS.reduce((n, c) => n + S.db[c].length, 0));
    console.log('first cycle of a new device: %d ms, %d documents taken (%d per second), requests %j',
      first.ms, held, Math.round(held / (first.ms / 1000)), count(first.kinds));

    // The next cycle reads again what was stamped in the overlap before the listing's start:
    // here the end of the seeding.
    const next = await timedCycle(fresh);
    console.log('next cycle (re-reads the writes of the overlap before the listing): %d ms, requests %j', next.ms, count(next.kinds));

    const idle = [];
    for (let i = 0; i < IDLE_CYCLES; i++) idle.push(await timedCycle(fresh));
    console.log('idle cycle: median %d ms, requests %j', median(idle.map((c) => c.ms)), count(idle[idle.length - 1].kinds));

    await admin('POST', ':batchWrite', { writes: [{
      update: { name: 'projects/' + EMU.projectId + '/databases/(default)/documents/companies/' + company.companyId + '/data/customers_c_bench',
        fields: { name: { stringValue: 'تغيير واحد' }, rev: { integerValue: '1' }, updatedAt: { stringValue: new Date().toISOString() } } },
      updateTransforms: [{ fieldPath: 'syncedAt', setToServerValue: 'REQUEST_TIME' }] }] });
    const one = await timedCycle(fresh);
    console.log('cycle taking one change from another device: %d ms, requests %j', one.ms, count(one.kinds));
    if (!await fresh.page.evaluate(() => !!byId('customers', 'c_bench'))) throw new Error('the change did not arrive');
    const meta = await fresh.page.evaluate(() => SYNC_META.map.size);
    console.log('sync metadata entries held: %d', meta);
  } finally {
    if (company) await dropData(company.companyId);
    await owner.close();
    await fresh.close();
    await server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
