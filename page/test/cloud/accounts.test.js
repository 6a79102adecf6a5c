'use strict';
// Companies, members and invites against both emulators, each person in a tab of their own:
// company creation, an invite accepted by a second account (also after a restart), the refused
// invites, member listing and role changes, where bootstrap places each person, and the write
// forms of putDoc with their precondition path.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  serve, openCloudPage, openTab, tempProfile, freshEmail, signUpIn, verifyAddress, EMU, FS_ORIGIN, CONFIG, PASSWORD,
} = require('./cloud-page');

let server;
let app;
before(async () => {
  server = await serve();
  app = await openCloudPage(server);
});
after(async () => { await app.close(); await server.close(); });

async function raised(page, fn) {
  return page.evaluate(async (src) => {
    try { await (0, eval)(src)(); return null; } catch (e) { return e.message; }
  }, fn.toString());
}

describe('a company, its invites and members', () => {
  const people = {};
  let companyId;

  before(async () => {
    people.owner = { page: app.page, email: freshEmail('owner') };
    people.owner.session = await signUpIn(app.page, people.owner.email);
    for (const who of ['member', 'rival', 'target']) {
      const page = await openTab(app, server);
      people[who] = { page, email: freshEmail(who) };
      people[who].session = await signUpIn(page, people[who].email);
    }
  });

  test('the owner creates a company: its document, the owner as member and the pointer', async () => {
    const { page, session } = people.owner;
    assert.equal(await page.evaluate(() => bootstrapAccount()), 'new');
    assert.equal(await page.evaluate(async () => { const keep = S.session; S.session = null; const st = await bootstrapAccount(); S.session = keep; return st; }), 'signedout');
    const got = await page.evaluate(async () => {
      const id = await createCompany('متجر النور', 'سمير');
      return { id, company: S.company, member: S.member, doc: await getDoc('companies/' + id), pointer: await getDoc(userPath()) };
    });
    companyId = got.id;
    assert.match(companyId, new RegExp('^co_' + session.uid.slice(0, 6) + '_[0-9a-z]+$'));
    const ms = parseInt(companyId.split('_').pop(), 36);
    assert.ok(Math.abs(ms - Date.now()) < 60000, 'base-36 milliseconds of creation');
    assert.deepEqual(got.company, { id: companyId, name: 'متجر النور', ownerUid: session.uid });
    assert.deepEqual(got.member, { email: session.email, name: 'سمير', role: 'owner', active: true });
    assert.equal(got.doc.name, 'متجر النور');
    assert.equal(got.doc.ownerUid, session.uid);
    assert.equal(got.doc.rev, 1);
    assert.match(got.doc.__updateTime, /^\d{4}-\d\d-\d\dT/);
    assert.equal(got.pointer.companyId, companyId);
    assert.equal(got.pointer.companyName, 'متجر النور');
    assert.equal(got.pointer.ownerUid, session.uid);

    const again = await page.evaluate(async () => { S.company = null; S.member = null; return [await bootstrapAccount(), S.company, S.member.role]; });
    assert.deepEqual(again, ['ready', { id: companyId, name: 'متجر النور', ownerUid: session.uid }, 'owner']);
  });

  test('inviting one\'s own address or a malformed one is refused before any request', async () => {
    const { page } = people.owner;
    const own = people.owner.email.toUpperCase();
    assert.equal(await page.evaluate(async (e) => { try { await inviteMember(e, 'sales'); } catch (x) { return x.message; } }, own), 'لا يمكن دعوة نفسك');
    for (const bad of ['', 'plain', 'a@nodot', 'a@.com', 'a@b.', 'a b@c.de', 'a@b@c.de', '@c.de']) {
      const message = await page.evaluate(async (e) => { try { await inviteMember(e, 'sales'); } catch (x) { return x.message; } }, bad);
      assert.equal(message, 'اكتب بريداً إلكترونياً صحيحاً', JSON.stringify(bad));
    }
  });

  test('an invite is written under the lower-case address and accepted by the invited account', async () => {
    const owner = people.owner;
    const member = people.member;
    const invite = await owner.page.evaluate((e) => inviteMember('  ' + e + ' ', 'cashier'), member.email);
    const address = member.email.toLowerCase();
    assert.equal(invite.email, address);
    assert.equal(invite.companyId, companyId);
    assert.equal(invite.companyName, 'متجر النور');
    assert.equal(invite.role, 'cashier');
    assert.equal(invite.used, false);
    assert.equal(invite.invitedBy, owner.session.uid);
    assert.equal(Date.parse(invite.expiresAt) - Date.parse(invite.createdAt), 1209600000);

    // Before the address is verified the invite is sealed: the cloud shows it to a verified address only.
    const sealed = await member.page.evaluate(async () => [await bootstrapAccount(), S.pendingInvite]);
    assert.deepEqual(sealed, ['invited', { sealed: true }]);
    await verifyAddress(member.page);
    const state = await member.page.evaluate(async () => [await bootstrapAccount(), S.pendingInvite]);
    assert.equal(state[0], 'invited');
    assert.equal(state[1].companyId, companyId);
    assert.equal(state[1].role, 'cashier');

    const joined = await member.page.evaluate(async () => {
      const id = await joinCompany(S.pendingInvite, 'منى');
      return { id, company: S.company, member: S.member, pending: S.pendingInvite, invite: await getDoc(invitePath(S.session.email)) };
    });
    assert.equal(joined.id, companyId);
    assert.deepEqual(joined.company, { id: companyId, name: 'متجر النور' });
    assert.deepEqual(joined.member, { email: address, name: 'منى', role: 'cashier', active: true });
    assert.equal(joined.pending, null);
    assert.equal(joined.invite.used, true);
    assert.match(joined.invite.usedAt, /^\d{4}-/);
    assert.equal(joined.invite.role, 'cashier', 'marking used keeps the other fields');
  });

  test('after a restart the member sees the company name from the pointer', async () => {
    const userDataDir = tempProfile('zelta-cloud');
    let dev = await openCloudPage(server, { userDataDir });
    try {
      await dev.page.evaluate(([e, p]) => signIn(e, p, true), [people.member.email, PASSWORD]);
    } finally { await dev.close(); }
    dev = await openCloudPage(server, { userDataDir });
    try {
      const got = await dev.page.evaluate(async () => {
        await saveSession(await loadSession(), true);
        S.company = null; S.member = null;
        return [await bootstrapAccount(), S.company.name, S.member.role];
      });
      assert.deepEqual(got, ['ready', 'متجر النور', 'cashier']);
    } finally { await dev.close(); }
  });

  test('the owner lists the members and changes a role; a missing member is reported', async () => {
    const { page } = people.owner;
    const members = await page.evaluate(() => listMembers());
    const byUid = Object.fromEntries(members.map((m) => [m.uid, m]));
    assert.equal(members.length, 2);
    assert.equal(byUid[people.owner.session.uid].role, 'owner');
    assert.equal(byUid[people.member.session.uid].role, 'cashier');
    assert.equal(byUid[people.member.session.uid].name, 'منى');

    await page.evaluate((u) => setMemberRole(u, 'sales'), people.member.session.uid);
    const seen = await people.member.page.evaluate(async () => [await bootstrapAccount(), S.member.role]);
    assert.deepEqual(seen, ['ready', 'sales']);
    const doc = await page.evaluate((u) => getDoc('companies/' + S.company.id + '/members/' + u), people.member.session.uid);
    assert.equal(doc.name, 'منى', 'the other fields are written back');
    assert.equal(doc.active, true);

    assert.equal(await raised(page, () => setMemberRole('no-such-user', 'viewer')), 'العضو غير موجود');
  });

  test('the member listing follows at most ten pages and keeps what it has when refused', async () => {
    const { page } = people.owner;
    const route = '**/companies/' + companyId + '/members?*';
    for (const [refuseAt, expected, requests] of [[null, 1000, 10], [3, 200, 3]]) {
      let served = 0;
      const handler = (r) => {
        if (r.request().method() === 'OPTIONS') return r.continue();
        served++;
        const headers = { 'access-control-allow-origin': '*' };
        if (served === refuseAt) return r.fulfill({ status: 403, headers, contentType: 'application/json', body: '{"error":{"code":403,"message":"denied"}}' });
        const documents = Array.from({ length: 100 }, (_, i) => ({
          name: 'projects/p/databases/(default)/documents/companies/' + companyId + '/members/u' + served + '_' + i,
          fields: { role: { stringValue: 'viewer' }, active: { booleanValue: true } },
        }));
        return r.fulfill({ status: 200, headers, contentType: 'application/json', body: JSON.stringify({ documents, nextPageToken: 'p' + served }) });
      };
      await page.route(route, handler);
      try {
        const got = await page.evaluate(async () => { const l = await listMembers(); return [l.length, l[0].uid, l[0].role]; });
        assert.deepEqual(got, [expected, 'u1_0', 'viewer']);
        assert.equal(served, requests);
      } finally { await page.unroute(route, handler); }
    }
  });

  test('a member\'s role change is refused by the cloud with the shortened service message', async () => {
    const message = await people.member.page.evaluate(async (u) => {
      try { await setMemberRole(u, 'owner'); return null; } catch (e) { return e.message; }
    }, people.member.session.uid);
    const m = /^ليس لديك صلاحية لهذه العملية على السيرفر \(403 (.*)\)$/.exec(message);
    assert.ok(m, message);
    assert.ok(m[1].length > 0 && m[1].length <= 90 && !/\s\s|\n/.test(m[1]), m[1]);
  });

  test('an invite of another company cannot be read, taken over or revoked by a second owner', async () => {
    const owner = people.owner;
    const rival = people.rival;
    await owner.page.evaluate((e) => inviteMember(e, 'viewer'), people.target.email);
    await rival.page.evaluate(() => createCompany('منافس', ''));
    const got = await rival.page.evaluate(async (e) => {
      const out = {};
      try { await inviteMember(e, 'sales'); } catch (x) { out.invite = x.message; }
      try { await getDoc(invitePath(e)); } catch (x) { out.read = x.message; }
      try { await revokeInvite(e); } catch (x) { out.revoke = x.message; }
      const ans = await putDoc(invitePath(e), { email: e.toLowerCase(), companyId: S.company.id, role: 'sales', used: false, invitedBy: S.session.uid });
      out.overwrite = ans.status;
      return out;
    }, people.target.email);
    assert.equal(got.invite, 'هذا البريد مدعو بالفعل إلى شركة أخرى. اطلب من مالك تلك الشركة إلغاء الدعوة أولاً.');
    assert.ok(got.read, 'the read is refused');
    assert.ok(got.revoke, 'the revocation is refused');
    assert.equal(got.overwrite, 403);

    // The invite is untouched: the target (once verified, as reading an invite needs) still finds
    // the first company's invite.
    await verifyAddress(people.target.page);
    const state = await people.target.page.evaluate(async () => [await bootstrapAccount(), S.pendingInvite.companyId, S.pendingInvite.role]);
    assert.deepEqual(state, ['invited', companyId, 'viewer']);

    // The inviting owner renews it (open again, new expiry) and can revoke it.
    const renewed = await owner.page.evaluate(async (e) => {
      const before = await getDoc(invitePath(e));
      await new Promise((r) => setTimeout(r, 20));
      const inv = await inviteMember(e, 'sales');
      const after = await getDoc(invitePath(e));
      await revokeInvite(e);
      await revokeInvite(e);
      return { before, inv, after, gone: await getDoc(invitePath(e)) };
    }, people.target.email);
    assert.equal(renewed.after.role, 'sales');
    assert.equal(renewed.after.used, false);
    assert.ok(renewed.after.expiresAt > renewed.before.expiresAt);
    assert.equal(renewed.gone, null);
    assert.equal(await people.target.page.evaluate(() => bootstrapAccount()), 'new');
  });

  test('a used invite or an inactive member document leaves the person outside the company', async () => {
    const owner = people.owner;
    const target = people.target;
    await owner.page.evaluate((e) => inviteMember(e, 'viewer'), target.email);
    // The invitee declines the invite: nothing is offered any more.
    await verifyAddress(target.page);
    await target.page.evaluate(() => declineInvite());
    assert.equal(await target.page.evaluate(() => bootstrapAccount()), 'new');

    // The owner switches the member off: the member's next bootstrap is not "ready".
    await owner.page.evaluate(async (u) => {
      const path = 'companies/' + S.company.id + '/members/' + u;
      const m = await getDoc(path);
      const ans = await putDoc(path, { ...m, active: false });
      if (!ans.ok) throw new Error('HTTP ' + ans.status);
    }, people.member.session.uid);
    const state = await people.member.page.evaluate(async () => { S.company = null; S.member = null; return [await bootstrapAccount(), S.company]; });
    assert.deepEqual(state, ['new', null]);
  });

  test('an expired invite does not admit its holder', async () => {
    const owner = people.owner;
    const late = { page: await openTab(app, server), email: freshEmail('late') };
    late.session = await signUpIn(late.page, late.email);
    await verifyAddress(late.page);
    await owner.page.evaluate(async (e) => {
      const inv = await inviteMember(e, 'cashier');
      const ans = await putDoc(invitePath(e), { ...inv, expiresAt: new Date(Date.now() - 1000).toISOString() });
      if (!ans.ok) throw new Error('HTTP ' + ans.status);
    }, late.email);
    const got = await late.page.evaluate(async () => {
      const state = await bootstrapAccount();
      try { await joinCompany(S.pendingInvite, ''); return [state, null]; } catch (e) { return [state, e.message]; }
    });
    assert.deepEqual(got, ['invited', 'ليس لديك صلاحية لهذه العملية على السيرفر']);
  });
});

describe('putDoc write forms', () => {
  let page;
  before(async () => {
    page = await openTab(app, server);
    await signUpIn(page, freshEmail('writer'));
  });

  // Document requests of the page while fn runs, as "METHOD query".
  async function patches(page, fn) {
    const seen = [];
    const onRequest = (req) => { if (req.method() === 'PATCH') seen.push(new URL(req.url()).search.slice(1)); };
    page.on('request', onRequest);
    try { return { result: await fn(), seen }; } finally { page.off('request', onRequest); }
  }

  test('create only answers 409 on an existing document; an update names its fields', async () => {
    const { result, seen } = await patches(page, () => page.evaluate(async () => {
      const path = userPath();
      const created = await putDoc(path, { email: S.session.email, note: 'أول' }, { createOnly: true });
      const twice = await putDoc(path, { email: S.session.email }, { createOnly: true });
      const masked = await putDoc(path, { note: 'ثاني' }, { updateTime: created.body.updateTime });
      return { statuses: [created.status, twice.status, masked.status], doc: await getDoc(path), email: S.session.email };
    }));
    assert.deepEqual(result.statuses, [200, 409, 200]);
    assert.equal(result.doc.email, result.email, 'a field outside the mask keeps its value');
    assert.equal(result.doc.note, 'ثاني');
    assert.deepEqual(seen, ['currentDocument.exists=false', 'currentDocument.exists=false', 'updateMask.fieldPaths=note'],
      'in emulator mode no update-time precondition is sent');
  });

  test('outside emulator mode an update time is sent; its 400 is followed by one write replacing the document', async () => {
    // The production addresses are answered by the local emulator: the page's requests are
    // forwarded there, so that the precondition is really judged by the document store.
    const prodBase = 'https://' + CONFIG.firebase.firestoreHost + '/v1/projects/' + CONFIG.firebase.projectId + '/';
    const emuBase = FS_ORIGIN + '/v1/projects/' + EMU.projectId + '/';
    const forward = async (route) => {
      const req = route.request();
      const res = await route.fetch({ url: req.url().replace(prodBase, emuBase) });
      await route.fulfill({ response: res, headers: { ...res.headers(), 'access-control-allow-origin': '*' } });
    };
    await page.route(prodBase + '**', forward);
    await page.route((url) => url.protocol === 'https:' && !url.href.startsWith(prodBase), (r) => r.abort());
    try {
      const { result, seen } = await patches(page, () => page.evaluate(async () => {
        const path = userPath();
        const first = await putDoc(path, { email: S.session.email, a: 1, b: 2 });
        useEmulator(false);
        try {
          const stale = await putDoc(path, { b: 20 }, { updateTime: first.body.updateTime });
          return { isEmu: isEmu(), status: stale.status, ut: first.body.updateTime };
        } finally {
          useEmulator(true);
        }
      }));
      const doc = await page.evaluate(() => getDoc(userPath()));
      assert.equal(result.isEmu, false);
      assert.equal(result.status, 200);
      // The emulator refuses every update-time precondition (the reason emulator mode sends
      // none), which here stands for a document that another writer changed meanwhile.
      const pre = 'currentDocument.updateTime=' + encodeURIComponent(result.ut) + '&';
      assert.deepEqual(seen.slice(1), [pre + 'updateMask.fieldPaths=b', '']);
      assert.deepEqual({ a: doc.a, b: doc.b, email: doc.email }, { a: undefined, b: 20, email: undefined },
        'the unconditional write replaced the whole document');
    } finally {
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    }
  });
});

