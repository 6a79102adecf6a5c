// Devices of one company for the synchronisation suites: each device is a browser profile of its
// own signed in to the emulators; members are placed in the company with the emulator's
// administrative credential, so that the suites do not depend on the invite flow.
'use strict';
const { openCloudPage, freshEmail, signUpIn, PASSWORD, FS_ORIGIN, EMU } = require('./cloud-page');

const DOCS = FS_ORIGIN + '/v1/projects/' + EMU.projectId + '/databases/(default)/documents';
const ADMIN = { Authorization: 'Bearer owner', 'Content-Type': 'application/json' };

async function admin(method, path, body) {
  const res = await fetch(DOCS + path, { method, headers: ADMIN, body: body && JSON.stringify(body) });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

// A device: a fresh browser profile whose page counts its document-store requests by kind.
async function openDevice(server) {
  const app = await openCloudPage(server);
  app.requests = [];
  app.bodies = [];
  app.page.on('request', (r) => {
    if (!r.url().startsWith(FS_ORIGIN) || r.method() === 'OPTIONS') return;
    app.requests.push(requestKind(r));
    app.bodies.push(r.postData() || '');
  });
  return app;
}

function requestKind(r) {
  const url = r.url();
  const verb = /:(\w+)(\?|$)/.exec(url.slice(DOCS.length));
  if (verb) return verb[1];
  return r.method() + (url.includes('pageSize=') ? ' list' : ' doc');
}

// Signs the device's page in (a new account, or an existing one by address).
async function signIn(app, email, create) {
  if (create) return signUpIn(app.page, email);
  return app.page.evaluate(([e, p]) => signIn(e, p, false), [email, PASSWORD]);
}

// The owner signs up and creates a company; answers { email, uid, companyId }.
async function ownCompany(app) {
  const email = freshEmail('owner');
  const session = await signIn(app, email, true);
  const companyId = await app.page.evaluate(async () => {
    const id = await createCompany('متجر المزامنة', 'المالك');
    S.accountState = 'ready';
    return id;
  });
  return { email, uid: session.uid, companyId };
}

// Puts an account into the company with a role and enters it on the device.
async function joinAs(app, companyId, role, email = freshEmail(role)) {
  const session = await signIn(app, email, true);
  if (role !== 'owner') {
    const member = { fields: { email: { stringValue: session.email }, name: { stringValue: role }, role: { stringValue: role },
      active: { booleanValue: true }, joinedAt: { stringValue: new Date().toISOString() } } };
    await admin('PATCH', '/companies/' + companyId + '/members/' + session.uid, member);
    await admin('PATCH', '/users/' + session.uid, { fields: { email: { stringValue: session.email },
      companyId: { stringValue: companyId }, companyName: { stringValue: 'متجر المزامنة' } } });
  }
  await enter(app);
  return { email, uid: session.uid };
}

// The same account on a second device.
async function enterAs(app, email) {
  await signIn(app, email, false);
  await enter(app);
}

// Enters the company. The device's own start-up records (its owner profile) are let go of the
// queue, as the entry's copying of local records leaves them.
async function enter(app) {
  const state = await app.page.evaluate(async () => {
    const st = await bootstrapAccount();
    S.accountState = st;
    S.dirty.clear();
    persistQueue();
    return st;
  });
  if (state !== 'ready') throw new Error('not in the company: ' + state);
}

// Runs one cycle once no other runs (a delayed push may have started one); answers its result.
async function cycle(app, silent = true) {
  return app.page.evaluate(async (quiet) => {
    clearTimeout(SYNC.timer);
    SYNC.timer = null;
    for (;;) {
      while (S.syncing) await new Promise((r) => setTimeout(r, 20));
      const res = await syncNow(quiet);
      if (res.error !== 'busy') return res;
    }
  }, silent);
}

// Runs fn and answers the kinds of document-store requests the device made meanwhile.
async function requestsDuring(app, fn) {
  const from = app.requests.length;
  const result = await fn();
  return { result, kinds: app.requests.slice(from), bodies: app.bodies.slice(from) };
}

// Writes documents straight into the company's data, in batches, as another client would (no
// `syncedAt`).
async function seedDocs(companyId, docs) {
  const base = 'projects/' + EMU.projectId + '/databases/(default)/documents/companies/' + companyId + '/data/';
  for (let i = 0; i < docs.length; i += 500) {
    const writes = docs.slice(i, i + 500).map(([id, fields]) => ({ update: { name: base + id, fields } }));
    const ans = await admin('POST', ':batchWrite', { writes });
    if (ans.status !== 200) throw new Error('seed refused: ' + JSON.stringify(ans.body));
  }
}

async function cloudDoc(companyId, docId) {
  return admin('GET', '/companies/' + companyId + '/data/' + docId);
}

module.exports = { admin, openDevice, ownCompany, joinAs, enterAs, cycle, requestsDuring, seedDocs, cloudDoc };
