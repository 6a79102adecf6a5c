// Shared pieces of the cloud suites: the page opened in emulator mode, fresh accounts, and the
// authentication emulator's administrative requests (made with its "owner" credential).
'use strict';
const crypto = require('node:crypto');
const { serve, openApp, waitBoot, tempProfile } = require('../lib/browser');
const CONFIG = require('../../src/config.json');

const EMU = CONFIG.emulator;
const AUTH_ORIGIN = 'http://' + EMU.host + ':' + EMU.authPort;
const FS_ORIGIN = 'http://' + EMU.host + ':' + EMU.firestorePort;
const PASSWORD = 'secret-pass-1';

// Opens the built page in emulator mode (the storage key that boot reads, and the switch itself
// for a page whose boot did not set it).
async function openCloudPage(server, opts = {}) {
  const app = await openApp(server, {
    ...opts, localStorage: { 'zelta.emulator': '1', ...(opts.localStorage || {}) },
  });
  await app.page.evaluate(() => useEmulator(true));
  return app;
}

// One more person working in the same browser: a new tab with its own page state. Sessions that
// are not remembered stay in that tab's memory.
async function openTab(app, server) {
  const page = await app.context.newPage();
  page.on('pageerror', (e) => app.errors.push(e));
  await page.goto(server.url);
  await waitBoot(page);
  await page.evaluate(() => useEmulator(true));
  return page;
}

// An address no other test uses, with some capitals to exercise lower-casing.
function freshEmail(tag) {
  return tag + '.' + Date.now().toString(36) + crypto.randomBytes(3).toString('hex') + '@Zelta-Test.example';
}

// Signs up a new account in the page; returns its session.
async function signUpIn(page, email, remember = false) {
  return page.evaluate(([e, p, r]) => signUp(e, p, r), [email, PASSWORD, remember]);
}

async function authAdmin(path, body) {
  const res = await fetch(AUTH_ORIGIN + '/identitytoolkit.googleapis.com/v1/projects/' + EMU.projectId + path, {
    method: 'POST', headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

// Creates (or re-creates) an account with a chosen user id.
async function createAccountWithUid(localId, email) {
  await authAdmin('/accounts:delete', { localId });
  const ans = await authAdmin('/accounts', { localId, email, password: PASSWORD });
  if (ans.status !== 200) throw new Error('account not created: ' + JSON.stringify(ans.body));
}

module.exports = {
  CONFIG, EMU, AUTH_ORIGIN, FS_ORIGIN, PASSWORD, serve, openCloudPage, openTab, tempProfile, freshEmail, signUpIn,
  authAdmin, createAccountWithUid,
};
