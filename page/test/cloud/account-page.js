// Shared pieces of the account suites: the account screens driven through their forms, the
// authentication emulator's out-of-band codes (the verification mail), and reads of the
// document store that go around its rules (the emulator's "owner" credential).
'use strict';
const fs = require('fs');
const path = require('path');
const { AUTH_ORIGIN, FS_ORIGIN, EMU, PASSWORD, oobCode } = require('./cloud-page');

const SHOTS = path.join(process.env.ZELTA_BUILD || path.join(__dirname, '..', '..', '..', 'build'), 'screenshots');
const SIZES = [{ width: 1400, height: 880 }, { width: 390, height: 844 }];

function shotPath(name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return path.join(SHOTS, name + '.png');
}

const DOCS = FS_ORIGIN + '/v1/projects/' + EMU.projectId + '/databases/(default)/documents';
const ADMIN = { Authorization: 'Bearer owner', 'Content-Type': 'application/json' };

// A document as the store holds it (fields decoded by the page's rules of encoding), or null.
async function adminGet(docPath) {
  const res = await fetch(DOCS + '/' + docPath.split('/').map(encodeURIComponent).join('/'), { headers: ADMIN });
  if (res.status === 404) return null;
  if (res.status !== 200) throw new Error('admin read ' + docPath + ': ' + res.status);
  return decodeFields((await res.json()).fields);
}

async function adminPut(docPath, fields) {
  const res = await fetch(DOCS + '/' + docPath.split('/').map(encodeURIComponent).join('/'), {
    method: 'PATCH', headers: ADMIN, body: JSON.stringify({ fields: encodeFields(fields) }),
  });
  if (res.status !== 200) throw new Error('admin write ' + docPath + ': ' + res.status + ' ' + await res.text());
}

// The companies whose owner is this user id.
async function companiesOf(uid) {
  const res = await fetch(DOCS + ':runQuery', {
    method: 'POST', headers: ADMIN, body: JSON.stringify({ structuredQuery: {
      from: [{ collectionId: 'companies' }],
      where: { fieldFilter: { field: { fieldPath: 'ownerUid' }, op: 'EQUAL', value: { stringValue: uid } } },
    } }),
  });
  return (await res.json()).filter((r) => r.document).map((r) => r.document.name.split('/').pop());
}

function encodeFields(o) {
  const out = {};
  for (const [k, v] of Object.entries(o)) {
    if (v === null) out[k] = { nullValue: null };
    else if (typeof v === 'boolean') out[k] = { booleanValue: v };
    else if (Number.isInteger(v)) out[k] = { integerValue: String(v) };
    else out[k] = { stringValue: String(v) };
  }
  return out;
}

function decodeFields(fields) {
  const out = {};
  for (const [k, v] of Object.entries(fields || {})) {
    if ('integerValue' in v) out[k] = Number(v.integerValue);
    else if ('booleanValue' in v) out[k] = v.booleanValue;
    else if ('nullValue' in v) out[k] = null;
    else out[k] = v.stringValue ?? v.doubleValue ?? v.timestampValue;
  }
  return out;
}

// How many verification mails the authentication emulator has sent to an address.
async function verifyMailCount(email) {
  const res = await fetch(AUTH_ORIGIN + '/emulator/v1/projects/' + EMU.projectId + '/oobCodes');
  return ((await res.json()).oobCodes || []).filter((c) => c.email === email.toLowerCase() && c.requestType === 'VERIFY_EMAIL').length;
}

// Applies the address's latest verification code, as the person opening the mail's link; the
// page learns of it only with a new token.
async function followVerificationLink(email) {
  const code = await oobCode(email, 'VERIFY_EMAIL');
  const res = await fetch(AUTH_ORIGIN + '/identitytoolkit.googleapis.com/v1/accounts:update?key=' + EMU.apiKey, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ oobCode: code }),
  });
  if (res.status !== 200) throw new Error('verification refused: ' + await res.text());
}

// Fills the sign-in view in its current mode and submits it by its button.
async function submitAuthForm(page, { name, email, password = PASSWORD, remember = true }) {
  if (name !== undefined) await page.fill('#su-name', name);
  await page.fill('#li-email', email);
  await page.fill('#li-pass', password);
  await page.setChecked('#li-remember', remember);
  await page.click('#li-btn');
}

async function signUpThroughForm(page, fields) {
  if (await page.$('#su-name') === null) await page.click('.auth-toggle');
  await submitAuthForm(page, fields);
}

// Waits for a gate card (by its class) and returns its text.
async function gateCard(page, cls) {
  await page.waitForSelector('.acct .' + cls, { timeout: 15000 });
  return page.textContent('.acct .' + cls);
}

// Runs a step and returns the text of the first toast it shows (older toasts removed first).
async function toastOf(page, step) {
  await page.evaluate(() => { const box = document.getElementById('toasts'); if (box) box.innerHTML = ''; });
  await step();
  await page.waitForSelector('#toasts .toast', { timeout: 15000 });
  return page.textContent('#toasts .toast');
}

module.exports = {
  SHOTS, SIZES, shotPath, adminGet, adminPut, companiesOf, verifyMailCount, followVerificationLink, submitAuthForm,
  signUpThroughForm, gateCard, toastOf,
};
