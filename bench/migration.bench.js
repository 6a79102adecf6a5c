#!/usr/bin/env node
// The owner's first entry into a company against the running cloud emulators
// (tools/emulators/emulators.sh start): a device holding the generated five-year shop
// (bench/gen-shop.js) at scale F, never in a company, copies its records into a new company
// (time, records per second, requests); then the same copy run again as after an interruption,
// when every record is in the cloud already (time, requests: reads only). Below scale 1 the time
// of the whole shop is estimated from the rate.
//
//   node bench/migration.bench.js [--scale F] [--seed N]     (default scale 0.1: about 30,000 records)
//
// The emulator holds every document in memory and slows down for everyone as it fills: on a
// shared machine keep the scale at 0.25 or below.
'use strict';
const { genShop } = require('./gen-shop');
const { serve } = require('../page/test/cloud/cloud-page');
const { openDevice, ownCompany, requestsDuring, admin } = require('../page/test/cloud/sync-devices');

const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };
const count = (kinds) => kinds.reduce((o, k) => { o[k] = (o[k] || 0) + 1; return o; }, {});

// Removes the company's data again, so that the shared emulator does not keep it: a few pages
// of names listed, then deleted 500 at a time.
async function dropData(companyId) {
  for (;;) {
    const names = [];
    let token = '';
    for (let page = 0; page < 10; page++) {
      const list = await admin('GET', '/companies/' + companyId + '/data?pageSize=1000&mask.fieldPaths=rev' + (token ? '&pageToken=' + encodeURIComponent(token) : ''));
      names.push(...((list.body && list.body.documents) || []).map((d) => d.name));
      token = list.body && list.body.nextPageToken;
      if (!token) break;
    }
    if (!names.length) return;
    for (let i = 0; i < names.length; i += 500) {
      await admin('POST', ':batchWrite', { writes: names.slice(i, i + 500).map((name) => ({ delete: name })) });
    }
  }
}

async function timedCopy(app) {
  const t0 = Date.now();
  const { result, kinds } = await requestsDuring(app, () => app.page.evaluate(async () => {
    delete S.db.migratedInto;
    return migrateLocalData();
  }));
  return { ms: Date.now() - t0, counts: result, kinds };
}

async function main() {
  const scale = arg('--scale', 0.1);
  const shop = JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale }));
  const server = await serve({ '/shop.json': (req, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(shop); } });
  const app = await openDevice(server);
  let company = null;
  try {
    const held = await app.page.evaluate(async () => {
      S.db = mergeStored(await (await fetch('/shop.json')).json());
      ensureOwnerActor();
      S.dirty = new Set(COLLECTIONS.flatMap((c) => S.db[c].map((r) => c + '/' + r.id)));
      invalidateLedger();
      noteAllChanged();
      await saveNow();
      persistQueue();
      return COLLECTIONS.reduce((n, c) => n + S.db[c].length, 0);
    });
    company = await ownCompany(app);
    const first = await timedCopy(app);
    const rate = first.counts.copied / (first.ms / 1000);
    console.log('first entry: %d records held, %d copied, %d skipped, %d failed in %d s (%d records per second), requests %j',
      held, first.counts.copied, first.counts.skipped, first.counts.failed, Math.round(first.ms / 1000), Math.round(rate), count(first.kinds));
    if (scale < 1) {
      console.log('the whole five-year shop (%d records at this rate): about %d minutes',
        Math.round(held / scale), Math.round(held / scale / rate / 60));
    }
    const again = await timedCopy(app);
    console.log('the copy run again with every record in the cloud: %d s, %d copied, requests %j',
      Math.round(again.ms / 1000), again.counts.copied, count(again.kinds));
  } finally {
    if (company) await dropData(company.companyId).catch((e) => console.error('data not removed', e.message));
    await app.close();
    await server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
