'use strict';
// The cloud's access rules (firestore.rules, loaded by the Firestore emulator) as seen by five
// people: the owner of a company, a sales member, a cashier, a viewer, and a stranger signed in
// without a company. Each row of the tables is a request the page makes with its own functions;
// its expected outcome for the five, in that order, is "a" (allowed), "d" (refused with 403) or
// "-" (does not apply).
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serve, openCloudPage, openTab, freshEmail, signUpIn, createAccountWithUid, authAdmin, PASSWORD, CONFIG,
} = require('./cloud-page');

const ACTORS = ['owner', 'sales', 'cashier', 'viewer', 'stranger'];

let server;
let app;
const tabs = {};
const ctx = { uids: {}, emails: {} };

before(async () => {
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
    const state = await tabs[role].evaluate(async () => { const st = await bootstrapAccount(); await joinCompany(S.pendingInvite, ''); return st; });
    assert.equal(state, 'invited');
  }
  ctx.rivalCid = await tabs.rival.evaluate(() => createCompany('شركة أخرى', ''));
  await tabs.rival.evaluate((e) => inviteMember(e, 'sales'), ctx.emails.target);
  // One open invite per person for the revocation row, and one purchase invoice each to overwrite.
  for (const who of ACTORS) {
    await tabs.owner.evaluate((e) => inviteMember(e, 'viewer'), 'revoke-' + who + '-' + ctx.emails[who]);
  }
  for (const who of ACTORS) {
    const put = await tabs.owner.evaluate(([c, w]) => putDoc('companies/' + c + '/data/invoices_inv_pur_' + w,
      { id: 'inv_pur_' + w, type: 'purchase', total: 10, rev: 1 }, { kind: 'invoices', createOnly: true }), [ctx.cid, who]);
    assert.equal(put.status, 200);
  }
});
after(async () => { await app.close(); await server.close(); });

// Runs one request as `who`; the request function gets { ...ctx, me, other } and returns the
// HTTP status (or an array of statuses, the worst of which counts).
async function outcome(who, fn) {
  const other = who === 'owner' ? 'sales' : 'owner';
  const status = await tabs[who].evaluate(fn, { ...ctx, me: who, other });
  const statuses = [].concat(status);
  if (statuses.some((s) => s === 403)) return 'd';
  if (statuses.every((s) => (s >= 200 && s < 300) || s === 404)) return 'a';
  return 'status ' + statuses.join(',');
}

async function checkTable(rows) {
  const failures = [];
  for (const [label, expected, fn] of rows) {
    for (let i = 0; i < ACTORS.length; i++) {
      if (expected[i] === '-') continue;
      const got = await outcome(ACTORS[i], fn);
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

// Sample records and who may write each, from the role table of the write check.
const RECORDS = [
  ['customers', {}, 'aaadd'],
  ['audit', { action: 'create' }, 'aaadd'],
  ['suppliers', {}, 'adddd'],
  ['products', {}, 'adddd'],
  ['warehouses', {}, 'adddd'],
  ['appusers', {}, 'adddd'],
  ['categories', {}, 'adddd'],
  ['invoices', { type: 'sale' }, 'aaadd'],
  ['invoices', { type: 'purchase' }, 'adddd'],
  ['vouchers', { kind: 'receipt' }, 'aaadd'],
  ['vouchers', { kind: 'expense' }, 'aaadd'],
  ['vouchers', { kind: 'income' }, 'aaadd'],
  ['vouchers', { kind: 'payment' }, 'adddd'],
  ['returns', { type: 'sale_return' }, 'aaadd'],
  ['returns', { type: 'purchase_return' }, 'aaddd'],
  ['stockmoves', { kind: 'sale' }, 'aaadd'],
  ['stockmoves', { kind: 'sale_cancel' }, 'aaadd'],
  ['stockmoves', { kind: 'sale_return' }, 'aaadd'],
  ['stockmoves', { kind: 'sale_return_cancel' }, 'aaadd'],
  ['stockmoves', { kind: 'purchase_return' }, 'aaddd'],
  ['stockmoves', { kind: 'purchase_return_cancel' }, 'aaddd'],
  ['stockmoves', { kind: 'purchase' }, 'adddd'],
  ['stockmoves', { kind: 'transfer_in' }, 'adddd'],
];

describe('company records and the update record', () => {
  test('record writes follow the write check of the member\'s role; others are refused with 403', async () => {
    const failures = [];
    for (const [coll, fields, expected] of RECORDS) {
      for (let i = 0; i < ACTORS.length; i++) {
        const who = ACTORS[i];
        const got = await tabs[who].evaluate(async (c) => {
          const id = 'r_' + c.me + '_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
          const rec = { id, ...c.fields, rev: 1, createdAt: nowISO(), updatedAt: nowISO() };
          const ans = await putDoc('companies/' + c.cid + '/data/' + c.coll + '_' + id, rec, { kind: c.coll, createOnly: true });
          return { status: ans.status, page: canRoleWrite(c.coll, rec) };
        }, { ...ctx, me: who, coll, fields });
        const label = coll + ' ' + JSON.stringify(fields) + ' / ' + who;
        const cloud = got.status === 403 ? 'd' : got.status === 200 ? 'a' : 'status ' + got.status;
        if (cloud !== expected[i]) failures.push(label + ': cloud ' + cloud + ', expected ' + expected[i]);
        // The page's own check agrees for every member (the stranger's device has no role).
        if (who !== 'stranger' && got.page !== (expected[i] === 'a')) failures.push(label + ': canRoleWrite ' + got.page);
      }
    }
    assert.deepEqual(failures, []);
    const noRecord = await tabs.cashier.evaluate(() => [canRoleWrite('returns'), canRoleWrite('stockmoves'), canRoleWrite('customers')]);
    assert.deepEqual(noRecord, [false, false, true]);
  });

  test('reads, the settings, overwrites and the update record', async () => {
    await checkTable([
      ['list the company\'s records', 'aaaad', (c) => fsFetch('companies/' + c.cid + '/data', { query: 'pageSize=5' }).then((a) => a.status)],
      ['write the settings', 'adddd', (c) => putDoc('companies/' + c.cid + '/data/settings_main', { company: 'x', rev: 2 }, { kind: 'settings' }).then((a) => a.status)],
      ['overwrite a purchase invoice as a sale', 'adddd', (c) => putDoc('companies/' + c.cid + '/data/invoices_inv_pur_' + c.me,
        { id: 'inv_pur_' + c.me, type: 'sale', total: 1, rev: 2 }, { kind: 'invoices' }).then((a) => a.status)],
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
