'use strict';
// The cloud's access rules (firestore.rules, loaded into the Firestore emulator by this suite) as
// seen by five people: the owner of a company, a sales member, a cashier, a viewer, and a stranger
// signed in without a company. Each row of the tables is a request the page makes with its own
// functions; its expected outcome for the five, in that order, is "a" (allowed), "d" (refused
// with 403) or "-" (does not apply). An attack stands next to the honest request it resembles.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  serve, openCloudPage, openTab, freshEmail, signUpIn, verifyAddress, createAccountWithUid, authAdmin, PASSWORD, CONFIG,
  FS_ORIGIN, EMU,
} = require('./cloud-page');

// The emulator reads its rules file once, at start: the suite hands it the file as it is now.
async function loadRules() {
  const content = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'firestore.rules'), 'utf8');
  const res = await fetch(FS_ORIGIN + '/emulator/v1/projects/' + EMU.projectId + ':securityRules', {
    method: 'PUT', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ rules: { files: [{ name: 'firestore.rules', content }] } }),
  });
  const answer = await res.text();
  assert.equal(res.status, 200, answer);
  assert.doesNotMatch(answer, /"severity"/, 'the rules compile without warnings');
}

const ACTORS = ['owner', 'sales', 'cashier', 'viewer', 'stranger'];

let server;
let app;
const tabs = {};
const ctx = { uids: {}, emails: {} };

before(async () => {
  await loadRules();
  server = await serve();
  app = await openCloudPage(server);
  for (const who of [...ACTORS, 'rival', 'target']) {
    const page = who === 'owner' ? app.page : await openTab(app, server);
    ctx.emails[who] = freshEmail(who).toLowerCase();
    const s = await signUpIn(page, ctx.emails[who]);
    ctx.uids[who] = s.uid;
    tabs[who] = page;
  }
  ctx.cid = await tabs.owner.evaluate(() => createCompany('شركة القواعد', 'المالك'));
  for (const role of ['sales', 'cashier', 'viewer']) {
    await tabs.owner.evaluate(([e, r]) => inviteMember(e, r), [ctx.emails[role], role]);
    await verifyAddress(tabs[role]);
    const state = await tabs[role].evaluate(async () => { const st = await bootstrapAccount(); await joinCompany(S.pendingInvite, ''); return st; });
    assert.equal(state, 'invited');
  }
  ctx.rivalCid = await tabs.rival.evaluate(() => createCompany('شركة أخرى', ''));
  await tabs.rival.evaluate((e) => inviteMember(e, 'sales'), ctx.emails.target);
  // One open invite per person for the revocation row, and per person the owner's records that
  // the update rows write over.
  for (const who of ACTORS) {
    await tabs.owner.evaluate((e) => inviteMember(e, 'viewer'), 'revoke-' + who + '-' + ctx.emails[who]);
  }
  const statuses = await tabs.owner.evaluate(async (c) => {
    const out = [];
    const at = nowISO();
    const by = { createdAt: at, updatedAt: at, createdBy: 'u_owner', createdByUid: c.uids.owner };
    const line = { productId: 'p1', qty: 1, price: 10, discount: 0, total: 10 };
    for (const w of c.actors) {
      const seeds = [
        ['invoices', 'inv_pur_' + w, { type: 'purchase', number: 'PUR-0001', lines: [line], paid: 0, total: 10, rev: 1, ...by }],
        ['invoices', 'inv_sale_' + w, { type: 'sale', number: 'INV-0001', lines: [line], paid: 10, total: 10, status: 'approved', rev: 3, ...by }],
        ['customers', 'c_' + w, { name: 'عميل', code: 'C-0001', rev: 3, ...by }],
        ['audit', 'a_' + w, { ts: at, actor: 'u_owner', action: 'create', coll: 'customers', refId: 'c_' + w, label: 'C-0001', rev: 1, updatedAt: at }],
        ['vouchers', 'v_' + w, { kind: 'receipt', number: 'RC-0001', amount: 50, partyId: 'c_' + w, status: 'approved', rev: 3, ...by }],
        ['vouchers', 'vx_' + w, { kind: 'gift', number: 'GF-0001', amount: 5, status: 'approved', rev: 1, ...by }],
        ['stockmoves', 'm_' + w, { kind: 'sale', qty: -2, productId: 'p1', warehouseId: 'w1', unitCost: 4, rev: 1, createdAt: at, updatedAt: at }],
      ];
      for (const [coll, id, rec] of seeds) {
        out.push((await putDoc('companies/' + c.cid + '/data/' + coll + '_' + id, { id, ...rec }, { kind: coll, createOnly: true })).status);
      }
    }
    return out;
  }, { ...ctx, actors: ACTORS });
  assert.ok(statuses.every((st) => st === 200), statuses.join(','));
});
after(async () => { await app.close(); await server.close(); });

// Runs one request as `who`; the request function gets { ...ctx, me, other, data } (data: the
// row's own values) and returns the HTTP status (or an array of statuses, the worst of which
// counts). "b" is the service's 400, for values it will not even store.
async function outcome(who, fn, data) {
  const other = who === 'owner' ? 'sales' : 'owner';
  const status = await tabs[who].evaluate(fn, { ...ctx, me: who, other, data });
  const statuses = [].concat(status);
  if (statuses.some((s) => s === 403)) return 'd';
  if (statuses.some((s) => s === 400)) return 'b';
  if (statuses.every((s) => (s >= 200 && s < 300) || s === 404)) return 'a';
  return 'status ' + statuses.join(',');
}

async function checkTable(rows) {
  const failures = [];
  for (const [label, expected, fn, data] of rows) {
    for (let i = 0; i < ACTORS.length; i++) {
      if (expected[i] === '-') continue;
      const got = await outcome(ACTORS[i], fn, data);
      if (got !== expected[i]) failures.push(label + ' / ' + ACTORS[i] + ': expected ' + expected[i] + ', got ' + got);
    }
  }
  assert.deepEqual(failures, []);
}

describe('account documents', () => {
  test('pointers, members, companies and invites', async () => {
    await checkTable([
      ['read own pointer', 'aaaaa', () => fsFetch(userPath()).then((a) => a.status)],
      ['write own pointer', 'aaaaa', (c) => putDoc(userPath(), { email: c.emails[c.me], updatedAt: nowISO() }).then((a) => a.status)],
      ['write another person\'s pointer', 'ddddd', (c) => putDoc('users/' + c.uids[c.other], { note: 'x' }).then((a) => a.status)],
      ['read own member document (absent for the stranger)', 'aaaaa',
        (c) => fsFetch('companies/' + c.cid + '/members/' + c.uids[c.me]).then((a) => a.status)],
      ['read another member\'s document', 'adddd',
        (c) => fsFetch('companies/' + c.cid + '/members/' + c.uids[c.me === 'cashier' ? 'viewer' : 'cashier']).then((a) => a.status)],
      ['list the members', 'adddd', (c) => fsFetch('companies/' + c.cid + '/members', { query: 'pageSize=100' }).then((a) => a.status)],
      ['rewrite another member\'s document', 'adddd',
        (c) => putDoc('companies/' + c.cid + '/members/' + c.uids[c.me === 'viewer' ? 'cashier' : 'viewer'], { active: true }).then((a) => a.status)],
      ['raise own role to owner', 'adddd',
        (c) => putDoc('companies/' + c.cid + '/members/' + c.uids[c.me], { role: 'owner' }).then((a) => a.status)],
      ['change a member\'s role', 'adddd',
        (c) => putDoc('companies/' + c.cid + '/members/' + c.uids.viewer, { role: 'viewer' }).then((a) => a.status)],
      ['give a member the owner role', 'ddddd',
        (c) => putDoc('companies/' + c.cid + '/members/' + c.uids.viewer, { role: 'owner' }).then((a) => a.status)],
      ['write a member name of 301 characters', 'ddddd',
        (c) => putDoc('companies/' + c.cid + '/members/' + c.uids.viewer, { name: 'م'.repeat(301) }).then((a) => a.status)],
      ['join the company without an invite', '----d',
        (c) => putDoc('companies/' + c.cid + '/members/' + c.uids[c.me], { email: c.emails[c.me], name: '', role: 'sales', active: true, joinedAt: nowISO() },
          { createOnly: true }).then((a) => a.status)],
      ['create a company with its first member', 'aaaaa', async (c) => {
        const id = 'co_' + c.uids[c.me].slice(0, 6) + '_' + Date.now().toString(36);
        const now = nowISO();
        const co = await putDoc('companies/' + id, { name: 'ثانية', ownerUid: c.uids[c.me], createdAt: now, rev: 1 }, { createOnly: true });
        const m = await putDoc('companies/' + id + '/members/' + c.uids[c.me], { email: c.emails[c.me], name: '', role: 'owner', active: true, joinedAt: now }, { createOnly: true });
        return [co.status, m.status];
      }],
      ['create a company in another person\'s name', 'ddddd', (c) => putDoc('companies/co_' + c.me + '_' + Date.now().toString(36),
        { name: 'x', ownerUid: c.uids[c.other], createdAt: nowISO(), rev: 1 }, { createOnly: true }).then((a) => a.status)],
      ['write an invite of the company', 'adddd', (c) => {
        const email = 'new-' + c.me + '-' + Date.now() + '@zelta-test.example';
        return putDoc(invitePath(email), { email, companyId: c.cid, companyName: '', role: 'cashier', used: false, invitedBy: c.uids[c.me],
          invitedByEmail: c.emails[c.me], createdAt: nowISO(), expiresAt: new Date(Date.now() + 864e5).toISOString(), rev: 1 }, { createOnly: true }).then((a) => a.status);
      }],
      ...[['expiring in 30 days less a minute', 30 * 864e5 - 6e4, 'role', 'sales', 'adddd'],
        ['expiring in 31 days', 31 * 864e5, 'role', 'sales', 'ddddd'],
        ['expiring at no time', 'soon', 'role', 'sales', 'ddddd'],
        ['with the owner role', 864e5, 'role', 'owner', 'ddddd'],
        ['with a role that is none', 864e5, 'role', 'admin', 'ddddd'],
        ['with a company name of 301 characters', 864e5, 'companyName', 'ش'.repeat(301), 'ddddd'],
      ].map(([label, expiry, field, value, expected]) => ['write an invite ' + label, expected, (c) => {
        const email = 'new-' + c.me + '-' + Date.now() + Math.random().toString(36).slice(2, 6) + '@zelta-test.example';
        const expiresAt = typeof c.data.expiry === 'number' ? new Date(Date.now() + c.data.expiry).toISOString() : c.data.expiry;
        return putDoc(invitePath(email), { email, companyId: c.cid, companyName: '', role: 'cashier', used: false, invitedBy: c.uids[c.me],
          createdAt: nowISO(), expiresAt, rev: 1, [c.data.field]: c.data.value }, { createOnly: true }).then((a) => a.status);
      }, { expiry, field, value }]),
      ['read the viewer\'s invite (own for the viewer)', 'addad', (c) => fsFetch(invitePath(c.emails.viewer)).then((a) => a.status)],
      ['mark own invite used', '-aaa-', async (c) => {
        const inv = await getDoc(invitePath(c.emails[c.me]));
        const { __updateTime, ...fields } = inv;
        return (await putDoc(invitePath(c.emails[c.me]), { ...fields, used: true, usedAt: nowISO() })).status;
      }],
      ['change the role in own invite', '-ddd-', (c) => putDoc(invitePath(c.emails[c.me]), { role: 'owner' }).then((a) => a.status)],
      ['revoke an invite of the company', 'adddd',
        (c) => fsFetch(invitePath('revoke-' + c.me + '-' + c.emails[c.me]), { method: 'DELETE' }).then((a) => a.status)],
      ['read another company\'s invite', 'ddddd', (c) => fsFetch(invitePath(c.emails.target)).then((a) => a.status)],
      ['take over another company\'s invite', 'ddddd', (c) => putDoc(invitePath(c.emails.target), { email: c.emails.target, companyId: c.cid,
        role: 'sales', used: false, invitedBy: c.uids[c.me] }).then((a) => a.status)],
      ['create an invite over another company\'s invite (409, not a takeover)', 'a----', async (c) => {
        const a = await putDoc(invitePath(c.emails.target), { email: c.emails.target, companyId: c.cid, role: 'sales', used: false,
          invitedBy: c.uids[c.me], expiresAt: new Date(Date.now() + 864e5).toISOString() }, { createOnly: true });
        return a.status === 409 ? 200 : a.status;
      }],
    ]);
  });
});

// A change of the last number of a kind of document in the company's counter, as the devices
// reserve their blocks of numbers.
const raiseCounter = (c) => fsCall('', 'commit', { writes: [{ transform: { document: docName('companies/' + c.cid + '/counters/' + c.data.kind),
  fieldTransforms: [{ fieldPath: 'last', increment: { integerValue: String(c.data.by) } }] } }] }).then((a) => a.status);

describe('number counters', () => {
  test('members that number a kind raise its counter, nobody lowers it', async () => {
    await checkTable([
      ['raise the counter of sales invoices', 'aaadd', raiseCounter, { kind: 'sales', by: 50 }],
      ['raise the counter of receipts', 'aaadd', raiseCounter, { kind: 'receipt', by: 50 }],
      ['raise the counter of purchase invoices', 'adddd', raiseCounter, { kind: 'purchase', by: 50 }],
      ['raise the counter of payments', 'adddd', raiseCounter, { kind: 'payment', by: 50 }],
      ['lower the counter of sales invoices', 'ddddd', raiseCounter, { kind: 'sales', by: -10 }],
      ['raise the counter of sales invoices by nothing', 'ddddd', raiseCounter, { kind: 'sales', by: 0 }],
      ['write the counter of sales invoices back to 1', 'ddddd',
        (c) => putDoc('companies/' + c.cid + '/counters/sales', { last: 1 }).then((a) => a.status)],
      ['write another field into a counter', 'ddddd',
        (c) => putDoc('companies/' + c.cid + '/counters/sales', { last: 1e9, note: 'x' }).then((a) => a.status)],
      ['read the counter of sales invoices', 'aaaad', (c) => fsFetch('companies/' + c.cid + '/counters/sales').then((a) => a.status)],
    ]);
  });
});

// Sample records and who may write each, from the role table of the write check.
const LINE = { productId: 'p1', qty: 1, price: 10, discount: 0, total: 10 };
const RECORDS = [
  ['customers', {}, 'aaadd'],
  ['customers', { deleted: true }, 'adddd'],
  ['audit', { action: 'create' }, 'aaadd'],
  ['suppliers', {}, 'adddd'],
  ['products', {}, 'adddd'],
  ['warehouses', {}, 'adddd'],
  ['appusers', {}, 'adddd'],
  ['categories', {}, 'adddd'],
  ['invoices', { type: 'sale', lines: [LINE], paid: 0 }, 'aaadd'],
  ['invoices', { type: 'purchase', lines: [LINE], paid: 0 }, 'adddd'],
  ['vouchers', { kind: 'receipt', amount: 10 }, 'aaadd'],
  ['vouchers', { kind: 'expense', amount: 10 }, 'aaadd'],
  ['vouchers', { kind: 'income', amount: 10.5 }, 'aaadd'],
  ['vouchers', { kind: 'payment', amount: 10 }, 'adddd'],
  ['vouchers', { kind: 'gift', amount: 10 }, 'adddd'],
  ['returns', { type: 'sale_return' }, 'aaadd'],
  ['returns', { type: 'purchase_return' }, 'aaddd'],
  ['stockmoves', { kind: 'sale', qty: -1 }, 'aaadd'],
  ['stockmoves', { kind: 'sale_cancel', qty: 1 }, 'aaadd'],
  ['stockmoves', { kind: 'sale_return', qty: 0.5 }, 'aaadd'],
  ['stockmoves', { kind: 'sale_return_cancel', qty: -0.5 }, 'aaadd'],
  ['stockmoves', { kind: 'purchase_return', qty: -1 }, 'aaddd'],
  ['stockmoves', { kind: 'purchase_return_cancel', qty: 1 }, 'aaddd'],
  ['stockmoves', { kind: 'purchase', qty: 3 }, 'adddd'],
  ['stockmoves', { kind: 'transfer_in', qty: 3 }, 'adddd'],
  ['stockmoves', { kind: 'opening', qty: -3 }, 'adddd'],
];

// Creates one new record per row and person; the cloud's answer must be the row's, and the page's
// own check of what it sends (the role's write check and the record checks) must agree with it
// for every member (the stranger's device has no role). A row may carry its own label.
async function checkRecordWrites(rows) {
  const failures = [];
  for (const [coll, fields, expected, name] of rows) {
    for (let i = 0; i < ACTORS.length; i++) {
      const who = ACTORS[i];
      const got = await tabs[who].evaluate(async (c) => {
        const id = 'r_' + c.me + '_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
        const rec = { id, ...c.fields, rev: 1, createdAt: nowISO(), updatedAt: nowISO() };
        const ans = await putDoc('companies/' + c.cid + '/data/' + c.coll + '_' + id, rec, { kind: c.coll, createOnly: true });
        return { status: ans.status, role: canRoleWrite(c.coll, rec), problem: recordProblem(c.coll, rec) };
      }, { ...ctx, me: who, coll, fields });
      const label = (name || coll + ' ' + JSON.stringify(fields)) + ' / ' + who;
      const cloud = got.status === 403 ? 'd' : got.status === 200 ? 'a' : 'status ' + got.status;
      if (cloud !== expected[i]) failures.push(label + ': cloud ' + cloud + ', expected ' + expected[i]);
      if (who !== 'stranger' && (got.role && got.problem === null) !== (expected[i] === 'a')) {
        failures.push(label + ': canRoleWrite ' + got.role + ', recordProblem ' + got.problem);
      }
    }
  }
  assert.deepEqual(failures, []);
}

describe('company records and the update record', () => {
  test('record writes follow the write check of the member\'s role; others are refused with 403', async () => {
    await checkRecordWrites(RECORDS);
    const noRecord = await tabs.cashier.evaluate(() => [canRoleWrite('returns'), canRoleWrite('stockmoves'), canRoleWrite('customers')]);
    assert.deepEqual(noRecord, [false, false, true]);
  });

  test('reads, the settings, overwrites and the update record', async () => {
    await checkTable([
      ['list the company\'s records', 'aaaad', (c) => fsFetch('companies/' + c.cid + '/data', { query: 'pageSize=5' }).then((a) => a.status)],
      ['write the settings', 'adddd', (c) => putDoc('companies/' + c.cid + '/data/settings_main', { company: 'x', rev: 2 }, { kind: 'settings' }).then((a) => a.status)],
      ['overwrite a purchase invoice', 'adddd', (c) => putDoc('companies/' + c.cid + '/data/invoices_inv_pur_' + c.me,
        { id: 'inv_pur_' + c.me, type: 'purchase', total: 1, rev: 2 }, { kind: 'invoices' }).then((a) => a.status)],
      ['overwrite a purchase invoice as a sale', 'ddddd', (c) => putDoc('companies/' + c.cid + '/data/invoices_inv_pur_' + c.me,
        { id: 'inv_pur_' + c.me, type: 'sale', total: 1, rev: 3 }, { kind: 'invoices' }).then((a) => a.status)],
      ['read another company\'s records', 'ddddd', (c) => fsFetch('companies/' + c.rivalCid + '/data', { query: 'pageSize=5' }).then((a) => a.status)],
      ['read the update record', 'aaaaa', () => fsFetch('app/update').then((a) => a.status)],
      ['write the update record', 'ddddd', () => fsFetch('app/update', { method: 'PATCH', body: encDoc({ name: '9.9.9', code: 999, rev: 1 }) }).then((a) => a.status)],
    ]);
  });

  test('the update record is listed without signing in and written by the publisher only', async () => {
    const email = freshEmail('publisher').toLowerCase();
    await createAccountWithUid(CONFIG.publisher.uid, email);
    const page = await openTab(app, server);
    await page.evaluate(([e, p]) => signIn(e, p, false), [email, PASSWORD]);
    const written = await page.evaluate(() => fsFetch('app/update', {
      method: 'PATCH', body: encDoc({ name: '1.2.18', code: 26, notes: 'سطر', apkUrl: null, exeUrl: null, publishedAt: nowISO(), rev: 1, updatedAt: nowISO() }),
    }).then((a) => a.status));
    assert.equal(written, 200);
    const other = await tabs.owner.evaluate(() => fsFetch('app', { method: 'GET' }).then((a) => a.status));
    assert.equal(other, 200);
    const publicList = await page.evaluate(async () => {
      S.session = null;
      const ans = await apiFetch(fsBase() + '/app?key=' + encodeURIComponent(apiKey()) + '&pageSize=5');
      return { status: ans.status, names: ((ans.body && ans.body.documents) || []).map((d) => d.name.split('/').pop()), code: decMap(ans.body.documents[0].fields).code };
    });
    assert.deepEqual(publicList, { status: 200, names: ['update'], code: 26 });

    // The publisher's address counts only once the service has verified it.
    const byAddress = [];
    for (const verified of [false, true]) {
      const tab = await openTab(app, server);
      const s = await tab.evaluate(([e, p]) => signUp(e, p, false), [CONFIG.publisher.email.replace('@', '+' + Date.now() + '@'), PASSWORD]);
      await authAdmin('/accounts:delete', { localId: s.uid });
      const again = await authAdmin('/accounts', { localId: s.uid, email: CONFIG.publisher.email, password: PASSWORD, emailVerified: verified });
      assert.equal(again.status, 200, JSON.stringify(again.body));
      byAddress.push(await tab.evaluate(async ([e, p]) => {
        await signIn(e, p, false);
        return (await fsFetch('app/update', { method: 'PATCH', query: maskQuery(encDoc({ notes: 'x' })), body: encDoc({ notes: 'x' }) })).status;
      }, [CONFIG.publisher.email, PASSWORD]));
      await authAdmin('/accounts:delete', { localId: s.uid });
      await tab.close();
    }
    assert.deepEqual(byAddress, [403, 200]);
  });
});

// Writes the row's fields over the person's own copy of one of the owner's records (made in
// `before`) with an update mask, as a push of a changed record does.
const writeOver = (c) => putDoc('companies/' + c.cid + '/data/' + c.data.coll + '_' + c.data.id + c.me,
  { ...c.data.fields, updatedAt: nowISO() }, { kind: c.data.coll }).then((a) => a.status);
// Creates a record from raw document values, for values the page's encoding cannot express.
const createRaw = (c) => {
  const id = 'raw_' + c.me + '_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
  return fsFetch('companies/' + c.cid + '/data/' + c.data.coll + '_' + id, {
    method: 'PATCH', query: 'currentDocument.exists=false', body: { fields: { id: { stringValue: id }, rev: { integerValue: '1' }, ...c.data.fields } },
  }).then((a) => a.status);
};
const over = (label, expected, coll, id, fields) => [label, expected, writeOver, { coll, id, fields }];

const MOVE_SIGNS = [
  ['sale', -1, 'aaadd'], ['purchase', 1, 'adddd'], ['sale_cancel', 1, 'aaadd'], ['purchase_cancel', -1, 'adddd'],
  ['sale_return', 1, 'aaadd'], ['purchase_return', -1, 'aaddd'], ['sale_return_cancel', -1, 'aaadd'],
  ['purchase_return_cancel', 1, 'aaddd'], ['transfer_out', -1, 'adddd'], ['transfer_in', 1, 'adddd'],
  ['count_gain', 1, 'adddd'], ['count_loss', -1, 'adddd'],
];

describe('records keep their history and the values an honest page writes', () => {
  test('an update keeps number, type, kind, creation and creator, never lowers rev, and leaves audit rows alone', async () => {
    await checkTable([
      over('update a customer', 'aaadd', 'customers', 'c_', { name: 'جديد', rev: 4 }),
      over('write a customer back with the same rev (the last writer wins)', 'aaadd', 'customers', 'c_', { name: 'جديد ٢', rev: 4 }),
      over('write a customer back with a lower rev', 'ddddd', 'customers', 'c_', { name: 'قديم', rev: 2 }),
      ['write a customer without its rev', 'ddddd', (c) => fsFetch('companies/' + c.cid + '/data/customers_c_' + c.me, {
        method: 'PATCH', query: 'updateMask.fieldPaths=name&updateMask.fieldPaths=rev', body: { fields: { name: { stringValue: 'قديم' } } },
      }).then((a) => a.status)],
      over('change who created a customer', 'ddddd', 'customers', 'c_', { createdBy: 'u_other', rev: 5 }),
      over('flag a customer deleted', 'adddd', 'customers', 'c_', { deleted: true, rev: 6 }),
      ['write a customer document under another kind', 'ddddd', (c) => putDoc('companies/' + c.cid + '/data/customers_c_' + c.me,
        { kind: 'vouchers', rev: 7 }).then((a) => a.status)],
      over('rewrite an audit row', 'ddddd', 'audit', 'a_', { action: 'delete', actor: 'u_cashier' }),
      over('cancel a sale invoice', 'aaadd', 'invoices', 'inv_sale_', { status: 'cancelled', cancelReason: 'خطأ', cancelledAt: '2026-01-01T00:00:00.000Z', rev: 4 }),
      over('change a sale invoice\'s total', 'adddd', 'invoices', 'inv_sale_', { total: 1, rev: 5 }),
      over('change a sale invoice\'s lines', 'adddd', 'invoices', 'inv_sale_', { lines: [{ ...LINE, qty: 0.1, total: 1 }], rev: 5 }),
      ...['number', 'type', 'createdAt', 'createdBy', 'createdByUid'].map((f) =>
        over('change a sale invoice\'s ' + f, 'ddddd', 'invoices', 'inv_sale_', { [f]: f === 'type' ? 'purchase' : 'x', rev: 6 })),
      over('empty a sale invoice\'s lines', 'ddddd', 'invoices', 'inv_sale_', { lines: [], rev: 6 }),
      over('set a sale invoice\'s paid to -5', 'ddddd', 'invoices', 'inv_sale_', { paid: -5, rev: 6 }),
      over('cancel a receipt', 'aaadd', 'vouchers', 'v_', { status: 'cancelled', rev: 4 }),
      over('change a receipt\'s amount', 'adddd', 'vouchers', 'v_', { amount: 500, rev: 5 }),
      over('change a receipt\'s amount to -1,000', 'ddddd', 'vouchers', 'v_', { amount: -1000, rev: 6 }),
      over('turn a receipt into an expense', 'ddddd', 'vouchers', 'v_', { kind: 'expense', rev: 6 }),
      over('map a voucher of unknown kind to a known one', 'adddd', 'vouchers', 'vx_', { kind: 'income', rev: 2 }),
      over('write a sale move back with a higher rev', 'aaadd', 'stockmoves', 'm_', { rev: 2 }),
      over('change a sale move\'s quantity', 'adddd', 'stockmoves', 'm_', { qty: -20, rev: 3 }),
      over('turn a sale move into stock coming in', 'ddddd', 'stockmoves', 'm_', { qty: 2, rev: 4 }),
      over('turn a sale move into a purchase', 'ddddd', 'stockmoves', 'm_', { kind: 'purchase', qty: 2, rev: 4 }),
    ]);
  });

  test('new records keep their values, texts and field counts within bounds; the page refuses the same first', async () => {
    const fields = (n) => Object.fromEntries(Array.from({ length: n }, (_, i) => ['f' + i, i]));
    await checkRecordWrites([
      ['vouchers', { kind: 'receipt', amount: 1000 }, 'aaadd'],
      ['vouchers', { kind: 'receipt', amount: -1000 }, 'ddddd'],
      ['vouchers', { kind: 'receipt', amount: 0 }, 'ddddd'],
      ['vouchers', { kind: 'expense' }, 'ddddd'],
      ['vouchers', { kind: 'receipt', amount: '1000' }, 'ddddd'],
      ['vouchers', { kind: 'receipt', amount: 1e16 }, 'ddddd'],
      ['invoices', { type: 'sale', lines: [LINE], paid: 10 }, 'aaadd'],
      ['invoices', { type: 'sale', lines: [], paid: 0 }, 'ddddd'],
      ['invoices', { type: 'sale', paid: 0 }, 'ddddd'],
      ['invoices', { type: 'sale', lines: [LINE], paid: -5 }, 'ddddd'],
      ...MOVE_SIGNS.flatMap(([kind, sign, expected]) => [
        ['stockmoves', { kind, qty: 2 * sign }, expected],
        ['stockmoves', { kind, qty: -2 * sign }, 'ddddd'],
      ]),
      ['stockmoves', { kind: 'sale', qty: 0 }, 'ddddd'],
      ['stockmoves', { kind: 'sale' }, 'ddddd'],
      ['customers', { name: 'س'.repeat(300) }, 'aaadd', 'a customer name of 300 characters'],
      ['customers', { name: 'س'.repeat(301) }, 'ddddd', 'a customer name of 301 characters'],
      ['customers', { name: 'x', phone: '1'.repeat(1e6) }, 'ddddd', 'a customer of a million characters'],
      ['customers', { name: 'x', notes: 'ن'.repeat(4000) }, 'aaadd', 'customer notes of 4,000 characters'],
      ['customers', { name: 'x', notes: 'ن'.repeat(4001) }, 'ddddd', 'customer notes of 4,001 characters'],
      ['customers', { name: ['x'] }, 'ddddd', 'a customer name that is a list'],
      ['invoices', { type: 'sale', lines: [LINE], paid: 0, partyName: 'ع'.repeat(301) }, 'ddddd', 'a sale for a party name of 301 characters'],
      ['products', { name: 'x', barcode: '1'.repeat(301) }, 'ddddd', 'a barcode of 301 characters'],
      // id, rev, createdAt, updatedAt and the collection's name, and the fields of the row
      ['customers', fields(55), 'aaadd', 'a customer document of 60 fields'],
      ['customers', fields(56), 'ddddd', 'a customer document of 61 fields'],
    ]);
    await checkTable([
      ['a receipt of NaN', 'ddddd', createRaw, { coll: 'vouchers', fields: { kind: { stringValue: 'receipt' }, amount: { doubleValue: 'NaN' } } }],
      ['a receipt of infinity', 'ddddd', createRaw, { coll: 'vouchers', fields: { kind: { stringValue: 'receipt' }, amount: { doubleValue: 'Infinity' } } }],
      ['a sale move of minus infinity', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: { doubleValue: '-Infinity' } } }],
    ]);
  });
});

describe('joining a company', () => {
  // The steps of joining, each judged by the cloud: the member document, then the invite marked used.
  const join = (tab) => tab.evaluate(async () => {
    const state = await bootstrapAccount();
    const inv = S.pendingInvite;
    const member = await putDoc(memberPath(S.session.uid, inv.companyId),
      { email: S.session.email, name: '', role: inv.role, active: true, joinedAt: nowISO() }, { createOnly: true });
    const used = await putDoc(invitePath(S.session.email), { ...plainDoc(await getDoc(invitePath(S.session.email))), used: true, usedAt: nowISO() });
    return [state, addressVerified(), member.status, used.status];
  });

  test('needs an address whose mailbox the person has proved to hold', async () => {
    // Whoever registers an invited address first has proved nothing yet.
    const tab = await openTab(app, server);
    const email = freshEmail('joiner').toLowerCase();
    await tabs.owner.evaluate((e) => inviteMember(e, 'cashier'), email);
    await signUpIn(tab, email);
    assert.deepEqual(await join(tab), ['invited', false, 403, 403]);
    const refused = await tab.evaluate(async () => { try { await joinCompany(S.pendingInvite, ''); return null; } catch (e) { return e.message; } });
    assert.equal(refused, 'ليس لديك صلاحية لهذه العملية على السيرفر');

    await verifyAddress(tab);
    const joined = await tab.evaluate(async () => [addressVerified(), await joinCompany(S.pendingInvite, 'ليلى'),
      (await getDoc(invitePath(S.session.email))).used, (await getDoc(memberPath(S.session.uid))).role]);
    assert.deepEqual(joined, [true, ctx.cid, true, 'cashier']);
    await tab.close();
  });

  test('an account that changes its verified address to an invited one has not proved the new one', async () => {
    const tab = await openTab(app, server);
    await signUpIn(tab, freshEmail('changer'));
    await verifyAddress(tab);
    const invited = freshEmail('taken').toLowerCase();
    await tabs.owner.evaluate((e) => inviteMember(e, 'viewer'), invited);
    const changed = await tab.evaluate(async (e) => {
      const ans = await apiFetch(authBase() + 'update?key=' + encodeURIComponent(apiKey()), {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ idToken: await token(), email: e, returnSecureToken: true }),
      });
      S.session.email = e;
      if (ans.body.refreshToken) S.session.refreshToken = ans.body.refreshToken;
      await refreshToken();
      return ans.status;
    }, invited);
    assert.equal(changed, 200);
    assert.deepEqual(await join(tab), ['invited', false, 403, 403]);
    await tab.close();
  });
});

describe('the owner role', () => {
  test('counts only for the company\'s owner, even where a member document names it', async () => {
    // A member document no rule lets anyone write, planted with the emulator's administrative credential.
    const tab = await openTab(app, server);
    const s = await signUpIn(tab, freshEmail('usurper'));
    const planted = await fetch(FS_ORIGIN + '/v1/projects/' + EMU.projectId + '/databases/(default)/documents/companies/' + ctx.cid + '/members/' + s.uid, {
      method: 'PATCH', headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
      body: JSON.stringify({ fields: { email: { stringValue: s.email.toLowerCase() }, role: { stringValue: 'owner' }, active: { booleanValue: true } } }),
    });
    assert.equal(planted.status, 200);
    const got = await tab.evaluate(async (cid) => [
      (await fsFetch('companies/' + cid + '/data', { query: 'pageSize=5' })).status,
      (await putDoc('companies/' + cid + '/data/suppliers_s_usurper', { id: 's_usurper', name: 'x', rev: 1 }, { kind: 'suppliers', createOnly: true })).status,
      (await fsFetch('companies/' + cid)).status,
    ], ctx.cid);
    assert.deepEqual(got, [403, 403, 403]);
    await tab.close();
  });
});
