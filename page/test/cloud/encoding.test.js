'use strict';
// Document encoding and paths: the page's value encoding and record documents, checked on their
// own and in a round trip with Google's JavaScript client (firestore/lite) through the emulator.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { initializeApp, deleteApp } = require('firebase/app');
const {
  getFirestore, connectFirestoreEmulator, doc, getDoc: clientGet, setDoc, Timestamp, serverTimestamp,
} = require('firebase/firestore/lite');
const { serve, openCloudPage, freshEmail, signUpIn, CONFIG, EMU } = require('./cloud-page');

let server;
let app;
before(async () => {
  server = await serve();
  app = await openCloudPage(server);
});
after(async () => { await app.close(); await server.close(); });

describe('value encoding', () => {
  test('page values encode to document-store values and decode back', async () => {
    const got = await app.page.evaluate(() => {
      const cases = [3, 0, -5, 3.5, -0.25, 'نص', '', true, false, null, undefined, [1, undefined, 'a'], { a: null, b: { c: 2 } }, { skip: undefined }];
      return {
        enc: cases.map((v) => encVal(v)),
        dec: [
          decVal({ integerValue: '12' }), decVal({ doubleValue: 1.5 }), decVal({ timestampValue: '2026-01-02T03:04:05.678Z' }),
          decVal({ arrayValue: {} }), decVal({ mapValue: {} }), decVal(undefined), decVal({ nullValue: null }),
          decVal({ referenceValue: 'projects/p/databases/(default)/documents/a/b' }), decVal({ geoPointValue: { latitude: 1, longitude: 2 } }),
          decVal({ bytesValue: 'AAE=' }), decMap(undefined),
        ],
      };
    });
    assert.deepEqual(got.enc, [
      { integerValue: '3' }, { integerValue: '0' }, { integerValue: '-5' }, { doubleValue: 3.5 }, { doubleValue: -0.25 },
      { stringValue: 'نص' }, { stringValue: '' }, { booleanValue: true }, { booleanValue: false }, { nullValue: null }, { nullValue: null },
      { arrayValue: { values: [{ integerValue: '1' }, { nullValue: null }, { stringValue: 'a' }] } },
      { mapValue: { fields: { a: { nullValue: null }, b: { mapValue: { fields: { c: { integerValue: '2' } } } } } } },
      { mapValue: { fields: {} } },
    ]);
    assert.deepEqual(got.dec, [12, 1.5, '2026-01-02T03:04:05.678Z', [], {}, null, null, null, null, null, {}]);
  });

  test('a record document drops local fields and nulls at the top level, and keeps a record\'s own kind', async () => {
    const got = await app.page.evaluate(() => {
      const base = { id: 'x_1', rev: 2, createdBy: null, note: undefined, dirty: true, __updateTime: 't', __coll: 'c', fn() {} };
      return {
        customer: encDoc({ ...base, name: 'عميل', deleted: false, detail: { before: null } }, 'customers'),
        deleted: encDoc({ id: 'x_2', deleted: true }, 'customers').fields.deleted,
        truthy: [1, 'yes', [true], {}].map((v) => encDoc({ id: 'x_3', deleted: v }, 'customers').fields.deleted),
        voucher: encDoc({ id: 'v_1', kind: 'receipt', amount: 5 }, 'vouchers').fields,
        move: encDoc({ id: 'm_1', qty: -2 }, 'stockmoves').fields,
        settings: encDoc({ company: 'زلتا', dirty: true, rev: 3 }, 'settings').fields,
        bare: encDoc({ name: 'x' }).fields,
        mask: maskQuery(encDoc({ a: 1, 'b c': 2 })),
      };
    });
    assert.deepEqual(Object.keys(got.customer.fields), ['id', 'rev', 'name', 'detail', 'kind']);
    assert.deepEqual(got.customer.fields.detail, { mapValue: { fields: { before: { nullValue: null } } } });
    assert.deepEqual(got.customer.fields.kind, { stringValue: 'customers' });
    assert.deepEqual(got.deleted, { booleanValue: true });
    assert.deepEqual(got.truthy, [undefined, undefined, undefined, undefined], 'only true is deleted');
    assert.deepEqual(got.voucher.kind, { stringValue: 'receipt' }, 'a voucher keeps its own type');
    assert.equal(got.move.kind, undefined, 'a stock move without a type gets no collection name either');
    assert.deepEqual(got.settings, { company: { stringValue: 'زلتا' }, rev: { integerValue: '3' }, kind: { stringValue: 'settings' } });
    assert.deepEqual(got.bare, { name: { stringValue: 'x' } });
    assert.equal(got.mask, 'updateMask.fieldPaths=a&updateMask.fieldPaths=b%20c');
  });
});

describe('addresses and paths', () => {
  test('document paths, name splitting and the two modes\' base addresses', async () => {
    const got = await app.page.evaluate(() => {
      const out = {};
      const keep = { company: S.company, session: S.session };
      S.company = null; S.session = null;
      out.empty = [companyId(), userPath()];
      S.company = { id: 'co_abc_1' }; S.session = { uid: 'U1' };
      out.paths = [docPath('vouchers', 'v_abc_1'), settingsPath(), ZELTA_ROOT(), userPath(), invitePath('Ali.Hassan@Mail.COM ')];
      const name = 'projects/p/databases/(default)/documents/companies/co_abc_1/data/';
      out.split = [splitDocName(name + 'vouchers_v_abc_1'), splitDocName(name + 'settings_main'), splitDocName(name + 'nothing')];
      Object.assign(S, keep);
      useEmulator(false);
      out.normal = { auth: authBase(), token: tokenBase(), fs: fsBase(), key: apiKey(), isEmu: isEmu() };
      useEmulator(true);
      out.emu = { auth: authBase(), token: tokenBase(), fs: fsBase(), key: apiKey(), isEmu: isEmu() };
      return out;
    });
    assert.deepEqual(got.empty, ['', '']);
    assert.deepEqual(got.paths, ['companies/co_abc_1/data/vouchers_v_abc_1', 'companies/co_abc_1/data/settings_main',
      'companies/co_abc_1/data', 'users/U1', 'invites/ali.hassan@mail.com ']);
    assert.deepEqual(got.split, [{ docId: 'vouchers_v_abc_1', coll: 'vouchers', id: 'v_abc_1' }, null, null]);
    const fb = CONFIG.firebase;
    assert.deepEqual(got.normal, {
      auth: 'https://' + fb.authHost + '/v1/accounts:', token: 'https://' + fb.tokenHost + '/v1/token',
      fs: 'https://' + fb.firestoreHost + '/v1/projects/' + fb.projectId + '/databases/(default)/documents', key: fb.apiKey, isEmu: false,
    });
    // The emulators' ports are the configuration's (a person may run them on other ports).
    const local = 'http://127.0.0.1:';
    assert.deepEqual(got.emu, {
      auth: local + EMU.authPort + '/' + fb.authHost + '/v1/accounts:', token: local + EMU.authPort + '/' + fb.tokenHost + '/v1/token',
      fs: local + EMU.firestorePort + '/v1/projects/zelta-test/databases/(default)/documents', key: EMU.apiKey, isEmu: true,
    });
    assert.equal(EMU.apiKey.length, 8);
  });

  test('an invite address holding URL characters stays one document', async () => {
    const { page } = app;
    await signUpIn(page, freshEmail('urlchars'));
    // A fresh address each run: invites are global documents, and the emulator may be shared.
    const email = 'a+b?c#d%e' + Date.now().toString(36) + '@zelta-test.example';
    const got = await page.evaluate(async (email) => {
      await createCompany('عناوين', '');
      await inviteMember(email, 'viewer');
      return { read: await getDoc(invitePath(email)), plain: await getDoc('invites/a+b') };
    }, email);
    assert.equal(got.read.email, email);
    assert.equal(got.plain, null);
  });
});

describe('round trip with Google\'s client', () => {
  let fbApp;
  let db;
  let cid;
  before(async () => {
    const s = await signUpIn(app.page, freshEmail('roundtrip'));
    cid = await app.page.evaluate(() => createCompany('ذهاب وإياب', ''));
    fbApp = initializeApp({ projectId: EMU.projectId, apiKey: EMU.apiKey }, 'roundtrip-' + Date.now());
    db = getFirestore(fbApp);
    connectFirestoreEmulator(db, EMU.host, EMU.firestorePort, { mockUserToken: { user_id: s.uid, sub: s.uid } });
  });
  after(async () => { if (fbApp) await deleteApp(fbApp); });

  const ISO = '2026-03-04T05:06:07.089Z';
  const VALUES = {
    count: 7, negative: -3, price: 2.75, name: 'عميل تجريبي — فرع المعادي', active: true, off: false,
    list: [1, 'ب', false, null, 2.5], nested: { a: { b: 1, c: null }, tags: ['x'] }, when: ISO,
  };

  test('a record written by the page reads back through the client with the same values and types', async () => {
    const id = 'c_rt_' + Date.now().toString(36);
    // Written as the push writes it: whole, stamped with the request's time, create only.
    const raw = await app.page.evaluate(async ([recId, values]) => {
      const [answer] = await sendWrites([cloudWrite(docPath('customers', recId), { id: recId, rev: 1, ...values, empty: null }, 'customers', null)]);
      if (answer.outcome !== 'ok') throw new Error(answer.outcome + ' ' + answer.message);
      return (await fsFetch(docPath('customers', recId))).body.fields;
    }, [id, VALUES]);
    assert.deepEqual(raw.count, { integerValue: '7' });
    assert.deepEqual(raw.price, { doubleValue: 2.75 });
    assert.deepEqual(raw.when, { stringValue: ISO });

    const snap = await clientGet(doc(db, 'companies', cid, 'data', 'customers_' + id));
    assert.ok(snap.exists());
    const { syncedAt, ...data } = snap.data();
    assert.ok(syncedAt instanceof Timestamp, 'the service stamp');
    assert.deepEqual(data, { id, rev: 1, ...VALUES, kind: 'customers' });
    assert.ok(Number.isInteger(data.count) && !Number.isInteger(data.price));
    assert.equal(typeof data.when, 'string', 'a time stays text');
    assert.equal('empty' in data, false, 'a null at the top level is not written');
  });

  test('a document written by the client decodes through the page to the same values', async () => {
    const id = 'c_client_' + Date.now().toString(36);
    const stamp = Timestamp.fromDate(new Date(ISO));
    // The rules take a record with a revision and the service stamp of its request.
    await setDoc(doc(db, 'companies', cid, 'data', 'customers_' + id), { id, rev: 1, ...VALUES, empty: null, stamp, syncedAt: serverTimestamp() });
    const got = await app.page.evaluate((recId) => getDoc(docPath('customers', recId)), id);
    const { __updateTime, syncedAt, ...fields } = got;
    assert.match(__updateTime, /^\d{4}-\d\d-\d\dT[\d:.]+Z$/);
    assert.match(syncedAt, /^\d{4}-\d\d-\d\dT[\d:.]+Z$/, 'a timestamp decodes to its text');
    assert.deepEqual(fields, { id, rev: 1, ...VALUES, empty: null, stamp: ISO });
  });
});
