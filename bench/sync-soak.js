'use strict';
// The synchronisation soak of page/test/cloud/soak.test.js, longer and over several seeds: each
// round is one soak (three devices, seeded actions, the faults chosen) with the next seed, and
// prints what each invariant found. Needs the built page and the running cloud emulators
// (tools/emulators/emulators.sh start). From the repository root:
//
//   node bench/sync-soak.js [--seed N] [--rounds R] [--steps S] [--faults offline,lost,kill|none]
//
// The environment variables ZELTA_SOAK_SEED, ZELTA_SOAK_ROUNDS, ZELTA_SOAK_ACTIONS and
// ZELTA_SOAK_FAULTS give the same choices; the options win.
const path = require('node:path');

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf('--' + name);
  return i >= 0 && args[i + 1] !== undefined ? args[i + 1] : fallback;
};
if (!process.env.ZELTA_PAGE) process.env.ZELTA_PAGE = path.join(__dirname, '..', 'build', 'page', 'zelta.html');
const { serve } = require('../page/test/cloud/cloud-page');
const { soakConfig, runSoak, checkRun, closeAll, summary } = require('../page/test/cloud/soak-support');

async function main() {
  const env = {
    ZELTA_SOAK_SEED: opt('seed', process.env.ZELTA_SOAK_SEED || '1'),
    ZELTA_SOAK_ACTIONS: opt('steps', process.env.ZELTA_SOAK_ACTIONS || '600'),
    ZELTA_SOAK_FAULTS: opt('faults', process.env.ZELTA_SOAK_FAULTS),
  };
  const rounds = Number(opt('rounds', process.env.ZELTA_SOAK_ROUNDS || '3'));
  const base = soakConfig(env);
  const server = await serve();
  const totals = {};
  try {
    for (let r = 0; r < rounds; r++) {
      const cfg = Object.assign({}, base, { seed: base.seed + r });
      const started = Date.now();
      let run;
      try {
        run = await runSoak(server, cfg);
        const found = await checkRun(run);
        console.log('\n' + summary(run) + ' (' + Math.round((Date.now() - started) / 1000) + ' s)');
        for (const [kind, list] of Object.entries(found)) {
          totals[kind] = (totals[kind] || 0) + (list.length ? 1 : 0);
          console.log('  ' + kind + ': ' + (list.length ? list.length + ' found' : 'ok'));
          for (const line of list.slice(0, 15)) console.log('    ' + line);
          if (list.length > 15) console.log('    … and ' + (list.length - 15) + ' more');
        }
      } finally {
        await closeAll(run);
      }
    }
  } finally {
    await server.close();
  }
  console.log('\nrounds with findings, per invariant (of ' + rounds + '): ' + JSON.stringify(totals));
}

main().catch((e) => { console.error(e); process.exit(1); });
