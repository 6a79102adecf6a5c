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
  serve, openCloudPage, openTab, freshEmail, signUpIn, verifyAddress, createAccountWithUid, publisherAccount, authAdmin, PASSWORD, CONFIG,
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

// Record writes in the page's own shape (a `:commit` whose write stamps `syncedAt` with the
// request's time), installed in every tab: `pushShape` sends a record whole, as the push does
// (create only, or over whatever the cloud holds); `maskShape` merges the given fields into the
// stored document by an update mask, as a tampered client would; `rawShape` sends raw document
// values (for values the page's encoding cannot express), with a mask and the stamp as asked.
function installWriteShapes() {
  const commit = async (w) => (await fsCall('', 'commit', { writes: [w] })).status;
  window.pushShape = (path, data, kind, create) => {
    const w = cloudWrite(path, data, kind, null);
    if (!create) delete w.currentDocument;
    return commit(w);
  };
  window.maskShape = (path, data, kind) => {
    const w = cloudWrite(path, data, kind, null);
    delete w.currentDocument;
    w.updateMask = { fieldPaths: Object.keys(w.update.fields).map(fieldPath) };
    return commit(w);
  };
  window.rawShape = (path, fields, opts = {}) => {
    const w = { update: { name: docName(path), fields } };
    if (opts.mask) w.updateMask = { fieldPaths: opts.mask };
    if (opts.stamp !== false) w.updateTransforms = [{ fieldPath: 'syncedAt', setToServerValue: 'REQUEST_TIME' }];
    if (opts.transforms) w.updateTransforms = (w.updateTransforms || []).concat(opts.transforms);
    if (opts.create) w.currentDocument = { exists: false };
    return commit(w);
  };
}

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
    await page.evaluate(installWriteShapes);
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
    const sale = { type: 'sale', lines: [line], total: 10, status: 'approved', rev: 1, ...by };
    for (const w of c.actors) {
      const seeds = [
        ['invoices', 'inv_hide_' + w, { ...sale, number: 'INV-0002', paid: 10 }],
        ['invoices', 'inv_pay_' + w, { ...sale, number: 'INV-0003', paid: 10, paymentType: 'mixed', acct: 'cash', paidCash: 5, paidCard: 5, partyId: 'c_' + w }],
        ['returns', 'ret_' + w, { type: 'sale_return', number: 'R-0001', invoiceId: 'inv_sale_' + w, partyId: 'c_' + w, lines: [line], total: 10,
          refundMethod: 'cash', sign: 1, status: 'approved', rev: 1, ...by }],
        ['stockmoves', 'mr_' + w, { kind: 'sale', qty: -1, productId: 'p1', warehouseId: 'w1', unitCost: 4, rev: 1, createdAt: at, updatedAt: at }],
        ['invoices', 'inv_pur_' + w, { type: 'purchase', number: 'PUR-0001', lines: [line], paid: 0, total: 10, rev: 1, ...by }],
        ['invoices', 'inv_sale_' + w, { type: 'sale', number: 'INV-0001', lines: [line], paid: 10, total: 10, status: 'approved', rev: 3, ...by }],
        ['customers', 'c_' + w, { name: 'عميل', code: 'C-0001', rev: 3, ...by }],
        ['audit', 'a_' + w, { ts: at, actor: 'u_owner', action: 'create', coll: 'customers', refId: 'c_' + w, label: 'C-0001', rev: 1, updatedAt: at }],
        ['vouchers', 'v_' + w, { kind: 'receipt', number: 'RC-0001', amount: 50, partyId: 'c_' + w, status: 'approved', rev: 3, ...by }],
        ['vouchers', 'vx_' + w, { kind: 'gift', number: 'GF-0001', amount: 5, status: 'approved', rev: 1, ...by }],
        ['stockmoves', 'm_' + w, { kind: 'sale', qty: -2, productId: 'p1', warehouseId: 'w1', unitCost: 4, rev: 1, createdAt: at, updatedAt: at }],
      ];
      for (const [coll, id, rec] of seeds) {
        out.push(await pushShape('companies/' + c.cid + '/data/' + coll + '_' + id, { id, ...rec }, coll, true));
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
      ['mark own invite used again, apart from joining', '-ddd-', async (c) => {
        const inv = await getDoc(invitePath(c.emails[c.me]));
        const { __updateTime, ...fields } = inv;
        return (await putDoc(invitePath(c.emails[c.me]), { ...fields, used: true, usedAt: nowISO(), usedBy: c.uids[c.me] })).status;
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
      ['raise the counter of sales invoices by 100,000 (numbers from before the company)', 'aaadd', raiseCounter, { kind: 'sales', by: 100000 }],
      ['raise the counter of sales invoices by 100,001', 'ddddd', raiseCounter, { kind: 'sales', by: 100001 }],
      ['raise the counter of sales invoices by 2^53 + 1', 'ddddd', raiseCounter, { kind: 'sales', by: '9007199254740993' }],
      ['write the counter of sales invoices to 2^63 - 1', 'ddddd',
        (c) => fsFetch('companies/' + c.cid + '/counters/sales', { method: 'PATCH', body: { fields: { last: { integerValue: '9223372036854775807' } } } }).then((a) => a.status)],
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
  ['customers', {}, 'aaddd'],
  ['customers', { deleted: true }, 'adddd'],
  ['audit', { action: 'create', ts: '$now', actorUid: '$uid' }, 'aaadd'],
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
// for every member (the stranger's device has no role). A row may carry its own label, and the
// stem of its record's id ("$r" stands for a fresh tail), for ids made otherwise than at random.
async function checkRecordWrites(rows) {
  const failures = [];
  for (const [coll, fields, expected, name, idStem] of rows) {
    for (let i = 0; i < ACTORS.length; i++) {
      const who = ACTORS[i];
      const got = await tabs[who].evaluate(async (c) => {
        const tail = c.me + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
        const id = c.idStem ? c.idStem.replace('$r', tail) : 'r_' + c.me + '_' + tail;
        const rec = { id, ...c.fields, rev: 1, createdAt: nowISO(), updatedAt: nowISO() };
        for (const k of Object.keys(rec)) { if (rec[k] === '$uid') rec[k] = S.session.uid; else if (rec[k] === '$now') rec[k] = nowISO(); }
        const status = await pushShape('companies/' + c.cid + '/data/' + c.coll + '_' + id, rec, c.coll, true);
        return { status, role: canRoleWrite(c.coll, rec), problem: recordProblem(c.coll, rec) };
      }, { ...ctx, me: who, coll, fields, idStem });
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

// The records an undo writes, under ids fixed by what they undo (the cancelled invoice and its
// line, the reversed return or voucher), beside the records of the same ids that no role of
// theirs may write.
const UNDO_RECORDS = [
  ['stockmoves', { kind: 'sale_cancel', qty: 1 }, 'aaadd', 'a sale\'s cancelling move', 'm_undo_cancel_inv_$r_0'],
  ['stockmoves', { kind: 'purchase_cancel', qty: -1 }, 'adddd', 'a purchase\'s cancelling move', 'm_undo_cancel_inv_$r_2'],
  ['stockmoves', { kind: 'purchase', qty: 4 }, 'adddd', 'stock bought under a cancelling move\'s id', 'm_undo_cancel_inv_$r_0'],
  ['stockmoves', { kind: 'sale_return_cancel', qty: -1 }, 'aaadd', 'a sales return reversal\'s move', 'm_undo_rev_ret_undo_rev_ret_$r_0'],
  ['stockmoves', { kind: 'purchase_return_cancel', qty: 1 }, 'aaddd', 'a purchase return reversal\'s move', 'm_undo_rev_ret_undo_rev_ret_$r_0'],
  ['returns', { type: 'sale_return', sign: -1, reverses: 'ret_x', lines: [LINE], total: 10 }, 'aaadd', 'a sales return\'s reversal', 'ret_undo_rev_ret_$r'],
  ['returns', { type: 'sale_return', sign: -1, reverses: 'ret_x', lines: [LINE], total: 10 }, 'aaadd', 'a second reversal of a sales return', 'ret_undo_rev_ret_$r_1'],
  ['returns', { type: 'purchase_return', sign: -1, reverses: 'ret_x', lines: [LINE], total: 10 }, 'aaddd', 'a purchase return\'s reversal', 'ret_undo_rev_ret_$r'],
  ['returns', { type: 'sale_return', sign: -2, reverses: 'ret_x', total: 10 }, 'ddddd', 'a reversal that counts twice', 'ret_undo_rev_ret_$r'],
  ['vouchers', { kind: 'income', amount: 30, reversalOf: 'v_x' }, 'aaadd', 'an expense\'s reversal', 'v_undo_rev_v_$r'],
  ['vouchers', { kind: 'expense', amount: 30, reversalOf: 'v_x' }, 'aaadd', 'an income\'s second reversal', 'v_undo_rev_v_$r_1'],
  ['vouchers', { kind: 'payment', amount: 30, reversalOf: 'v_x' }, 'adddd', 'a payment under a reversal\'s id', 'v_undo_rev_v_$r'],
];

describe('company records and the update record', () => {
  test('record writes follow the write check of the member\'s role; others are refused with 403', async () => {
    await checkRecordWrites(RECORDS);
    const noRecord = await tabs.cashier.evaluate(() => [canRoleWrite('returns'), canRoleWrite('stockmoves'), canRoleWrite('customers')]);
    assert.deepEqual(noRecord, [false, false, false]);
  });

  test('undo records under ids fixed by what they undo follow the same write check', async () => {
    await checkRecordWrites(UNDO_RECORDS);
  });

  test('a second undo of the same document meets the first and does not overwrite it', async () => {
    const id = 'm_undo_cancel_inv_meet' + Date.now().toString(36) + '_0';
    const path = 'companies/' + ctx.cid + '/data/stockmoves_' + id;
    const move = { id, kind: 'sale_cancel', qty: 4, productId: 'p1', warehouseId: 'w1', unitCost: 5, refType: 'invoice', refId: 'inv_meet', rev: 1 };
    const first = await tabs.owner.evaluate(([p, m]) => pushShape(p, { ...m, createdAt: nowISO(), updatedAt: nowISO() }, 'stockmoves', true), [path, move]);
    assert.equal(first, 200);
    const got = {};
    for (const who of ACTORS) {
      got[who] = await tabs[who].evaluate(async ([p, m]) => {
        const answers = await sendWrites([cloudWrite(p, { ...m, qty: 8, createdAt: nowISO(), updatedAt: nowISO() }, 'stockmoves', null)]);
        return answers[0].outcome;
      }, [path, move]);
    }
    assert.deepEqual(got, { owner: 'stale', sales: 'stale', cashier: 'stale', viewer: 'denied', stranger: 'denied' });
    const kept = await tabs.owner.evaluate((p) => readDocs([p]).then((m) => m.get(p).qty), path);
    assert.equal(kept, 4, 'the first undo stays as written');
  });

  test('reads, the settings, overwrites and the update record', async () => {
    await checkTable([
      ['list the company\'s records', 'aaaad', (c) => fsFetch('companies/' + c.cid + '/data', { query: 'pageSize=5' }).then((a) => a.status)],
      ['write the settings', 'adddd', (c) => pushShape('companies/' + c.cid + '/data/settings_main', { company: 'x', rev: 2 }, 'settings')],
      ['overwrite a purchase invoice', 'adddd', (c) => maskShape('companies/' + c.cid + '/data/invoices_inv_pur_' + c.me,
        { id: 'inv_pur_' + c.me, type: 'purchase', total: 1, rev: 2 }, 'invoices')],
      ['overwrite a purchase invoice as a sale', 'ddddd', (c) => maskShape('companies/' + c.cid + '/data/invoices_inv_pur_' + c.me,
        { id: 'inv_pur_' + c.me, type: 'sale', total: 1, rev: 3 }, 'invoices')],
      ['read another company\'s records', 'ddddd', (c) => fsFetch('companies/' + c.rivalCid + '/data', { query: 'pageSize=5' }).then((a) => a.status)],
      ['read the update record', 'aaaaa', () => fsFetch('app/update').then((a) => a.status)],
      ['write the update record', 'ddddd', () => fsFetch('app/update', { method: 'PATCH', body: encDoc({ name: '9.9.9', code: 999, rev: 1 }) }).then((a) => a.status)],
    ]);
  });

  test('the update record is listed without signing in and written by the publisher only', async () => {
    const email = await publisherAccount();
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
// `before`) in the page's write shape with an update mask, as a tampered client would: what the
// row does not name stays as stored.
const writeOver = (c) => maskShape('companies/' + c.cid + '/data/' + c.data.coll + '_' + c.data.id + c.me,
  { ...c.data.fields, updatedAt: nowISO() }, c.data.coll);
const over = (label, expected, coll, id, fields) => [label, expected, writeOver, { coll, id, fields }];
// Creates a record from raw document values, for values the page's encoding cannot express
// (`rev` 1 unless the row gives its own), in the page's write shape.
const createRaw = (c) => {
  const id = 'raw_' + c.me + '_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
  return rawShape('companies/' + c.cid + '/data/' + c.data.coll + '_' + id,
    { id: { stringValue: id }, rev: { integerValue: '1' }, ...c.data.fields }, { create: true });
};
// Writes raw document values over the person's own copy of a record: `mask` names the fields
// (the row's fields and `updatedAt` unless given), `stamp` false leaves out the request-time stamp.
const overRaw = (c) => {
  const fields = { updatedAt: { stringValue: nowISO() }, ...c.data.fields };
  return rawShape('companies/' + c.cid + '/data/' + c.data.coll + '_' + c.data.id + c.me, fields,
    { mask: c.data.mask || Object.keys(fields), stamp: c.data.stamp, transforms: c.data.transforms });
};
const raw = (label, expected, coll, id, fields, extra = {}) => [label, expected, overRaw, { coll, id, fields, ...extra }];

const MOVE_SIGNS = [
  ['sale', -1, 'aaadd'], ['purchase', 1, 'adddd'], ['sale_cancel', 1, 'aaadd'], ['purchase_cancel', -1, 'adddd'],
  ['sale_return', 1, 'aaadd'], ['purchase_return', -1, 'aaddd'], ['sale_return_cancel', -1, 'aaadd'],
  ['purchase_return_cancel', 1, 'aaddd'], ['transfer_out', -1, 'adddd'], ['transfer_in', 1, 'adddd'],
  ['count_gain', 1, 'adddd'], ['count_loss', -1, 'adddd'],
];

describe('records keep their history and the values an honest page writes', () => {
  test('an update keeps number, type, kind, creation and creator, never lowers rev, and leaves audit rows alone', async () => {
    await checkTable([
      over('update a customer', 'aaddd', 'customers', 'c_', { name: 'جديد', rev: 4 }),
      over('write a customer back with the same rev (the last writer wins)', 'aaddd', 'customers', 'c_', { name: 'جديد ٢', rev: 4 }),
      over('write a customer back with a lower rev', 'ddddd', 'customers', 'c_', { name: 'قديم', rev: 2 }),
      ['write a customer without its rev', 'ddddd', (c) => fsFetch('companies/' + c.cid + '/data/customers_c_' + c.me, {
        method: 'PATCH', query: 'updateMask.fieldPaths=name&updateMask.fieldPaths=rev', body: { fields: { name: { stringValue: 'قديم' } } },
      }).then((a) => a.status)],
      over('change who created a customer', 'ddddd', 'customers', 'c_', { createdBy: 'u_other', rev: 5 }),
      over('flag a customer deleted', 'adddd', 'customers', 'c_', { deleted: true, rev: 6 }),
      ['write a customer document under another kind', 'ddddd', (c) => maskShape('companies/' + c.cid + '/data/customers_c_' + c.me,
        { kind: 'vouchers', rev: 7 })],
      over('rewrite an audit row', 'ddddd', 'audit', 'a_', { action: 'delete', actor: 'u_cashier' }),
      over('cancel a sale invoice', 'aaadd', 'invoices', 'inv_sale_', { status: 'cancelled', cancelReason: 'خطأ', cancelledAt: '2026-01-01T00:00:00.000Z', rev: 4 }),
      over('revive the cancelled sale invoice (approved again)', 'ddddd', 'invoices', 'inv_sale_', { status: 'approved', rev: 5 }),
      over('change a sale invoice\'s total', 'adddd', 'invoices', 'inv_sale_', { total: 20, rev: 5 }),
      over('change a sale invoice\'s lines', 'adddd', 'invoices', 'inv_sale_', { lines: [{ ...LINE, qty: 0.1, total: 1 }], rev: 5 }),
      ...['number', 'type', 'createdAt', 'createdBy', 'createdByUid'].map((f) =>
        over('change a sale invoice\'s ' + f, 'ddddd', 'invoices', 'inv_sale_', { [f]: f === 'type' ? 'purchase' : 'x', rev: 6 })),
      over('empty a sale invoice\'s lines', 'ddddd', 'invoices', 'inv_sale_', { lines: [], rev: 6 }),
      over('set a sale invoice\'s paid to -5', 'ddddd', 'invoices', 'inv_sale_', { paid: -5, rev: 6 }),
      over('cancel a receipt', 'aaadd', 'vouchers', 'v_', { status: 'cancelled', rev: 4 }),
      over('revive the cancelled receipt (approved again)', 'ddddd', 'vouchers', 'v_', { status: 'approved', rev: 5 }),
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
      ['invoices', { type: 'sale', lines: [LINE], paid: 10, total: 10 }, 'aaadd'],
      ['invoices', { type: 'sale', lines: [LINE], paid: 10 }, 'ddddd', 'a sale paid 10 without a total'],
      ['invoices', { type: 'sale', lines: [], paid: 0 }, 'ddddd'],
      ['invoices', { type: 'sale', paid: 0 }, 'ddddd'],
      ['invoices', { type: 'sale', lines: [LINE], paid: -5 }, 'ddddd'],
      ...MOVE_SIGNS.flatMap(([kind, sign, expected]) => [
        ['stockmoves', { kind, qty: 2 * sign }, expected],
        ['stockmoves', { kind, qty: -2 * sign }, 'ddddd'],
      ]),
      ['stockmoves', { kind: 'sale', qty: 0 }, 'ddddd'],
      ['stockmoves', { kind: 'sale' }, 'ddddd'],
      ['customers', { name: 'س'.repeat(300) }, 'aaddd', 'a customer name of 300 characters'],
      ['customers', { name: 'س'.repeat(301) }, 'ddddd', 'a customer name of 301 characters'],
      ['customers', { name: 'x', phone: '1'.repeat(1e6) }, 'ddddd', 'a customer of a million characters'],
      ['customers', { name: 'x', notes: 'ن'.repeat(4000) }, 'aaddd', 'customer notes of 4,000 characters'],
      ['customers', { name: 'x', notes: 'ن'.repeat(4001) }, 'ddddd', 'customer notes of 4,001 characters'],
      ['customers', { name: ['x'] }, 'ddddd', 'a customer name that is a list'],
      ['invoices', { type: 'sale', lines: [LINE], paid: 0, partyName: 'ع'.repeat(301) }, 'ddddd', 'a sale for a party name of 301 characters'],
      ['products', { name: 'x', barcode: '1'.repeat(301) }, 'ddddd', 'a barcode of 301 characters'],
      // id, rev, createdAt, updatedAt and the collection's name, and the fields of the row
      ['customers', fields(56), 'ddddd', 'a customer document of 61 fields'],
      ['customers', { name: 'x', phone: '1', address: 'y', openingBalance: 5, notes: 'z', code: 'C-1' }, 'aaddd', 'a customer of the form\'s fields'],
    ]);
    // A seller's new record holds only the fields a seller's page writes (whose sizes are
    // bounded); the owner's may hold others (a restored backup, another version's fields).
    const create = (c) => {
      const id = 'wide_' + c.me + '_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 5);
      return pushShape('companies/' + c.cid + '/data/' + c.data.coll + '_' + id, { id, ...c.data.fields, rev: 1, createdAt: nowISO(), updatedAt: nowISO() },
        c.data.coll, true);
    };
    await checkTable([
      ['a customer document of 60 fields', 'adddd', create, { coll: 'customers', fields: fields(55) }],
      ['a customer with a field of a million characters of its own', 'adddd', create, { coll: 'customers', fields: { name: 'x', memo: 'x'.repeat(1e6) } }],
      ['a customer with a 40,000-element list of its own', 'adddd', create, { coll: 'customers', fields: { name: 'x', tags: Array.from({ length: 40000 }, (_, i) => i) } }],
      ['a sale with a field of its own', 'adddd', create, { coll: 'invoices', fields: { type: 'sale', lines: [LINE], paid: 0, total: 10, memo: 'x' } }],
      ['a sale move with a note of its own', 'adddd', create, { coll: 'stockmoves', fields: { kind: 'sale', qty: -1, memo: 'x' } }],
      ['an expense as the page writes it', 'aaadd', create, { coll: 'vouchers', fields: { kind: 'expense', number: 'EX-1', date: '2026-01-01', amount: 5,
        partyId: null, partyName: '', method: 'cash', category: 'نثريات', notes: '', status: 'approved', reversalOf: null, createdBy: 'u_admin' } }],
    ]);
    await checkTable([
      ['a receipt of NaN', 'ddddd', createRaw, { coll: 'vouchers', fields: { kind: { stringValue: 'receipt' }, amount: { doubleValue: 'NaN' } } }],
      ['a receipt of infinity', 'ddddd', createRaw, { coll: 'vouchers', fields: { kind: { stringValue: 'receipt' }, amount: { doubleValue: 'Infinity' } } }],
      ['a sale move of minus infinity', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: { doubleValue: '-Infinity' } } }],
    ]);
  });
});


// The second pass over the rules: each request a tampered client of a member tried, in the page's
// own write shape, beside the honest request it resembles. What the cloud takes from a member is
// what that member's page could have sent.
const nan = { doubleValue: 'NaN' };
const inf = { doubleValue: 'Infinity' };
const int = (n) => ({ integerValue: String(n) });

describe('what a member\'s page could have sent, and nothing else', () => {
  test('hiding records: `deleted` is absent or a boolean, and only the owner sets it', async () => {
    await checkTable([
      raw('write a sale invoice back with deleted false', 'aaadd', 'invoices', 'inv_hide_', { deleted: { booleanValue: false }, rev: int(2) }),
      raw('flag a sale invoice deleted "yes"', 'ddddd', 'invoices', 'inv_hide_', { deleted: { stringValue: 'yes' }, rev: int(3) }),
      raw('flag a sale invoice deleted 1', 'ddddd', 'invoices', 'inv_hide_', { deleted: int(1), rev: int(3) }),
      raw('flag a sale invoice deleted [true]', 'ddddd', 'invoices', 'inv_hide_', { deleted: { arrayValue: { values: [{ booleanValue: true }] } }, rev: int(3) }),
      raw('flag a sale invoice deleted {}', 'ddddd', 'invoices', 'inv_hide_', { deleted: { mapValue: { fields: {} } }, rev: int(3) }),
      raw('flag a sale invoice deleted by an increment', 'ddddd', 'invoices', 'inv_hide_', { rev: int(3) },
        { transforms: [{ fieldPath: 'deleted', increment: int(1) }] }),
      raw('flag a sale invoice deleted (true)', 'adddd', 'invoices', 'inv_hide_', { deleted: { booleanValue: true }, rev: int(3) }),
    ]);
  });

  test('money moved between accounts: a seller changes a document only by cancelling or reversing it', async () => {
    await checkTable([
      over('move a mixed sale to the card account', 'adddd', 'invoices', 'inv_pay_', { acct: 'card', rev: 2 }),
      over('make a mixed sale a card sale', 'adddd', 'invoices', 'inv_pay_', { paymentType: 'card', rev: 3 }),
      over('move a mixed sale\'s cash part to the card', 'adddd', 'invoices', 'inv_pay_', { paidCash: 0, paidCard: 10, rev: 4 }),
      over('give a sale to another customer', 'adddd', 'invoices', 'inv_pay_', { partyId: 'c_other', rev: 5 }),
      over('add a field of a million characters to a sale', 'ddddd', 'invoices', 'inv_pay_', { note: 'x'.repeat(1e6), rev: 6 }),
      over('add a field to a sale', 'adddd', 'invoices', 'inv_pay_', { tag: 'x', rev: 6 }),
      over('cancel the mixed sale', 'aaadd', 'invoices', 'inv_pay_', { status: 'cancelled', cancelReason: 'خطأ', cancelledAt: '2026-01-02T00:00:00.000Z', rev: 7 }),
      over('revive the cancelled mixed sale', 'ddddd', 'invoices', 'inv_pay_', { status: 'approved', rev: 8 }),
      over('give a sales return to another customer', 'adddd', 'returns', 'ret_', { partyId: 'c_other', rev: 2 }),
      over('cancel a sales return (returns are reversed, never cancelled)', 'ddddd', 'returns', 'ret_', { status: 'cancelled', rev: 3 }),
      over('reverse a sales return', 'aaadd', 'returns', 'ret_', { reversedBy: 'ret_rx', reversedAt: '2026-01-02T00:00:00.000Z', rev: 3 }),
    ]);
  });

  test('opening balances: master records follow the role table (customers need customers_edit)', async () => {
    await checkTable([
      over('set a customer\'s opening balance', 'aaddd', 'customers', 'c_', { openingBalance: 250, rev: 8 }),
      over('set a customer\'s opening balance to -1e14', 'aaddd', 'customers', 'c_', { openingBalance: -1e14, rev: 9 }),
      raw('set a customer\'s opening balance to NaN', 'ddddd', 'customers', 'c_', { openingBalance: nan, rev: int(10) }),
      raw('set a customer\'s opening balance to infinity', 'ddddd', 'customers', 'c_', { openingBalance: inf, rev: int(10) }),
    ]);
  });

  test('frozen records: `rev` is a whole number a small step above the stored one; at creation from 1 to a million', async () => {
    await checkTable([
      over('write a sale move back one rev higher', 'aaadd', 'stockmoves', 'mr_', { rev: 2 }),
      over('write a sale move back a thousand revs higher', 'aaadd', 'stockmoves', 'mr_', { rev: 1002 }),
      over('write a sale move back a thousand and one revs higher', 'ddddd', 'stockmoves', 'mr_', { rev: 2003 }),
      raw('write a sale move back with rev infinity', 'ddddd', 'stockmoves', 'mr_', { rev: inf }),
      raw('write a sale move back with rev NaN', 'ddddd', 'stockmoves', 'mr_', { rev: nan }),
      raw('write a sale move back with rev 1002.5', 'ddddd', 'stockmoves', 'mr_', { rev: { doubleValue: 1002.5 } }),
      ['create a sale move with rev 1', 'aaadd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: int(-1) } }],
      ['create a sale move with rev NaN', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: int(-1), rev: nan } }],
      ['create a sale move with rev infinity', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: int(-1), rev: inf } }],
      ['create a sale move with rev 0', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: int(-1), rev: int(0) } }],
      ['create a sale move with rev 1,000,001', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: int(-1), rev: int(1000001) } }],
    ]);
  });

  test('writes the change query never sees: every data write carries `syncedAt` of its request\'s time', async () => {
    await checkTable([
      raw('write a sale move back with the stamp', 'aaadd', 'stockmoves', 'mr_', { rev: int(1003) }),
      raw('write a sale move back removing the stamp (masked, no value, no transform)', 'ddddd', 'stockmoves', 'mr_', { rev: int(1004) },
        { stamp: false, mask: ['rev', 'updatedAt', 'syncedAt'] }),
      raw('write a sale move back leaving the stamp as it was', 'ddddd', 'stockmoves', 'mr_', { rev: int(1004) }, { stamp: false }),
      raw('write a sale move back with a stamp of the past', 'ddddd', 'stockmoves', 'mr_',
        { rev: int(1004), syncedAt: { timestampValue: '2001-01-01T00:00:00Z' } }, { stamp: false }),
      ['create a sale move without the stamp', 'ddddd', (c) => rawShape('companies/' + c.cid + '/data/stockmoves_ns_' + c.me + Date.now().toString(36),
        c.data.fields, { create: true, stamp: false }), { fields: { kind: { stringValue: 'sale' }, qty: int(-1), rev: int(1) } }],
      ['create a sale move with the stamp', 'aaadd', (c) => rawShape('companies/' + c.cid + '/data/stockmoves_ws_' + c.me + Date.now().toString(36),
        c.data.fields, { create: true }), { fields: { kind: { stringValue: 'sale' }, qty: int(-1), rev: int(1) } }],
    ]);
  });

  test('unsound values: every number the ledger reads is finite and bounded, and paid stays within the total', async () => {
    const sale = (extra) => ({ type: 'sale', lines: [LINE], paid: 10, total: 10, ...extra });
    await checkRecordWrites([
      ['invoices', sale({}), 'aaadd', 'a sale of 10 paid 10'],
      ['invoices', sale({ paid: 10.005 }), 'aaadd', 'a sale of 10 paid 10.005 (a rounding)'],
      ['invoices', sale({ paid: 1000 }), 'ddddd', 'a sale of 10 paid 1,000'],
      ['invoices', sale({ total: 1e15 }), 'ddddd', 'a sale of a total of 10^15'],
      ['invoices', sale({ extraDiscount: -1e16 }), 'ddddd', 'a sale of an extra discount of -10^16'],
      ['returns', { type: 'sale_return', lines: [LINE], total: 10, sign: 1 }, 'aaadd', 'a sales return of 10'],
      ['returns', { type: 'sale_return', lines: [LINE], total: -9e14, sign: 1 }, 'ddddd', 'a sales return of -9e14'],
      ['returns', { type: 'sale_return', lines: [LINE], total: 10, sign: 5 }, 'ddddd', 'a sales return of sign 5'],
      ['stockmoves', { kind: 'sale', qty: -1, unitCost: 1e15 }, 'ddddd', 'a sale move of a unit cost of 10^15'],
      ['customers', { name: 'x', openingBalance: 1e15 }, 'ddddd', 'a customer of an opening balance of 10^15'],
      ['products', { name: 'x', salePrice: 1e15 }, 'ddddd', 'a product of a sale price of 10^15'],
    ]);
    const lines = { arrayValue: { values: [{ mapValue: { fields: { productId: { stringValue: 'p1' }, qty: int(1), price: int(10), total: int(10) } } }] } };
    const saleRaw = (extra) => ({ coll: 'invoices', fields: { type: { stringValue: 'sale' }, lines, paid: int(0), total: int(10), ...extra } });
    await checkTable([
      ['a sale of a total of NaN', 'ddddd', createRaw, saleRaw({ total: nan })],
      ['a sale of a total of infinity', 'ddddd', createRaw, saleRaw({ total: inf })],
      ['a sale of an extra discount of infinity', 'ddddd', createRaw, saleRaw({ extraDiscount: inf })],
      ['a sale paid NaN', 'ddddd', createRaw, saleRaw({ paid: nan })],
      ['a sale move of a unit cost of NaN', 'ddddd', createRaw, { coll: 'stockmoves', fields: { kind: { stringValue: 'sale' }, qty: int(-1), unitCost: nan } }],
      ['a customer', 'aaddd', createRaw, { coll: 'customers', fields: { name: { stringValue: 'x' } } }],
      ['a customer of an opening balance of NaN', 'ddddd', createRaw, { coll: 'customers', fields: { name: { stringValue: 'x' }, openingBalance: nan } }],
      ['a customer of a phone that is a 40,000-element list', 'ddddd', createRaw, { coll: 'customers', fields: { name: { stringValue: 'x' },
        phone: { arrayValue: { values: Array.from({ length: 40000 }, () => int(1)) } } } }],
    ]);
  });

  test('audit rows name the writing account and no time ahead of the request\'s', async () => {
    // The row's own values: `ts` an offset from now in milliseconds or a text, `actorUid` whose.
    const row = (c) => pushShape('companies/' + c.cid + '/data/audit_ax_' + c.me + Date.now().toString(36) + Math.random().toString(36).slice(2, 5),
      { id: 'ax', ts: typeof c.data.ts === 'number' ? new Date(Date.now() + c.data.ts).toISOString() : c.data.ts, actor: 'u_admin',
        actorUid: c.data.who === null ? null : c.uids[c.data.who === 'other' ? c.other : c.me], action: 'create', coll: 'customers', refId: 'c_1',
        label: '', rev: 1, updatedAt: nowISO() }, 'audit', true);
    await checkTable([
      ['write an audit row of now, under one\'s own account', 'aaadd', row, { ts: 0, who: 'me' }],
      ['write an audit row of yesterday (sent late)', 'aaadd', row, { ts: -864e5, who: 'me' }],
      ['write an audit row of tomorrow', 'ddddd', row, { ts: 864e5, who: 'me' }],
      ['write an audit row under another person\'s account', 'ddddd', row, { ts: 0, who: 'other' }],
      ['write an audit row under no account (the owner\'s copied local rows)', 'adddd', row, { ts: 0, who: null }],
      ['write an audit row of a time that is no time', 'adddd', row, { ts: 'soon', who: 'me' }],
    ]);
  });

  test('documents are credited to the account that writes them', async () => {
    // The row's own values: whose account (`uid`) and address (`email`) the sale names.
    const sale = (c) => {
      const whose = (w) => (w === null ? null : (w === 'other' ? c.other : c.me));
      return pushShape('companies/' + c.cid + '/data/invoices_cr_' + c.me + Date.now().toString(36) + Math.random().toString(36).slice(2, 5),
        { id: 'cr', type: 'sale', number: 'S-1', lines: [{ productId: 'p1', qty: 1, price: 10, total: 10 }], total: 10, paid: 10, status: 'approved', rev: 1,
          createdAt: nowISO(), updatedAt: nowISO(), createdByUid: whose(c.data.uid) && c.uids[whose(c.data.uid)],
          createdByEmail: whose(c.data.email) && c.emails[whose(c.data.email)] }, 'invoices', true);
    };
    await checkTable([
      ['create a sale credited to oneself', 'aaadd', sale, { uid: 'me', email: 'me' }],
      ['create a sale credited to nobody (made before signing in)', 'aaadd', sale, { uid: null, email: null }],
      ['create a sale credited to another account', 'adddd', sale, { uid: 'other', email: 'me' }],
      ['create a sale credited to another address', 'adddd', sale, { uid: 'me', email: 'other' }],
    ]);
  });
});

describe('joining a company', () => {
  // The steps of joining, each judged by the cloud: reading the invite, then the member document
  // and the invite marked used by this account in one commit, as the page joins.
  const join = (tab, role) => tab.evaluate(async ([cid, role]) => {
    const state = await bootstrapAccount();
    const sealed = !!(S.pendingInvite && S.pendingInvite.sealed);
    const read = (await fsFetch(invitePath(S.session.email))).status;
    let joined = 200;
    try { await joinCompany({ companyId: cid, role, companyName: '' }, ''); } catch (e) { joined = e.message; }
    return [state, sealed, addressVerified(), read, joined];
  }, [ctx.cid, role]);
  const REFUSED = 'ليس لديك صلاحية لهذه العملية على السيرفر';

  test('needs an address whose mailbox the person has proved to hold; the invite is read only then', async () => {
    // Whoever registers an invited address first has proved nothing yet: the invite is sealed
    // (neither its company nor its inviter shows) and joining is refused.
    const tab = await openTab(app, server);
    const email = freshEmail('joiner').toLowerCase();
    await tabs.owner.evaluate((e) => inviteMember(e, 'cashier'), email);
    await signUpIn(tab, email);
    assert.deepEqual(await join(tab, 'cashier'), ['invited', true, false, 403, REFUSED]);

    await verifyAddress(tab);
    const joined = await tab.evaluate(async () => {
      const state = await bootstrapAccount();
      const read = (await fsFetch(invitePath(S.session.email))).status;
      const id = await joinCompany(S.pendingInvite, 'ليلى');
      const inv = await getDoc(invitePath(S.session.email));
      return [state, read, addressVerified(), id, inv.used, inv.usedBy === S.session.uid, (await getDoc(memberPath(S.session.uid))).role];
    });
    assert.deepEqual(joined, ['invited', 200, true, ctx.cid, true, true, 'cashier']);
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
    assert.deepEqual(await join(tab, 'viewer'), ['invited', true, false, 403, REFUSED]);
    await tab.close();
  });

  test('one invite admits one account, in the commit that spends it', async () => {
    const email = freshEmail('once').toLowerCase();
    await tabs.owner.evaluate((e) => inviteMember(e, 'cashier'), email);
    const first = await openTab(app, server);
    const s1 = await signUpIn(first, email);
    await verifyAddress(first);
    await first.evaluate(installWriteShapes);
    const apart = await first.evaluate(async (cid) => {
      await bootstrapAccount();
      const me = S.session;
      const member = { email: me.email, name: '', role: 'cashier', active: true, joinedAt: nowISO() };
      const memberWrite = { update: { name: docName(memberPath(me.uid, cid)), fields: encDoc(member).fields }, currentDocument: { exists: false } };
      const spend = (usedAt) => {
        const f = encDoc({ used: true, usedAt, usedBy: me.uid }).fields;
        return { update: { name: docName(invitePath(me.email)), fields: f }, updateMask: { fieldPaths: Object.keys(f) }, currentDocument: { exists: true } };
      };
      const commit = async (writes) => (await fsCall('', 'commit', { writes })).status;
      return {
        memberAlone: await commit([memberWrite]),
        spentAlone: await commit([spend(nowISO())]),
        spentInAYear: await commit([memberWrite, spend(new Date(Date.now() + 365 * 864e5).toISOString())]),
        joined: await joinCompany(S.pendingInvite, '').then(() => 200, (e) => e.message),
      };
    }, ctx.cid);
    assert.deepEqual(apart, { memberAlone: 403, spentAlone: 403, spentInAYear: 403, joined: 200 });

    // The owner suspends that member; a second account at the same address (the first one
    // deleted and the address registered again) cannot come back through the spent invite.
    await tabs.owner.evaluate((u) => setMemberActive(u, false), s1.uid);
    await authAdmin('/accounts:delete', { localId: s1.uid });
    const again = await authAdmin('/accounts', { email, password: PASSWORD, emailVerified: true });
    assert.equal(again.status, 200, JSON.stringify(again.body));
    const second = await openTab(app, server);
    const back = await second.evaluate(async ([e, p, cid]) => {
      await signIn(e, p, false);
      const state = await bootstrapAccount();
      const joined = await joinCompany({ companyId: cid, role: 'cashier', companyName: '' }, '').then(() => 200, (x) => x.message);
      return [state, joined];
    }, [email, PASSWORD, ctx.cid]);
    assert.deepEqual(back, ['new', REFUSED]);
    await first.close();
    await second.close();
  });

  test('the invitee declines an invite a stranger\'s company wrote; the real company\'s invite then goes through', async () => {
    const tab = await openTab(app, server);
    const email = freshEmail('squatted').toLowerCase();
    await signUpIn(tab, email);
    await tabs.rival.evaluate((e) => inviteMember(e, 'sales'), email);
    const blocked = await tabs.owner.evaluate((e) => inviteMember(e, 'cashier').then(() => 'invited', (x) => x.message), email);
    assert.equal(blocked, 'هذا البريد مدعو بالفعل إلى شركة أخرى. اطلب من مالك تلك الشركة إلغاء الدعوة أولاً.');
    await checkTable([
      ['delete another person\'s invite', 'ddddd', (c) => fsFetch(invitePath(c.data.email), { method: 'DELETE' }).then((a) => a.status), { email }],
    ]);
    const unproved = await tab.evaluate(() => declineInvite().then(() => 200, (e) => e.message));
    assert.equal(unproved, REFUSED, 'declining needs the verified address too');
    await verifyAddress(tab);
    const declined = await tab.evaluate(async () => [await bootstrapAccount(), await declineInvite().then(() => 200, (e) => e.message), await bootstrapAccount()]);
    assert.deepEqual(declined, ['invited', 200, 'new']);
    const invited = await tabs.owner.evaluate((e) => inviteMember(e, 'cashier').then(() => 'invited', (x) => x.message), email);
    assert.equal(invited, 'invited');
    assert.equal(await tab.evaluate(() => bootstrapAccount()), 'invited');
    await tab.close();
  });
});

describe('page faults of the same pass', () => {
  test('an address holding "/" is refused by the page with a clear message; a plain one is invited', async () => {
    const got = await tabs.owner.evaluate(async () => {
      const tail = Date.now().toString(36) + '@zelta-test.example';
      const out = [];
      for (const e of ['a/b.' + tail, 'plain.' + tail]) out.push(await inviteMember(e, 'viewer').then(() => 'invited', (x) => x.message));
      return out;
    });
    assert.deepEqual(got, ['لا يمكن دعوة بريد يحوي الرمز "/"؛ اكتب العنوان بدونه', 'invited']);
  });

  test('a write removes in the cloud the fields the device no longer has', async () => {
    const got = await tabs.owner.evaluate(async (cid) => {
      const write = async (path, rec, coll) => {
        const cloud = await getDoc(path);
        const [answer] = await sendWrites([cloudWrite(path, rec, coll, cloud && cloud.__updateTime)]);
        return answer.outcome;
      };
      const at = nowISO();
      // A customer whose cloud copy holds 60 fields; the device dropped one and has another.
      const wide = { id: 'c_wide', rev: 1, createdAt: at, updatedAt: at };
      for (let i = 0; i < 55; i++) wide['f' + i] = i;
      const widePath = 'companies/' + cid + '/data/customers_c_wide';
      const created = await write(widePath, wide, 'customers');
      const changed = { ...wide, rev: 2, g: 'جديد' };
      delete changed.f54;
      const problem = recordProblem('customers', changed);
      const rewritten = await write(widePath, changed, 'customers');
      const wideCloud = await getDoc(widePath);
      // A receipt reversed, then its reversal cancelled: `reversedBy` goes away.
      const vPath = 'companies/' + cid + '/data/vouchers_v_undone';
      const v = { id: 'v_undone', kind: 'receipt', number: 'RC-0099', amount: 5, status: 'approved', rev: 1, createdAt: at, updatedAt: at };
      await write(vPath, { ...v, reversedBy: 'v_rx', reversedAt: at }, 'vouchers');
      const undone = await write(vPath, { ...v, rev: 3 }, 'vouchers');
      const vCloud = await getDoc(vPath);
      return { created, problem, rewritten, f54: 'f54' in wideCloud, g: wideCloud.g, fields: Object.keys(wideCloud).length,
        undone, reversedBy: 'reversedBy' in vCloud, reversedAt: 'reversedAt' in vCloud, stamped: typeof vCloud.syncedAt === 'string' };
    }, ctx.cid);
    assert.deepEqual(got, { created: 'ok', problem: null, rewritten: 'ok', f54: false, g: 'جديد', fields: 62, // 60, syncedAt, __updateTime
      undone: 'ok', reversedBy: false, reversedAt: false, stamped: true });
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
