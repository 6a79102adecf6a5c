'use strict';
// Runs the cross-built view test programs under the test Wine environment against the engine
// test double, and hands back what they printed and what the double recorded.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..', '..');
const winDir = process.env.ZELTA_WIN_DIR || path.join(repo, 'build', 'win');
const envFile = process.env.ZELTA_WINE_ENV || path.join(repo, 'build', 'wine', 'env');
const doubleDir = path.join(winDir, 'double');

function wineEnv() {
  if (!fs.existsSync(envFile)) {
    throw new Error(`no Wine environment at ${envFile}: run tools/test-env/wine.sh start first`);
  }
  const env = {};
  for (const line of fs.readFileSync(envFile, 'utf8').split('\n')) {
    const m = /^([A-Z0-9_]+)='(.*)'$/.exec(line);
    if (m) env[m[1]] = m[2];
  }
  return env;
}

// A Unix path as Wine's Z: drive names it.
function winPath(p) {
  return 'Z:' + path.resolve(p).replace(/\//g, '\\');
}

// run(program, args, options) -> { code, stdout, stderr, log, out(key), outAll(key) }
// options: script (lines for the double), diskLibrary (put the double on the search path),
// closeWhenRunning (title: close that window with the close-button helper once the program
// reports that its loop runs), closeAtOnce (title: close it as soon as it appears), env (more
// environment variables), timeoutMs.
async function run(program, args = [], options = {}) {
  const base = wineEnv();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-wine-'));
  const logFile = path.join(dir, 'double.log');
  const env = { ...process.env, ...base, ZELTA_DOUBLE_LOG: winPath(logFile), ...(options.env || {}) };
  if (options.script) {
    const scriptFile = path.join(dir, 'script.txt');
    fs.writeFileSync(scriptFile, options.script.join('\n') + '\n');
    env.ZELTA_DOUBLE_SCRIPT = winPath(scriptFile);
  }
  if (options.diskLibrary) env.WINEPATH = winPath(doubleDir);
  else delete env.WINEPATH;

  const child = spawn(base.WINE64, [path.join(winDir, program), ...args], { cwd: dir, env });
  let stdout = '';
  let stderr = '';
  let closer = null;
  if (options.closeAtOnce) {
    closer = spawn(base.WINE64, [path.join(winDir, 'zelta-close-window.exe'), options.closeAtOnce],
      { cwd: dir, env, stdio: 'ignore' });
  }
  child.stdout.on('data', (d) => {
    stdout += d;
    if (options.closeWhenRunning && !closer && /^running: 1$/m.test(stdout)) {
      closer = spawn(base.WINE64, [path.join(winDir, 'zelta-close-window.exe'), options.closeWhenRunning],
        { cwd: dir, env, stdio: 'ignore' });
    }
  });
  child.stderr.on('data', (d) => { stderr += d; });
  const timeoutMs = options.timeoutMs || 30000;
  const code = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${program} ${args.join(' ')} did not end within ${timeoutMs} ms\n${stdout}\n${stderr}`));
    }, timeoutMs);
    child.on('exit', (c) => { clearTimeout(timer); resolve(c); });
  });
  if (closer && closer.exitCode === null) await new Promise((r) => closer.on('exit', r));
  stdout = stdout.replace(/\r/g, '');
  stderr = stderr.replace(/\r/g, '');
  const log = fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean) : [];
  fs.rmSync(dir, { recursive: true, force: true });
  const outAll = (key) => stdout.split('\n').filter((l) => l.startsWith(key + ': ')).map((l) => l.slice(key.length + 2));
  return { code, stdout, stderr, log, outAll, out: (key) => outAll(key)[0] };
}

// Diagnostic log entries (standard error) without their date-and-time prefix.
function logEntries(stderr) {
  return stderr.split('\n').map((l) => /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d (.*)$/.exec(l)).filter(Boolean).map((m) => m[1]);
}

// The addresses Wine handed to the desktop's opener, recorded in file (see
// host/test/record-opener.sh). The opener runs asynchronously: wait for the first address, then
// a little longer for any others. The file's folder (from tempFile) is removed afterwards.
async function openedAddresses(file, waitMs = 8000) {
  const read = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let waited = 0; waited < waitMs && read().length === 0; waited += 100) await sleep(100);
  await sleep(1000);
  const addresses = read();
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  return addresses;
}

function tempFile(name) {
  return path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-opener-')), name);
}

module.exports = { run, logEntries, openedAddresses, tempFile, winPath, wineEnv, winDir };
