// Shared pieces of the cloud suites: the page opened in emulator mode, fresh accounts, and the
// authentication emulator's administrative requests (made with its "owner" credential).
'use strict';
const crypto = require('node:crypto');
const { chromium } = require('playwright-core');
const { serve, openApp, waitBoot, tempProfile, chromiumPath, ARGS } = require('../lib/browser');
const CONFIG = require('../../src/config.json');
const { PAGE_EXTRAS } = require('../lib/page-extras');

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

// One more person beside the first: a page in a browser context of its own (its own storage, so
// its own window of the store), in one browser that the app's people share and that closes with
// the app.
async function openTab(app, server) {
  if (!app.guests) {
    app.guests = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: ARGS });
    const close = app.close;
    app.close = async () => { await app.guests.close(); await close(); };
  }
  const context = await app.guests.newContext({ viewport: { width: 1400, height: 880 }, locale: 'ar-EG' });
  await context.addInitScript(() => localStorage.setItem('zelta.emulator', '1'));
  await context.addInitScript({ content: PAGE_EXTRAS });
  const page = await context.newPage();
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

// The publisher's account: one fixed uid that several suites sign in with, perhaps at the same
// time, so it is made once with one address and password and never replaced under another suite.
// Its address is not the publisher's address of the settings, which a suite gives to accounts of
// other uids to test the rule by address.
async function publisherAccount() {
  const email = 'publisher-uid@zelta-test.example';
  const found = await authAdmin('/accounts:lookup', { localId: [CONFIG.publisher.uid] });
  const exists = !!(found.body && found.body.users && found.body.users.length);
  let ans = exists ? null : await authAdmin('/accounts', { localId: CONFIG.publisher.uid, email, password: PASSWORD });
  // Made before (or by another suite meanwhile): set to the same address and password.
  if (!ans || ans.status !== 200) ans = await authAdmin('/accounts:update', { localId: CONFIG.publisher.uid, email, password: PASSWORD });
  if (ans.status !== 200) throw new Error('publisher account not ready: ' + JSON.stringify(ans.body));
  return email;
}

// Creates (or re-creates) an account with a chosen user id.
async function createAccountWithUid(localId, email) {
  await authAdmin('/accounts:delete', { localId });
  const ans = await authAdmin('/accounts', { localId, email, password: PASSWORD });
  if (ans.status !== 200) throw new Error('account not created: ' + JSON.stringify(ans.body));
}

// The newest out-of-band code of one kind that the authentication emulator holds for an address
// (the emulator keeps the mails it would have sent).
async function oobCode(email, requestType) {
  const res = await fetch(AUTH_ORIGIN + '/emulator/v1/projects/' + EMU.projectId + '/oobCodes');
  const codes = ((await res.json()).oobCodes || []).filter((c) => String(c.email).toLowerCase() === email.toLowerCase() && c.requestType === requestType);
  if (!codes.length) throw new Error('no ' + requestType + ' code for ' + email);
  return codes[codes.length - 1].oobCode;
}

// Verifies the address of the page's session as its holder would: the page asks for the mail,
// the link's code is applied, and the page renews its token so that it carries the verified claim.
async function verifyAddress(page) {
  const email = await page.evaluate(() => sendVerificationMail());
  const code = await oobCode(email, 'VERIFY_EMAIL');
  const res = await fetch(AUTH_ORIGIN + '/identitytoolkit.googleapis.com/v1/accounts:update?key=' + EMU.apiKey, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ oobCode: code }),
  });
  if (res.status !== 200) throw new Error('verification code refused: ' + await res.text());
  await page.evaluate(() => refreshToken());
}

module.exports = {
  CONFIG, EMU, AUTH_ORIGIN, FS_ORIGIN, PASSWORD, serve, openCloudPage, openTab, tempProfile, freshEmail, signUpIn,
  authAdmin, createAccountWithUid, publisherAccount, oobCode, verifyAddress,
};
