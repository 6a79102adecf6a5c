// Shared pieces of the shell suites: opening the page in local mode or as a signed-in company
// member (the start-up sign-in steps replaced by a script placed after the page's own units),
// waiting for the first drawing, and the screenshot folder.
'use strict';
const fs = require('fs');
const path = require('path');
const { serve, openApp, PAGE } = require('../lib/browser.js');
const { withPageScript } = require('../lib/page-script.js');

const SHOTS = path.join(process.env.ZELTA_BUILD || path.join(__dirname, '..', '..', '..', 'build'), 'screenshots');

// Replaces the cloud steps of start-up: a restored session, the account bootstrap answering
// with `member` (or `state` when given), entering the company, and the loop / update check,
// each logged in window.__bootLog. Nothing goes to the network.
function memberStub({ member, company = { id: 'co_test', name: 'شركة النور', ownerUid: 'owner1' }, state = 'ready' }) {
  return `(() => {
    const log = window.__bootLog = [];
    const realRender = window.render;
    window.render = function () { log.push('render:' + S.accountState); return realRender.apply(this, arguments); };
    window.bootAuth = async () => {
      log.push('bootAuth');
      S.session = { uid: 'uid_member', email: ${JSON.stringify(member.email)}, idToken: 't', refreshToken: 'r', expiresAt: Date.now() + 3600e3 };
      S.user = { uid: 'uid_member', email: ${JSON.stringify(member.email)} };
      return true;
    };
    window.bootstrapAccount = async () => {
      log.push('bootstrapAccount:' + S.accountState);
      S.company = ${JSON.stringify(company)};
      S.member = ${JSON.stringify(member)};
      return ${JSON.stringify(state)};
    };
    // Boot looks the account up through lookUpAccount, which asks the cloud first.
    window.lookUpAccount = () => window.bootstrapAccount();
    window.enterCompany = async () => { log.push('enterCompany'); render(); };
    window.startSyncLoop = () => { log.push('startSyncLoop'); };
    window.checkForUpdate = async () => { log.push('checkForUpdate:' + (document.getElementById('view') ? 'drawn' : 'undrawn')); };
    window.schedulePush = () => {};
    window.syncNow = async () => ({ ok: true, pushed: 0, applied: 0 });
  })();`;
}

// The built page with a script appended after its units (it runs before the content-loaded
// event, so before boot).
function pageWith(script) {
  return withPageScript(fs.readFileSync(PAGE, 'utf8'), script);
}

function htmlRoute(html) {
  return (req, res) => { res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }); res.end(html); };
}

// Serves the plain page; under /<name>.html for each entry of `roles` the page as that signed-in
// member, and for each entry of `scripts` the page with that script after its units.
async function startServer(roles = {}, scripts = {}) {
  const extra = {};
  for (const [name, member] of Object.entries(roles)) extra['/' + name + '.html'] = htmlRoute(pageWith(memberStub(member)));
  for (const [name, script] of Object.entries(scripts)) extra['/' + name + '.html'] = htmlRoute(pageWith(script));
  return serve(extra);
}

const SKIP_AUTH = () => { sessionStorage.setItem('zelta.skipauth', '1'); };

// Opens the page in local mode (sign-in skipped) and waits for the shell to be drawn.
async function openLocal(server, opts = {}) {
  const app = await openApp(server, { init: SKIP_AUTH, ...opts });
  await app.page.waitForSelector('#view');
  return app;
}

// Opens the page variant served under `name` and waits for the shell.
async function openMember(server, name, opts = {}) {
  const app = await openApp({ ...server, url: server.origin + '/' + name + '.html' }, opts);
  await app.page.waitForSelector('#view');
  return app;
}

// A dataset where the first-run setup is done, so no setup dialog interferes.
function setupDoneDB(extra = {}) {
  const at = new Date().toISOString();
  return JSON.stringify({
    version: 1,
    settings: { company: 'متجر الأمل', setupDone: true, warehousesSeeded: true, rev: 2, createdAt: at, updatedAt: at },
    warehouses: [{ id: 'w_1', code: 'W-0001', name: 'المخزن الرئيسي', location: '', keeper: '', rev: 1, createdAt: at, updatedAt: at }],
    ...extra,
  });
}

function shotPath(name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return path.join(SHOTS, name + '.png');
}

module.exports = { startServer, openLocal, openMember, setupDoneDB, shotPath, SKIP_AUTH, SHOTS };
