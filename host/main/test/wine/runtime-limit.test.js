// The runtime check's 12-second limit, with a loader library whose version query is slow: an
// answer after the limit counts as no runtime, one within it lets the start-up go on.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const z = require('../lib/zelta-wine.js');

test.afterEach(() => z.stopAll());

const SLOW_LOADER_DIR = path.join(z.WIN_DIR, 'slow-loader');

async function startWithSlowLoader(delayMs) {
  const dir = z.freshFolder('limit');
  const log = path.join(dir, 'loader.log');
  const began = Date.now();
  const run = z.start([], {
    local: path.join(dir, 'Local'),
    env: { WINEPATH: z.winPath(SLOW_LOADER_DIR), ZELTA_SLOW_LOADER_DELAY_MS: String(delayMs),
      ZELTA_SLOW_LOADER_LOG: log },
    timeoutMs: 120000,
  });
  // Either way the start-up ends in the missing-runtime box: this loader refuses to create an
  // engine. What differs is when the box comes and whether creation was tried.
  const box = await z.waitFor(() => z.windows().find((id) => z.geometry(id).width < 1000),
    'the missing-runtime box', 90000);
  const shownAfter = Date.now() - began;
  z.x(['xdotool', 'windowfocus', '--sync', box]);
  z.x(['xdotool', 'key', 'n']);
  const r = await run.done;
  assert.equal(r.status, 0, r.stderr);
  return { shownAfter, created: fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('create') };
}

test('a version answer later than 12 s counts as no runtime', async () => {
  // The answer would come after five minutes; the box comes at the limit (plus Wine's own start,
  // which in a new prefix takes several seconds).
  const { shownAfter, created } = await startWithSlowLoader(300000);
  assert.equal(created, false, 'no engine was asked for');
  assert.ok(shownAfter >= 11500, `the box waited for the limit (${shownAfter} ms)`);
  assert.ok(shownAfter < 80000, `the box did not wait for the late answer (${shownAfter} ms)`);
});

test('a slow answer within the limit lets the start-up go on to the engine', async () => {
  const { created } = await startWithSlowLoader(3000);
  assert.equal(created, true, 'the engine was asked for');
});
