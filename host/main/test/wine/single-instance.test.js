// A second start of zelta.exe under Wine while the installation's window is open: it brings
// that window to the front (restoring it when minimised) and ends without asking for the
// engine. The report switches, another installation and a start after the window's process
// ended are not held up. The engine is the view layer's test double; the window facts come
// from test/program/window_control.cpp.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const z = require('../lib/zelta-wine.js');

test.afterEach(() => z.stopAll());

const CAPTION = 'زلتا - نظام الحسابات والمخازن';
// A second start that finds the window ends within this; one that waits for a window that
// never appears takes the full 30 s, and one that opens a window of its own does not end.
const PROMPT_MS = 10000;
const STUCK_MS = 40000;

const control = (...args) => z.winProgram('zelta-window-control.exe', args);
const state = (mark) => JSON.parse(control('state', ...(mark ? [mark] : [])));

// A fresh application-data folder for one installation.
function fresh(tag) {
  const dir = z.freshFolder(tag);
  const local = path.join(dir, 'Local');
  return { dir, local, base: path.join(local, 'ZELTA') };
}

// The lock and window mark of an installation: a digest of the user and the folder as the
// file system reads it (the test folders' names are ASCII).
let sid;
function names(f) {
  sid ??= control('sid').trim();
  const folder = z.winPath(f.base).toLowerCase();
  const digits = crypto.createHash('sha256').update(`${sid}\n${folder}`).digest('hex');
  return { lock: `Local\\ZELTA-${digits}`, mark: `ZELTA-${digits}` };
}

// Starts the application of installation `f` with its own double log (in `tag`'s folder).
function startApp(f, tag = 'first', timeoutMs = undefined) {
  const dir = path.join(f.dir, tag);
  fs.mkdirSync(dir, { recursive: true });
  const double = z.withDouble(dir);
  const run = z.start([], { local: f.local, env: double.env, timeoutMs });
  const navigated = () => double.log().some((l) => l.startsWith('Navigate '));
  return { run, double, navigated };
}

async function openApp(f, tag) {
  const app = startApp(f, tag);
  await z.waitFor(app.navigated, `the navigation of ${tag || 'first'}`);
  return app;
}

// A start that is to end promptly: its status, time and what it asked of the engine.
async function secondStart(f, tag = 'second') {
  const t0 = Date.now();
  const app = startApp(f, tag, STUCK_MS);
  const r = await app.run.done;
  return { ...r, ms: Date.now() - t0, log: app.double.log() };
}

function assertEndedPromptly(second) {
  assert.equal(second.status, 0, second.stderr);
  assert.ok(second.ms < PROMPT_MS, `the second start took ${second.ms} ms`);
  assert.deepEqual(second.log.filter((l) => /^(version-query|create-environment) /.test(l)), [],
    'the second start asked nothing of the engine');
}

// Closes the windows one by one, like their close buttons, and checks that every start ends well.
async function closeAll(...apps) {
  for (let open = state().windows; open > 0; open--) {
    z.winProgram('zelta-close-window.exe', [CAPTION, '20000']);
    await z.waitFor(() => state().windows < open, 'a window to close');
  }
  for (const app of apps) {
    const r = await app.run.done;
    assert.equal(r.status, 0, r.stderr);
  }
}

test('a second start brings the open window to the front and ends', async (t) => {
  const cases = [
    { name: 'behind another window', cover: true, minimize: false },
    { name: 'minimised', cover: false, minimize: true },
    { name: 'minimised behind another window', cover: true, minimize: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const f = fresh('instance');
      const first = await openApp(f);
      const { mark } = names(f);
      if (c.minimize) control('minimize');
      if (c.cover) await z.keepProgram('zelta-window-control.exe', ['cover'], 'cover: 1');
      // Without a window manager a minimised window stays the foreground one.
      const before = state(mark);
      if (c.cover) assert.equal(before.foreground, false, JSON.stringify(before));
      assert.equal(before.iconic, c.minimize, JSON.stringify(before));

      const second = await secondStart(f);
      assertEndedPromptly(second);
      let now;
      await z.waitFor(() => {
        now = state(mark);
        return now.foreground && now.foregroundMarked && !now.iconic;
      }, 'the first window in front', 5000).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(now)}`));
      assert.equal(now.windows, 1, JSON.stringify(now));
      assert.equal(first.run.child.exitCode, null, 'the first start runs on');
      await closeAll(first);
    });
  }
});

test('the report switches run while the window is open', async () => {
  const f = fresh('instance');
  const first = await openApp(f);
  const report = path.join(f.base, 'selftest.txt');

  const self = await z.run(['--selftest'], { local: f.local });
  assert.equal(self.status, 0, self.stderr);
  assert.match(fs.readFileSync(report, 'utf8'), /^html match: true$/m);

  fs.rmSync(report);
  const double = z.withDouble(path.join(f.dir));
  const probe = await z.run(['--probe'], { local: f.local, env: double.env });
  assert.equal(probe.status, 0, probe.stderr);
  assert.match(fs.readFileSync(report, 'utf8'), /^webview2 start: true$/m);
  assert.equal(state().windows, 1);
  await closeAll(first);
});

test('each installation has its window; a start brings its own one forward', async () => {
  const a = fresh('instance');
  const b = fresh('instance');
  const first = await openApp(a);
  const other = await openApp(b);
  await z.waitFor(() => state(names(b).mark).foregroundMarked, 'the newer window in front', 5000);
  assert.equal(state().windows, 2);

  const second = await secondStart(a);
  assertEndedPromptly(second);
  await z.waitFor(() => state(names(a).mark).foregroundMarked, 'the first installation\'s window in front', 5000);
  assert.equal(state().windows, 2);
  await closeAll(first, other);
});

// The lock's name and the window's mark, as another program spells them, are what a start
// looks for: the first holder need not be zelta.exe.
test('a window held by another program under the installation\'s lock is brought forward', async () => {
  const f = fresh('instance');
  const { lock, mark } = names(f);
  await z.keepProgram('zelta-window-control.exe', ['hold', lock, mark], 'held: 1');
  await z.keepProgram('zelta-window-control.exe', ['cover'], 'cover: 1');
  assert.equal(state(mark).foregroundMarked, false);

  const second = await secondStart(f);
  assertEndedPromptly(second);
  await z.waitFor(() => state(mark).foregroundMarked, 'the holder\'s window in front', 5000);
  assert.equal(state().windows, 1);
});

test('a start whose lock holder shows no window of the installation ends after the wait', async () => {
  const f = fresh('instance');
  // The holder's window carries another installation's mark: it is not the one to bring forward.
  const elsewhere = names(fresh('instance')).mark;
  await z.keepProgram('zelta-window-control.exe', ['hold', names(f).lock, elsewhere], 'held: 1');
  await z.keepProgram('zelta-window-control.exe', ['cover'], 'cover: 1');

  const second = await secondStart(f);
  assert.equal(second.status, 0, second.stderr);
  assert.ok(second.ms >= 29000 && second.ms < STUCK_MS, `the second start took ${second.ms} ms`);
  assert.deepEqual(second.log, [], 'the second start asked nothing of the engine');
  const now = state();
  assert.deepEqual([now.windows, now.foreground], [1, false], JSON.stringify(now));
});

test('after the window\'s process ended, however it ended, the next start opens the window', async (t) => {
  const cases = [
    { name: 'closed', end: (app) => closeAll(app) },
    { name: 'killed', end: async (app) => { app.run.stop(); await z.waitFor(() => state().windows === 0, 'no window'); } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const f = fresh('instance');
      await c.end(await openApp(f));
      const next = await openApp(f, 'next');
      assert.equal(state().windows, 1);
      await closeAll(next);
    });
  }
});

test('a start while the holder has no window yet waits, and takes over when the holder ends', async () => {
  const f = fresh('instance');
  // Without the double the first start finds no runtime: it holds the lock behind its box.
  const holder = z.start([], { local: f.local });
  const box = await z.waitFor(() => z.windows()[0], 'the missing-runtime box');
  const second = startApp(f, 'second');
  await z.sleep(3000);
  assert.equal(second.run.child.exitCode, null, 'the second start waits');
  assert.deepEqual(second.double.log().filter((l) => l.startsWith('version-query ')), [],
    'and asks nothing of the engine meanwhile');

  z.x(['xdotool', 'windowfocus', '--sync', box]);
  z.x(['xdotool', 'key', 'n']);
  assert.equal((await holder.done).status, 0);
  await z.waitFor(second.navigated, 'the second start\'s navigation');
  assert.equal(state().windows, 1);
  await closeAll(second);
});
