'use strict';
// Nothing unsent is dropped in silence, and a device's own write is never taken for another's,
// against both emulators with each device a browser profile of its own: sales a till made
// before the owner took its role away wait, listed with the reason, and go when the role comes
// back; an owner's changes left on a shared till wait through a cashier's sign-in; the offer
// of another company's dataset counts what is unsent and lets the person go back and send it; an
// owner's second device used on its own first takes the company's warehouses and owner profile;
// a write that landed without its answer, edited again, is sent over itself with no conflict,
// also when the page was reloaded or the browser killed before the edit; a record kept against
// the cloud's deleted copy reaches the cloud whole and undeleted.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve, freshEmail, PASSWORD, FS_ORIGIN } = require('./cloud-page');
const { waitBoot } = require('../lib/browser');
const { killBrowser } = require('../browser/pos-support');
const { cloudDoc, seedDocs } = require('./sync-devices');
const {
  loadRules, startDevice, stopDevice, cutOff, reconnect, ownerWithCompany, signInAndEnter, memberOf, settle, cycle,
} = require('./life-devices');

let server;
const devices = [];
let owner;   // the owner's first device
let company; // { email, uid, companyId }
let till;    // a cashier's till
let tillAccount;

async function device() {
  const d = await startDevice(server);
  devices.push(d);
  return d;
}

// The first-run setup as its dialog saves it: three warehouses and the settings marked done.
async function firstRun(d) {
  await d.page.evaluate(() => {
    for (let i = 1; i <= 3; i++) insert('warehouses', { id: uid('w_'), code: nextCode('warehouse', 'W-'), name: 'المخزن ' + i, location: '', keeper: '' });
    const st = S.db.settings;
    Object.assign(st, { warehousesSeeded: true, setupDone: true, rev: (Number(st.rev) || 0) + 1, updatedAt: nowISO(), dirty: true });
    saveNow();
  });
}

// Changes made while the device cannot reach the cloud: fn runs in the page with the network
// flag down, and no delayed push is left behind.
async function offline(d, fn, arg) {
  await cutOff(d);
  await d.page.evaluate(() => { S.online = false; });
  const out = await d.page.evaluate(fn, arg);
  await d.page.evaluate(async () => {
    clearTimeout(SYNC.timer);
    SYNC.timer = null;
    await saveNow();
    persistQueue();
  });
  return out;
}

async function online(d) {
  await reconnect(d);
  await d.page.evaluate(() => { S.online = true; });
}

// Three sales of the till, run in the page.
const threeSales = (tag) => [0, 1, 2].map((i) => insert('invoices', { id: 'inv_' + tag + '_' + i, type: 'sale',
  number: nextInvoiceNo('sale'), status: 'approved', lines: [{ productId: 'p_1', qty: 1, price: 5 }], total: 5 }).id);

const queuedKeys = (d, prefix) => d.page.evaluate((p) => Array.from(S.dirty).filter((k) => k.startsWith(p)), prefix);
const unsent = (d) => d.page.evaluate(() => unsentList().map((u) => ({ key: u.key, why: u.why })));
const cloudStatus = async (id) => (await cloudDoc(company.companyId, id)).status;

before(async () => {
  await loadRules();
  server = await serve();
  owner = await device();
  await firstRun(owner);
  company = await ownerWithCompany(owner, 'متجر الأمانة');
  await settle(owner);
  till = await device();
  tillAccount = await memberOf(till, company.companyId, 'cashier');
  await till.page.evaluate(() => afterAuth());
  await settle(till);
});
after(async () => { for (const d of devices) await stopDevice(d); if (server) await server.close(); });

describe('what waits unsent is kept, listed and sent once it may be', () => {
  test('a till\'s offline sales refused after its role was taken away wait, listed, and go when the role comes back', async () => {
    const ids = await offline(till, threeSales, 'role');
    const revs = await till.page.evaluate((list) => list.map((id) => byId('invoices', id).rev), ids);
    await owner.page.evaluate((u) => setMemberRole(u, 'viewer'), tillAccount.uid);
    await online(till);
    const res = await cycle(till);
    assert.equal(res.ok, true);
    const keys = ids.map((id) => 'invoices/' + id);
    assert.deepEqual(await queuedKeys(till, 'invoices/inv_role'), keys, 'the refused sales keep their keys');
    assert.deepEqual(await till.page.evaluate((list) => list.map((id) => byId('invoices', id).rev), ids), revs, 'and their revisions');
    const held = await unsent(till);
    for (const k of keys) assert.ok(held.some((h) => h.key === k && ['denied', 'role'].includes(h.why)), k + ' listed: ' + JSON.stringify(held));
    const shown = await till.page.evaluate(() => ({
      chip: document.getElementById('sync-chip').textContent, pending: pendingCount(), role: myRole(),
      bar: !!document.querySelector('#sync-bar [data-unsent-open]'),
    }));
    assert.ok(shown.pending >= 3, 'the pending count names them');
    assert.ok(!shown.chip.includes('متزامن') && shown.chip.includes('غير مُرسل'), shown.chip);
    assert.ok(shown.bar, 'the sync bar opens the list');
    assert.equal(shown.role, 'viewer', 'the refusal made the till read its role again');
    await till.page.click('#sync-chip');
    const rows = await till.page.$$eval('.unsent-dialog [data-unsent]', (trs) => trs.map((tr) => tr.dataset.unsent));
    for (const k of keys) assert.ok(rows.includes(k), 'the list opened from the chip names ' + k);
    await till.page.evaluate(() => closeModal(document.querySelector('.unsent-dialog').closest('.mask').id));
    for (const id of ids) assert.equal(await cloudStatus('invoices_' + id), 404);

    await owner.page.evaluate((u) => setMemberRole(u, 'cashier'), tillAccount.uid);
    assert.equal((await cycle(till)).ok, true);
    for (const id of ids) assert.equal(await cloudStatus('invoices_' + id), 200, id + ' reached the company');
    assert.deepEqual(await queuedKeys(till, 'invoices/inv_role'), []);
    assert.deepEqual(await unsent(till), []);
  });

  test('an owner\'s offline product and purchase on a shared till wait through a cashier\'s sign-in, unsent, and go with the owner\'s', async () => {
    const shared = await device();
    await signInAndEnter(shared, company.email);
    await settle(shared);
    await offline(shared, () => {
      insert('products', { id: 'p_shared', code: 'IT-S1', name: 'صنف المالك' });
      insert('invoices', { id: 'inv_shared_buy', type: 'purchase', number: nextInvoiceNo('purchase'), status: 'approved',
        lines: [{ productId: 'p_shared', qty: 2, price: 3 }], total: 6 });
      signOut();
    });
    await online(shared);
    const keys = ['products/p_shared', 'invoices/inv_shared_buy'];
    assert.deepEqual((await queuedKeys(shared, '')).filter((k) => keys.includes(k)), keys, 'sign-out keeps the queue');

    const from = shared.bodies.length;
    await memberOf(shared, company.companyId, 'cashier');
    await shared.page.evaluate(() => afterAuth());
    await settle(shared);
    assert.deepEqual((await queuedKeys(shared, '')).filter((k) => keys.includes(k)), keys, 'the cashier\'s entry keeps them');
    const held = await unsent(shared);
    for (const k of keys) assert.ok(held.some((h) => h.key === k && h.why === 'role'), k + ' listed: ' + JSON.stringify(held));
    assert.ok(!shared.bodies.slice(from).some((b) => b.includes('products_p_shared') || b.includes('invoices_inv_shared_buy')),
      'no request of the cashier names them');

    await shared.page.evaluate(() => signOut());
    await signInAndEnter(shared, company.email);
    await settle(shared);
    await cycle(shared);
    assert.equal(await cloudStatus('products_p_shared'), 200);
    assert.equal(await cloudStatus('invoices_inv_shared_buy'), 200);
    assert.deepEqual(await unsent(shared), []);
  });

  test('the offer of another company\'s dataset counts the unsent changes; going back keeps them, and they reach their company', async () => {
    const ids = await offline(till, threeSales, 'switch');
    await till.page.evaluate(() => signOut());
    await online(till);
    const waiting = await till.page.evaluate(() => S.dirty.size);
    assert.ok(waiting >= 3);

    const other = freshEmail('owner');
    await till.page.evaluate(async ([e, p]) => {
      await signUp(e, p, true);
      await createCompany('شركة أخرى', 'مالك آخر');
      S.accountState = 'ready';
      window.__entering = enterCompany();
    }, [other, PASSWORD]);
    await till.page.waitForSelector('.dataset-offer');
    const offer = await till.page.$eval('.dataset-offer', (el) => ({
      count: el.querySelector('[data-offer-unsent]') && el.querySelector('[data-offer-unsent]').dataset.offerUnsent,
      text: el.textContent, back: !!el.querySelector('[data-offer="send"]'),
    }));
    assert.equal(offer.count, String(waiting), 'the dialog says how many changes were never sent');
    assert.ok(offer.text.includes(String(waiting)));
    assert.ok(offer.back, 'it offers to go back and send them first');
    await till.page.click('[data-offer="send"]');
    await till.page.evaluate(() => window.__entering);
    const after = await till.page.evaluate(() => ({ session: !!S.session, queued: S.dirty.size, company: S.db.dataCompany }));
    assert.deepEqual(after, { session: false, queued: waiting, company: company.companyId }, 'signed out, the dataset and its queue kept');

    await signInAndEnter(till, tillAccount.email);
    await settle(till);
    await cycle(till);
    for (const id of ids) assert.equal(await cloudStatus('invoices_' + id), 200, id + ' reached the company it was made in');
  });

  test('the owner\'s second device, set up on its own first, takes the company\'s warehouses and owner profile', async () => {
    const second = await device();
    await firstRun(second);
    // The owner profile changed on the device alone (a rename), as a first run's owner code does.
    await second.page.evaluate(() => update('appusers', 'u_admin', { jobTitle: 'صاحب المتجر' }));
    await signInAndEnter(second, company.email);
    await settle(second);
    await cycle(second);
    const companyWarehouses = await owner.page.evaluate(() => active('warehouses').map((w) => w.id + ' ' + w.code).sort());
    assert.equal(companyWarehouses.length, 3);
    const warehouses = await second.page.evaluate(() => active('warehouses').map((w) => w.id + ' ' + w.code).sort());
    assert.deepEqual(warehouses, companyWarehouses, 'the company\'s warehouses, no duplicates');
    const seen = await second.page.evaluate(() => ({
      held: unsentList().length, pending: pendingCount(), conflicts: S.conflicts.length, profile: byId('appusers', 'u_admin'),
    }));
    assert.deepEqual([seen.held, seen.pending, seen.conflicts], [0, 0, 0]);
    assert.ok(!second.logs.some((l) => l.includes('refused')), second.logs.join('\n'));
    await cycle(owner);
    assert.deepEqual(await owner.page.evaluate(() => active('warehouses').map((w) => w.id + ' ' + w.code).sort()), companyWarehouses,
      'nothing new reached the first device');
    const first = await owner.page.evaluate(() => byId('appusers', 'u_admin'));
    for (const f of ['createdAt', 'rev', 'updatedAt']) assert.equal(seen.profile[f], first[f], 'owner profile ' + f);
  });

  test('a write that landed without its answer, then edited again, is sent over itself: no conflict, the cloud holds the newest', async () => {
    await owner.page.evaluate(() => insert('products', { id: 'p_lost', code: 'IT-L1', name: 'v1' }));
    await cycle(owner);
    await owner.page.evaluate(() => update('products', 'p_lost', { name: 'v2' }));
    let lost = 0;
    const loseAnswer = async (route) => {
      const req = route.request();
      if (!lost && req.method() === 'POST' && req.url().includes(':commit') && (req.postData() || '').includes('products_p_lost')) {
        lost++;
        await route.fetch();
        return route.abort('connectionreset');
      }
      return route.continue();
    };
    await owner.app.context.route(FS_ORIGIN + '/**', loseAnswer);
    const failed = await cycle(owner);
    await owner.app.context.unroute(FS_ORIGIN + '/**', loseAnswer);
    assert.equal(lost, 1);
    assert.equal(failed.ok, false, 'the answer was lost');
    const landed = await cloudDoc(company.companyId, 'products_p_lost');
    assert.equal(landed.body.fields.name.stringValue, 'v2', 'the write had landed');
    await owner.page.evaluate(() => update('products', 'p_lost', { name: 'v3' }));
    const res = await cycle(owner);
    assert.equal(res.ok, true);
    const st = await owner.page.evaluate(() => ({ conflicts: S.conflicts.length, queued: S.dirty.has('products/p_lost'), rev: byId('products', 'p_lost').rev }));
    assert.deepEqual(st, { conflicts: 0, queued: false, rev: 3 });
    const cloud = await cloudDoc(company.companyId, 'products_p_lost');
    assert.equal(cloud.body.fields.name.stringValue, 'v3');
    assert.equal(cloud.body.fields.rev.integerValue, '3');
  });

  test('keeping the device\'s copy against the cloud\'s deleted one sends it whole: no longer deleted, a field it dropped gone', async () => {
    await owner.page.evaluate(() => insert('customers', { id: 'c_kept', code: 'C-K1', name: 'باقٍ', deleted: false, note: 'قديم' }));
    await cycle(owner);
    const mine = await owner.page.evaluate(() => {
      const c = update('customers', 'c_kept', { name: 'باقٍ عندي' });
      delete c.note;
      return { rev: c.rev, createdAt: c.createdAt, createdBy: c.createdBy };
    });
    // Another device deleted it meanwhile, two revisions on.
    const s = (v) => ({ stringValue: v });
    await seedDocs(company.companyId, [['customers_c_kept', { name: s('باقٍ'), code: s('C-K1'), note: s('قديم'), deleted: { booleanValue: true },
      rev: { integerValue: String(mine.rev + 1) }, updatedAt: s(new Date().toISOString()), createdAt: s(mine.createdAt),
      createdBy: mine.createdBy ? s(mine.createdBy) : { nullValue: null }, syncedAt: { timestampValue: new Date().toISOString() } }]]);
    await cycle(owner);
    const conflict = await owner.page.evaluate(() => S.conflicts.findIndex((c) => c.coll === 'customers' && c.id === 'c_kept'));
    assert.ok(conflict >= 0, 'the cloud\'s deleted copy is a conflict');
    await owner.page.evaluate((i) => resolveConflict(i, true), conflict);
    await settle(owner);
    await cycle(owner);
    const doc = (await cloudDoc(company.companyId, 'customers_c_kept')).body.fields;
    // A record not deleted carries no flag: the whole write takes the cloud's away.
    assert.equal('deleted' in doc, false, 'the cloud\'s copy is no longer deleted');
    assert.equal(doc.name.stringValue, 'باقٍ عندي');
    assert.equal('note' in doc, false, 'the field the device dropped is dropped in the cloud');
    assert.equal(await owner.page.evaluate(() => S.dirty.has('customers/c_kept')), false);
  });
});

// A document whose write landed without its answer, then a restart before it is edited again:
// the page reloaded once the failed cycle ended, or the browser killed while the commit was on
// its way (its answer never comes, so only what was stored before sending is left). Each case
// writes v1, v2 (the lost answer) and, after the restart and offline, v3.
const LOST_DOCS = {
  product: {
    docId: (tag) => 'products_p_' + tag,
    write: (d, [tag, name]) => d.page.evaluate(async ([t, n]) => {
      const id = 'p_' + t;
      if (byId('products', id)) update('products', id, { name: n });
      else insert('products', { id, code: 'IT-' + t, name: n });
      await saveNow();
      persistQueue();
    }, [tag, name]),
    rev: (d, tag) => d.page.evaluate((t) => byId('products', 'p_' + t).rev, tag),
    pending: (d, tag) => d.page.evaluate((t) => S.dirty.has('products/p_' + t), tag),
    name: (fields) => fields.name.stringValue,
  },
  // The business name, changed as the settings form saves it.
  settings: {
    docId: () => 'settings_main',
    write: (d, [, name]) => d.page.evaluate(async (n) => {
      const st = S.db.settings;
      Object.assign(st, { company: n, rev: (Number(st.rev) || 0) + 1, updatedAt: nowISO(), dirty: true });
      noteChange('settings');
      await saveNow();
    }, name),
    rev: (d) => d.page.evaluate(() => S.db.settings.rev),
    pending: (d) => d.page.evaluate(() => settingsPending()),
    name: (fields) => fields.company.stringValue,
  },
};

const RESTARTS = [
  { doc: 'product', restart: 'reload' },
  { doc: 'product', restart: 'kill' },
  { doc: 'settings', restart: 'reload' },
  { doc: 'settings', restart: 'kill' },
];

// The device's browser says it has no network whenever the page starts, so that a start-up
// sends nothing (the suite lets it send by raising the page's network flag).
const START_OFFLINE = () => Object.defineProperty(Navigator.prototype, 'onLine', {
  configurable: true, get: () => false,
});

// The device starts again without network, so that nothing is sent before the next edit: reloaded
// in the same browser (cut off before the route that lost the answer goes, so that no cycle runs
// between), or started anew on the same profile after its browser was killed.
async function restartCut(d, restart, lossRoute) {
  if (restart === 'kill') {
    await stopDevice(d).catch(() => {});
    await startDevice(server, d, { cut: true, init: START_OFFLINE });
    return;
  }
  await cutOff(d);
  await d.app.context.unroute(FS_ORIGIN + '/**', lossRoute);
  await d.page.reload();
  await waitBoot(d.page);
  await d.page.waitForFunction(() => LIFE.timer !== null, null, { timeout: 30000 });
}

describe('an answer lost before a restart', () => {
  let lossy; // an owner's device whose answers are lost
  before(async () => {
    lossy = await device();
    await signInAndEnter(lossy, company.email);
    await settle(lossy);
    // Closed and started again, so that its profile holds the sign-in when it is killed.
    await stopDevice(lossy);
    await startDevice(server, lossy, { init: START_OFFLINE });
    await online(lossy);
  });

  RESTARTS.forEach(({ doc, restart }, n) => {
    const how = restart === 'kill' ? 'the browser killed with the commit under way' : 'the page reloaded';
    test(doc + ': the answer lost, ' + how + ', edited again: no conflict, the cloud holds the newest', async () => {
      const kind = LOST_DOCS[doc];
      const tag = 'lost' + n;
      const docId = kind.docId(tag);
      await kind.write(lossy, [tag, tag + ' v1']);
      assert.equal((await cycle(lossy)).ok, true);
      await kind.write(lossy, [tag, tag + ' v2']);
      const lostRev = await kind.rev(lossy, tag);

      let lost = 0;
      const loseAnswer = async (route) => {
        const req = route.request();
        const commit = req.method() === 'POST' && req.url().includes(':commit');
        if (lost || !commit || !(req.postData() || '').includes(docId)) return route.continue().catch(() => {});
        lost++;
        await route.fetch();
        if (restart === 'kill') { killBrowser(lossy.dir); return undefined; }
        return route.abort('connectionreset');
      };
      await lossy.app.context.route(FS_ORIGIN + '/**', loseAnswer);
      const failed = await cycle(lossy).catch(() => null);
      assert.equal(lost, 1);
      assert.ok(!failed || failed.ok === false, 'the answer was lost');
      const landed = (await cloudDoc(company.companyId, docId)).body.fields;
      assert.equal(kind.name(landed), tag + ' v2', 'the write had landed');

      await restartCut(lossy, restart, loseAnswer);
      await offline(lossy, () => {});
      await kind.write(lossy, [tag, tag + ' v3']);
      await online(lossy);
      const res = await cycle(lossy);
      assert.equal(res.ok, true, res.error);
      assert.deepEqual(await lossy.page.evaluate(() => S.conflicts.map((c) => c.coll + '/' + c.id)), [],
        'settled as the device\'s own write');
      assert.equal(await kind.pending(lossy, tag), false);
      const cloud = (await cloudDoc(company.companyId, docId)).body.fields;
      assert.equal(kind.name(cloud), tag + ' v3');
      assert.ok(Number(cloud.rev.integerValue) > lostRev, 'a revision past the one whose answer was lost');
    });
  });
});
