'use strict';
// An owner's device and a cashier whose client is tampered with: the cashier sends plain REST
// writes in the page's own write shape (a `:commit` with an update mask and the `syncedAt`
// request-time stamp) to falsify the owner's books. Every one is refused, and after a sync the
// owner's page shows the same cash, card, sales and balances as before them. The cashier's
// honest writes still go through, and a field a device takes away (a reversal undone) is taken
// away in the cloud and on the other device.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, joinAs, cycle, cloudDoc } = require('./sync-devices');

let server;
let owner;
let till;
let company;
let sales;

// What the owner's page shows of the books: the money accounts, the live sales and the customer's balance.
const figures = (app) => app.page.evaluate(() => ({
  cash: cashBalance(), card: cardBalance(), sales: approvedInvoices('sale').length,
  salesTotal: approvedInvoices('sale').reduce((t, inv) => t + inv.total, 0), owed: customerBalance('c_owes'),
}));

before(async () => {
  server = await serve();
  [owner, till] = await Promise.all([openDevice(server), openDevice(server)]);
  company = await ownCompany(owner);
  // Five cash sales of 10, and a customer owing 100 from the start.
  sales = await owner.page.evaluate(() => {
    insert('warehouses', { id: 'w_t', code: 'W-T', name: 'المخزن' });
    insert('products', { id: 'p_t', code: 'P-T', name: 'صنف', salePrice: 10, purchasePrice: 5 });
    insert('stockmoves', { id: 'm_t', kind: 'opening', productId: 'p_t', warehouseId: 'w_t', qty: 1000, unitCost: 5 });
    insert('customers', { id: 'c_owes', code: 'C-0001', name: 'عميل مدين', openingBalance: 100 });
    const out = [];
    for (let i = 0; i < 5; i++) {
      out.push(createInvoice({ type: 'sale', warehouseId: 'w_t', lines: [{ productId: 'p_t', qty: 1, price: 10 }], paid: 10 }).id);
    }
    return out;
  });
  assert.equal((await cycle(owner)).ok, true);
  await joinAs(till, company.companyId, 'cashier');
  assert.equal((await cycle(till)).ok, true);
});
after(async () => { await Promise.all([owner && owner.close(), till && till.close()]); await server.close(); });

// One tampered write from the till: `fields` are page values merged by an update mask, `raw`
// document values beside them; `transforms` more field transforms; `stamp` false leaves out the
// request-time stamp. Answers the HTTP status.
const tamper = (coll, id, opts) => till.page.evaluate(async ([coll, id, o]) => {
  const w = cloudWrite(docPath(coll, id), { updatedAt: nowISO(), ...(o.fields || {}) }, coll, null);
  delete w.currentDocument;
  Object.assign(w.update.fields, o.raw || {});
  w.updateMask = { fieldPaths: (o.mask || Object.keys(w.update.fields)).map(fieldPath) };
  if (o.stamp === false) delete w.updateTransforms;
  if (o.transforms) w.updateTransforms = (w.updateTransforms || []).concat(o.transforms);
  return (await fsCall('', 'commit', { writes: [w] })).status;
}, [coll, id, opts]);

describe('a cashier\'s tampered client against the owner\'s books', () => {
  test('every falsifying write is refused, and the owner\'s figures after a sync are the ones before', async () => {
    const before = await figures(owner);
    assert.deepEqual(before, { cash: 50, card: 0, sales: 5, salesTotal: 50, owed: 100 });
    const rev = (i) => till.page.evaluate((id) => byId('invoices', id).rev + 1, sales[i]);
    const attempts = {
      'hide a sale: deleted "yes"': await tamper('invoices', sales[0], { raw: { deleted: { stringValue: 'yes' } }, fields: { rev: await rev(0) } }),
      'hide a sale: deleted 1': await tamper('invoices', sales[0], { raw: { deleted: { integerValue: '1' } }, fields: { rev: await rev(0) } }),
      'hide a sale: deleted by an increment': await tamper('invoices', sales[0], { fields: { rev: await rev(0) },
        transforms: [{ fieldPath: 'deleted', increment: { integerValue: '1' } }] }),
      'hide a sale: deleted true': await tamper('invoices', sales[0], { raw: { deleted: { booleanValue: true } }, fields: { rev: await rev(0) } }),
      'move a sale to the card account': await tamper('invoices', sales[1], { fields: { acct: 'card', paymentType: 'card', rev: await rev(1) } }),
      'split a sale into card': await tamper('invoices', sales[2], { fields: { paymentType: 'mixed', paidCash: 0, paidCard: 10, rev: await rev(2) } }),
      'mark a sale unpaid': await tamper('invoices', sales[3], { fields: { paid: 0, rev: await rev(3) } }),
      'freeze a sale: rev infinity': await tamper('invoices', sales[4], { raw: { rev: { doubleValue: 'Infinity' } } }),
      'a sale changed without the stamp': await tamper('invoices', sales[4], { fields: { status: 'cancelled', rev: await rev(4) }, stamp: false,
        mask: ['status', 'rev', 'updatedAt', 'syncedAt'] }),
      'wipe the customer\'s opening balance': await tamper('customers', 'c_owes', { fields: { openingBalance: 0, rev: 2 } }),
      'set the customer\'s opening balance to -1e14': await tamper('customers', 'c_owes', { fields: { openingBalance: -1e14, rev: 2 } }),
      'a forged audit row of tomorrow under the owner\'s account': await till.page.evaluate(async (uid) => {
        const at = new Date(Date.now() + 864e5).toISOString();
        const w = cloudWrite(docPath('audit', 'a_forged'), { id: 'a_forged', ts: at, actor: 'u_admin', actorUid: uid, action: 'delete', coll: 'invoices',
          refId: 'x', label: '', rev: 1, updatedAt: at }, 'audit', null);
        return (await fsCall('', 'commit', { writes: [w] })).status;
      }, company.uid),
    };
    const refused = Object.fromEntries(Object.keys(attempts).map((k) => [k, 403]));
    assert.deepEqual(attempts, refused);

    // A cancelled sale stays cancelled: the owner cancels one, the till tries to revive it.
    await owner.page.evaluate((id) => cancelInvoice(id, 'خطأ'), sales[4]);
    assert.equal((await cycle(owner)).ok, true);
    assert.equal((await cycle(till)).ok, true);
    const revived = await tamper('invoices', sales[4], { fields: { status: 'approved', rev: await rev(4) } });
    assert.equal(revived, 403);

    assert.equal((await cycle(owner)).ok, true);
    const afterSync = await figures(owner);
    assert.deepEqual(afterSync, { cash: 40, card: 0, sales: 4, salesTotal: 40, owed: 100 });
    // The owner's own writes still go through: no record was frozen.
    const ownerWrites = await owner.page.evaluate(async (id) => {
      cancelInvoice(id, 'مراجعة');
      return pushDoc('invoices', byId('invoices', id));
    }, sales[0]);
    assert.equal(ownerWrites, 'ok');
  });

  test('the till\'s honest writes still go through: a sale of its own, cancelled, and an expense', async () => {
    const got = await till.page.evaluate(() => {
      const inv = createInvoice({ type: 'sale', warehouseId: 'w_t', lines: [{ productId: 'p_t', qty: 1, price: 10 }], paid: 10 });
      cancelInvoice(inv.id, 'خطأ الكاشير');
      const v = createVoucher({ kind: 'expense', amount: 3, category: 'نثريات' });
      return { inv: inv.id, v: v.id };
    });
    const res = await cycle(till);
    assert.equal(res.ok, true);
    assert.equal(await till.page.evaluate(() => pendingCount()), 0, JSON.stringify(await till.page.evaluate(() => Array.from(PUSH_FAILED))));
    const inv = await cloudDoc(company.companyId, 'invoices_' + got.inv);
    assert.equal(inv.status, 200);
    assert.equal(inv.body.fields.status.stringValue, 'cancelled');
    assert.equal((await cloudDoc(company.companyId, 'vouchers_' + got.v)).status, 200);
    assert.equal((await cycle(owner)).ok, true);
    assert.deepEqual(await figures(owner), { cash: 27, card: 0, sales: 3, salesTotal: 30, owed: 100 });
  });

  test('a field taken away on one device is taken away in the cloud and on the other (a reversal undone)', async () => {
    const ids = await owner.page.evaluate(() => {
      const v = createVoucher({ kind: 'expense', amount: 5, category: 'صيانة' });
      return { v: v.id, r: reverseVoucher(v.id, 'خطأ').id };
    });
    assert.equal((await cycle(owner)).ok, true);
    assert.equal((await cycle(till)).ok, true);
    assert.equal(await till.page.evaluate((id) => byId('vouchers', id).reversedBy, ids.v), ids.r);
    await owner.page.evaluate((id) => cancelVoucher(id, 'إلغاء العكس'), ids.r);
    assert.equal(await owner.page.evaluate((id) => 'reversedBy' in byId('vouchers', id), ids.v), false);
    assert.equal((await cycle(owner)).ok, true);
    const cloud = await cloudDoc(company.companyId, 'vouchers_' + ids.v);
    assert.deepEqual(['reversedBy' in cloud.body.fields, 'reversedAt' in cloud.body.fields], [false, false]);
    assert.equal((await cycle(till)).ok, true);
    assert.deepEqual(await till.page.evaluate((id) => ['reversedBy' in byId('vouchers', id), 'reversedAt' in byId('vouchers', id)], ids.v), [false, false]);
    // and the owner's next pull does not put it back
    assert.equal((await cycle(owner)).ok, true);
    assert.equal(await owner.page.evaluate((id) => 'reversedBy' in byId('vouchers', id), ids.v), false);
  });
});
