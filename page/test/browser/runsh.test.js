'use strict';
// ./run.sh opens the built page in a Chromium app window with its own lasting profile folder.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..', '..');
const BUILD = process.env.ZELTA_BUILD || path.join(ROOT, 'build');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function findWindow(display, name) {
  try {
    return execFileSync('xdotool', ['search', '--name', name], { env: { ...process.env, DISPLAY: display } }).toString().trim();
  } catch (e) { return ''; }
}

test('run.sh opens the application window and keeps its data in the user data folder', async (t) => {
  const display = ':' + (90 + (process.pid % 200));
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1400x900x24'], { stdio: 'ignore' });
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-run-'));
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: data, ZELTA_SKIP_BUILD: '1' };
  await sleep(800);
  const app = spawn('bash', [path.join(ROOT, 'run.sh')], { env, stdio: 'ignore', detached: true });
  t.after(() => {
    try { process.kill(-app.pid, 'SIGKILL'); } catch (e) { /* gone */ }
    try { execFileSync('pkill', ['-9', '-f', data]); } catch (e) { /* gone */ }
    xvfb.kill('SIGKILL');
    fs.rmSync(data, { recursive: true, force: true });
  });
  let win = '';
  for (let i = 0; i < 60 && !win; i++) { await sleep(500); win = findWindow(display, 'زلتا'); }
  assert.ok(win, 'no window titled with the application name');
  await sleep(2500);
  const shots = path.join(BUILD, 'screenshots');
  fs.mkdirSync(shots, { recursive: true });
  const shot = path.join(shots, 'run-sh.png');
  execFileSync('import', ['-window', 'root', shot], { env });
  // A drawn page is far from a flat colour.
  const sd = Number(execFileSync('convert', [shot, '-colorspace', 'gray', '-format', '%[fx:standard_deviation]', 'info:']).toString());
  assert.ok(sd > 0.05, 'the screenshot looks blank: ' + sd);
  // Nothing of the browser's own lies over the page: no bar about a command-line flag, no offer to
  // translate the Arabic page (both are English text at the top of the window).
  const strip = path.join(shots, 'run-sh-top.png');
  execFileSync('convert', [shot, '-crop', '1400x90+0+0', '-resize', '200%', strip]);
  const top = execFileSync('tesseract', [strip, '-', '-l', 'eng'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  assert.doesNotMatch(top, /unsupported|command-line|stability/i, 'a warning bar over the window: ' + top);
  assert.doesNotMatch(top, /English|Translate/i, 'an offer to translate the page: ' + top);
  const profile = path.join(data, 'zelta', 'chromium-profile');
  assert.ok(fs.existsSync(path.join(profile, 'Default')), 'no profile folder under the user data folder');
});
