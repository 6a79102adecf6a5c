// Runs build/win/zelta.exe under the suites' Wine environment with a chosen application-data
// folder, and looks at its windows on the virtual display.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const WIN_DIR = process.env.ZELTA_WIN_DIR;
const EXE = path.join(WIN_DIR, 'zelta.exe');
const DOUBLE_DIR = path.join(WIN_DIR, 'double');
const PAGE = process.env.ZELTA_PAGE || path.join(WIN_DIR, '..', 'page', 'zelta.html');

// KEY='value' lines written by tools/test-env/wine.sh.
function wineEnv() {
  const file = process.env.ZELTA_WINE_ENV;
  const env = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^([A-Z0-9_]+)='(.*)'$/);
    if (m) env[m[1]] = m[2];
  }
  return env;
}

// The Windows form of a path of this machine (Wine's drive Z: is the root folder).
const winPath = (p) => 'Z:' + path.resolve(p).replace(/\//g, '\\');

// A fresh folder for one case; the application-data folders of the run live inside it. The
// folders go when the suite ends, unless ZELTA_KEEP_TEST_FOLDERS is set (to look at them).
const folders = [];
function freshFolder(tag) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `zelta-${tag}-`));
  folders.push(dir);
  return dir;
}
process.on('exit', () => {
  if (process.env.ZELTA_KEEP_TEST_FOLDERS) return;
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
});

// Wine sets LOCALAPPDATA and APPDATA from the prefix's profile, whatever the caller's
// environment says, so the run goes through cmd, which sets them for the program. A value of
// '' removes the variable.
function commandLine(args, { local, roaming }) {
  const sets = [];
  if (local !== undefined) sets.push(`set LOCALAPPDATA=${local === '' ? '' : winPath(local)}`);
  if (roaming !== undefined) sets.push(`set APPDATA=${roaming === '' ? '' : winPath(roaming)}`);
  return [...sets, [winPath(EXE), ...args].join(' ')].join('&& ');
}

// Starts zelta.exe; resolves with { status, stderr } when it ends. `env` adds variables (for
// the engine test double: ZELTA_DOUBLE_LOG, ZELTA_DOUBLE_SCRIPT; WINEPATH to let the system
// search find the double).
function start(args, { local, roaming, env = {}, timeoutMs = 120000 } = {}) {
  const wenv = wineEnv();
  // A process group of its own, so that a run left hanging can be ended with everything it
  // started (cmd and zelta.exe are separate Wine processes).
  const child = spawn(wenv.WINE64, ['cmd', '/c', commandLine(args, { local, roaming })], {
    detached: true,
    // Wine reads its command line as UTF-8 only under a UTF-8 locale.
    env: { ...process.env, ...wenv, LC_ALL: 'C.UTF-8', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stdout.on('data', () => {});
  child.stderr.on('data', (d) => { stderr += d; });
  let ended = false;
  const stop = () => {
    if (ended) return;
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  };
  running.add(stop);
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`zelta.exe ${args.join(' ')} did not end within ${timeoutMs} ms\n${stderr}`));
    }, timeoutMs);
    child.on('exit', (status) => {
      ended = true;
      running.delete(stop);
      clearTimeout(timer);
      resolve({ status, stderr });
    });
  });
  return { child, done, stop };
}

// Runs still going when a case ends (a failed check left a message box open) are ended by
// stopAll(), which every suite calls after each case.
const running = new Set();
function stopAll() {
  for (const stop of [...running]) stop();
}
process.on('exit', stopAll);

const run = (args, opts) => start(args, opts).done;

// The engine double's environment: its folder on the search path, its log and its script.
function withDouble(dir, scriptLines = []) {
  const log = path.join(dir, 'double.log');
  const script = path.join(dir, 'double.script');
  fs.writeFileSync(script, scriptLines.map((l) => l + '\n').join(''));
  return {
    env: { WINEPATH: winPath(DOUBLE_DIR), ZELTA_DOUBLE_LOG: log, ZELTA_DOUBLE_SCRIPT: script },
    log: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function x(args) {
  return execFileSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: wineEnv().DISPLAY } })
    .toString();
}

// Ids of the visible top-level X windows of zelta.exe.
function windows() {
  try {
    return x(['xdotool', 'search', '--onlyvisible', '--classname', 'zelta.exe']).trim().split('\n')
      .filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

async function waitFor(pred, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await pred();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

function geometry(id) {
  const out = x(['xdotool', 'getwindowgeometry', '--shell', id]);
  const g = Object.fromEntries(out.trim().split('\n').map((l) => l.split('=')));
  return { x: +g.X, y: +g.Y, width: +g.WIDTH, height: +g.HEIGHT };
}

// A screenshot of the whole display as PNG bytes.
function screenshot(file) {
  x(['import', '-window', 'root', '-depth', '8', `PNG24:${file}`]);
  return fs.readFileSync(file);
}

// The images of the window's _NET_WM_ICON property (what Wine hands the desktop from the
// window's icons), each as { width, height, rgba }.
function netWmIcons(id) {
  const out = x(['xprop', '-id', id, '-notype', '32c', '_NET_WM_ICON']);
  const m = out.match(/=\s*([\d,\s]+)$/);
  if (!m) return [];
  const n = m[1].split(',').map((v) => Number(v.trim()));
  const images = [];
  for (let i = 0; i + 2 <= n.length;) {
    const [width, height] = [n[i], n[i + 1]];
    const rgba = Buffer.alloc(width * height * 4);
    for (let k = 0; k < width * height; k++) {
      const argb = n[i + 2 + k];
      rgba[4 * k] = (argb >>> 16) & 255;
      rgba[4 * k + 1] = (argb >>> 8) & 255;
      rgba[4 * k + 2] = argb & 255;
      rgba[4 * k + 3] = argb >>> 24;
    }
    images.push({ width, height, rgba });
    i += 2 + width * height;
  }
  return images;
}

// Runs one of the Windows test programs in build/win and returns what it printed.
function winProgram(name, args = [], env = {}) {
  const wenv = wineEnv();
  return execFileSync(wenv.WINE64, [winPath(path.join(WIN_DIR, name)), ...args], {
    env: { ...process.env, ...wenv, LC_ALL: 'C.UTF-8', ...env },
  }).toString();
}

// Starts one of the Windows test programs in build/win that keeps running; resolves with
// { stop } once it has printed the line `ready`. It is ended by stop() or stopAll().
function keepProgram(name, args, ready, timeoutMs = 30000) {
  const wenv = wineEnv();
  const child = spawn(wenv.WINE64, [winPath(path.join(WIN_DIR, name)), ...args], {
    detached: true,
    env: { ...process.env, ...wenv, LC_ALL: 'C.UTF-8' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stop = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  };
  running.add(stop);
  let out = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`${name} ${args.join(' ')} did not print "${ready}" within ${timeoutMs} ms:\n${out}`));
    }, timeoutMs);
    child.stdout.on('data', (d) => {
      out += d;
      if (out.split(/\r?\n/).includes(ready)) {
        clearTimeout(timer);
        resolve({ stop, output: () => out });
      }
    });
    child.stderr.on('data', () => {});
    child.on('exit', (status) => {
      running.delete(stop);
      clearTimeout(timer);
      reject(new Error(`${name} ${args.join(' ')} ended with status ${status}:\n${out}`));
    });
  });
}

module.exports = {
  WIN_DIR, netWmIcons, winProgram, keepProgram, stopAll,
  EXE, PAGE, DOUBLE_DIR, wineEnv, winPath, freshFolder, start, run, withDouble, windows,
  waitFor, geometry, screenshot, sleep, x,
};
