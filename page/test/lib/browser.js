// Drives Debian's Chromium headless through playwright-core against the built page, served
// from a small static server on the loopback address.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');
const { PAGE_EXTRAS } = require('./page-extras');

const PAGE = process.env.ZELTA_PAGE || path.join(__dirname, '..', '..', '..', 'build', 'page', 'zelta.html');

function chromiumPath() {
  if (process.env.ZELTA_CHROMIUM) return process.env.ZELTA_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try { return execFileSync('sh', ['-c', 'command -v ' + name]).toString().trim(); } catch (e) { /* next */ }
  }
  throw new Error('chromium not found on PATH; set ZELTA_CHROMIUM');
}

const ARGS = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--lang=ar'];

// Serves the folder of the built page (and extra routes given as {path: body|fn}) on 127.0.0.1.
function serve(extra = {}) {
  const root = path.dirname(PAGE);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const route = extra[url.pathname];
    if (typeof route === 'function') return route(req, res);
    if (route !== undefined) { res.writeHead(200); return res.end(route); }
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, ''));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404); return res.end('not found');
    }
    const type = file.endsWith('.html') ? 'text/html; charset=utf-8' : 'application/octet-stream';
    res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    resolve({ origin: 'http://127.0.0.1:' + port, url: 'http://127.0.0.1:' + port + '/' + path.basename(PAGE),
      close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); }) });
  }));
}

// A new browser profile folder, removed when the test process ends (a test may reopen a
// profile after closing its browser, so it stays until then).
const PROFILES = new Set();
function tempProfile(tag = 'zelta') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), tag + '-profile-'));
  PROFILES.add(dir);
  return dir;
}
process.on('exit', () => {
  for (const dir of PROFILES) { try { fs.rmSync(dir, { recursive: true, force: true }); } catch (e) { /* still in use */ } }
});

// Opens the page in a persistent profile (so a second call with the same folder is the same
// device after a restart). opts: userDataDir, args (more launch arguments), viewport,
// localStorage (keys set before the page's scripts run), init (a script run before the page's
// scripts), waitBoot (default true).
async function openApp(server, opts = {}) {
  const userDataDir = opts.userDataDir || tempProfile();
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(), headless: true, args: ARGS.concat(opts.args || []),
    viewport: opts.viewport || { width: 1400, height: 880 }, locale: 'ar-EG',
    timezoneId: opts.timezoneId, acceptDownloads: true,
  });
  if (opts.localStorage) {
    await context.addInitScript((kv) => {
      if (sessionStorage.getItem('__zelta_seeded')) return;
      sessionStorage.setItem('__zelta_seeded', '1');
      for (const [k, v] of Object.entries(kv)) localStorage.setItem(k, v);
    }, opts.localStorage);
  }
  await context.addInitScript({ content: PAGE_EXTRAS });
  if (opts.init) await context.addInitScript(opts.init);
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(server.url + (opts.hash || ''));
  if (opts.waitBoot !== false) await waitBoot(page);
  return { context, page, userDataDir, errors, close: () => context.close() };
}

// The page has booted when its state holds a dataset and the first local load has finished.
async function waitBoot(page) {
  await page.waitForFunction(() => typeof S !== 'undefined' && S.db && S.storeReady === true,
    null, { timeout: 20000 });
}

module.exports = { chromiumPath, serve, openApp, waitBoot, tempProfile, ARGS, PAGE };
