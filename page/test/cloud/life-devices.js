// Devices for the suites of a device's life in a company: each is a browser profile of its own
// that can be closed and started again (the same device after a restart), cut off from the
// emulators and given them back, and that counts its document-store requests by kind.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');
const { waitBoot, chromiumPath, ARGS } = require('../lib/browser');
const { tempProfile, freshEmail, PASSWORD, FS_ORIGIN, AUTH_ORIGIN, EMU } = require('./cloud-page');
const { admin, cycle } = require('./sync-devices');
const { PAGE_EXTRAS } = require('../lib/page-extras');

// The emulator reads its rules file once, at start: the suite hands it the file as it is now.
async function loadRules() {
  const content = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'firestore.rules'), 'utf8');
  const res = await fetch(FS_ORIGIN + '/emulator/v1/projects/' + EMU.projectId + ':securityRules', {
    method: 'PUT', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ rules: { files: [{ name: 'firestore.rules', content }] } }),
  });
  assert.equal(res.status, 200, await res.text());
}

function requestKind(url, method) {
  const verb = /:(\w+)(\?|$)/.exec(url.slice(FS_ORIGIN.length));
  if (verb) return verb[1];
  return method + (url.includes('pageSize=') ? ' list' : ' doc');
}

// Starts the device (again, with the same profile when `dev` is given). opts.cut: the emulators
// do not answer from the start; opts.routes: [pattern, handler] pairs routed from the start;
// opts.init: a script run before the page's.
async function startDevice(server, dev = {}, opts = {}) {
  const d = dev;
  d.dir = d.dir || tempProfile('life');
  d.requests = [];
  d.bodies = [];
  d.errors = [];
  const context = await chromium.launchPersistentContext(d.dir, {
    executablePath: chromiumPath(), headless: true, args: ARGS, viewport: { width: 1400, height: 880 },
    locale: 'ar-EG', acceptDownloads: true,
  });
  await context.addInitScript(() => localStorage.setItem('zelta.emulator', '1'));
  await context.addInitScript({ content: PAGE_EXTRAS });
  d.app = { context, close: () => context.close() };
  if (opts.cut) await cutOff(d);
  for (const [pattern, handler] of opts.routes || []) await context.route(pattern, handler);
  if (opts.init) await context.addInitScript(opts.init);
  d.page = context.pages()[0] || await context.newPage();
  d.logs = [];
  d.page.on('pageerror', (e) => d.errors.push(e));
  d.page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') d.logs.push(m.text()); });
  d.page.on('request', (r) => {
    if (!r.url().startsWith(FS_ORIGIN) || r.method() === 'OPTIONS') return;
    d.requests.push(requestKind(r.url(), r.method()));
    d.bodies.push(r.postData() || '');
  });
  await d.page.goto(server.url);
  await waitBoot(d.page);
  // Start-up has finished once the loop runs (after the entry into the company, if any).
  await d.page.waitForFunction(() => LIFE.timer !== null, null, { timeout: 30000 });
  // The first-run check of start-up looks again after a short delay; the suites begin after it.
  await d.page.waitForTimeout(600);
  return d;
}

async function stopDevice(d) { if (d && d.app) { await d.app.close(); d.app = null; } }

// No request reaches the emulators (the page's own origin still loads).
async function cutOff(d) {
  d.cut = true;
  const abort = (route) => route.abort('internetdisconnected');
  for (const origin of [FS_ORIGIN, AUTH_ORIGIN]) await d.app.context.route(origin + '/**', abort);
}

async function reconnect(d) {
  d.cut = false;
  for (const origin of [FS_ORIGIN, AUTH_ORIGIN]) await d.app.context.unroute(origin + '/**');
}

// Signs the device up with a new address and creates a company, entering it as the company gate
// does; answers { email, uid, companyId }.
async function ownerWithCompany(d, name = 'شركة') {
  const email = freshEmail('owner');
  const session = await d.page.evaluate(([e, p]) => signUp(e, p, true), [email, PASSWORD]);
  const companyId = await d.page.evaluate(async (n) => {
    const id = await createCompany(n, 'المالك');
    S.accountState = 'ready';
    await enterCompany();
    return id;
  }, name);
  return { email, uid: session.uid, companyId };
}

// Signs in with an existing address and enters its company as a sign-in does.
async function signInAndEnter(d, email) {
  await d.page.evaluate(async ([e, p]) => { await signIn(e, p, true); await afterAuth(); }, [email, PASSWORD]);
}

// Waits until no cycle, migration or delayed push is running.
// Settled: no cycle under way or waiting, no number-block refill (which a cycle starts and does
// not wait for) still out, and the store holding all of it.
async function settle(d) {
  await d.page.waitForFunction(() => !S.syncing && !SYNC.timer && !NUMBERS.refilling && !hasUnsaved() && !STORE.inflight.size,
    null, { timeout: 30000 });
}

// Local records for a device that has been used without a company.
async function addLocalRecords(d, n, tag) {
  await d.page.evaluate(([count, t]) => {
    for (let i = 0; i < count; i++) insert('customers', { id: 'c_' + t + '_' + i, code: 'C-' + t + i, name: 'عميل ' + i });
  }, [n, tag]);
}


// Puts a new account into the company with a role (the emulator's administrative credential
// stands in for the invite) and signs it in on the device, entering as a sign-in does.
async function memberOf(d, companyId, role) {
  const email = freshEmail(role);
  const session = await d.page.evaluate(([e, p]) => signUp(e, p, true), [email, PASSWORD]);
  await admin('PATCH', '/companies/' + companyId + '/members/' + session.uid, { fields: {
    email: { stringValue: session.email }, name: { stringValue: role }, role: { stringValue: role },
    active: { booleanValue: true }, joinedAt: { stringValue: new Date().toISOString() } } });
  await admin('PATCH', '/users/' + session.uid, { fields: { email: { stringValue: session.email },
    companyId: { stringValue: companyId }, companyName: { stringValue: 'شركة' } } });
  return { email, uid: session.uid };
}

// The number of record documents in the company's data.
async function cloudCount(companyId) {
  const ans = await admin('POST', '/companies/' + companyId + ':runAggregationQuery', {
    structuredAggregationQuery: { structuredQuery: { from: [{ collectionId: 'data' }] }, aggregations: [{ alias: 'n', count: {} }] },
  });
  const row = Array.isArray(ans.body) ? ans.body.find((r) => r.result) : null;
  if (!row) throw new Error('count refused: ' + JSON.stringify(ans.body));
  return Number(row.result.aggregateFields.n.integerValue);
}

// Leaves the device at most `keep` numbers of its sales block, so that a suite runs past the
// block with a few sales instead of a block's worth.
const shrinkSalesBlock = (d, keep) => d.page.evaluate((k) => {
  const v = companyBlocks();
  const list = (v.blocks.sales || []).filter(([from, to]) => from <= to);
  v.blocks.sales = list.length ? [[list[0][0], Math.min(list[0][1], list[0][0] + k - 1)]] : [];
  storeNumberBlocks(v);
}, keep);

// `n` cash sales of one item (its warehouse, product and opening stock made at the first);
// answers their numbers.
const sellCash = (d, n) => d.page.evaluate((count) => {
  if (!byId('warehouses', 'w_s')) insert('warehouses', { id: 'w_s', code: 'W-S', name: 'المخزن' });
  if (!byId('products', 'p_s')) insert('products', { id: 'p_s', code: 'P-S', name: 'صنف', price: 10, cost: 5 });
  if (!byId('stockmoves', 'm_s')) insert('stockmoves', { id: 'm_s', kind: 'opening', productId: 'p_s', warehouseId: 'w_s', qty: 100000, unitCost: 5 });
  const out = [];
  for (let i = 0; i < count; i++) {
    out.push(createInvoice({ type: 'sale', warehouseId: 'w_s', lines: [{ productId: 'p_s', qty: 1, price: 10 }], paid: 10 }).number);
  }
  return out;
}, n);

// The numbers of the sales the device holds, and the numbers a list holds more than once.
const saleNumbers = (d) => d.page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale').map((i) => i.number));
const dupes = (list) => list.filter((n, i) => list.indexOf(n) !== i);

// Two tills of one company: the owner's (A) and a cashier's (B), both entered and settled.
async function ownerAndCashier(server) {
  const A = await startDevice(server);
  const B = await startDevice(server);
  const co = await ownerWithCompany(A);
  await settle(A);
  await memberOf(B, co.companyId, 'cashier');
  await B.page.evaluate(() => afterAuth());
  await settle(B);
  return { A, B, co };
}

module.exports = {
  ownerAndCashier, sellCash, saleNumbers, dupes, loadRules, startDevice, stopDevice, cutOff, reconnect, ownerWithCompany, signInAndEnter, memberOf, settle, cycle, addLocalRecords,
  cloudCount, shrinkSalesBlock,
};
