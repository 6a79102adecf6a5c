'use strict';
// The owner's device and a cashier's till of one company: what a till may not send waits unsent
// without a request, listed with the reason, a write the cloud refuses keeps its key and is
// listed, the till never sends the settings
// and takes the owner's, and the cloud accepts only writes stamped with the time of the request.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serve } = require('./cloud-page');
const { openDevice, ownCompany, joinAs, cycle, requestsDuring, cloudDoc } = require('./sync-devices');

let server;
let owner;
let till;
let company;
before(async () => {
  server = await serve();
  [owner, till] = await Promise.all([openDevice(server), openDevice(server)]);
  company = await ownCompany(owner);
  await joinAs(till, company.companyId, 'cashier');
  await cycle(owner);
  await cycle(till);
});
after(async () => { await Promise.all([owner && owner.close(), till && till.close()]); await server.close(); });

let expenseId;
const queued = (app, key) => app.page.evaluate((k) => S.dirty.has(k), key);

describe('an owner and a till', () => {
  test('a till\'s queued supplier and customer wait without a request, listed (customers need customers_edit); its expense goes', async () => {
    expenseId = await till.page.evaluate(() => {
      insert('suppliers', { id: 's_till', code: 'S-0001', name: 'مورد' });
      insert('customers', { id: 'c_till', code: 'C-0001', name: 'زبون' });
      return createVoucher({ kind: 'expense', amount: 7, category: 'نثريات' }).id;
    });
    const { result, bodies } = await requestsDuring(till, () => cycle(till));
    assert.equal(result.ok, true);
    assert.equal(await queued(till, 'suppliers/s_till'), true);
    assert.equal(await queued(till, 'customers/c_till'), true);
    assert.ok(!bodies.some((b) => b.includes('suppliers_s_till')), 'no request names the supplier');
    assert.ok(!bodies.some((b) => b.includes('customers_c_till')), 'no request names the customer');
    assert.ok(bodies.some((b) => b.includes('vouchers_' + expenseId)));
    assert.equal((await cloudDoc(company.companyId, 'suppliers_s_till')).status, 404);
    assert.equal((await cloudDoc(company.companyId, 'customers_c_till')).status, 404);
    assert.equal((await cloudDoc(company.companyId, 'vouchers_' + expenseId)).status, 200);
    assert.deepEqual(await till.page.evaluate(() => unsentList().map((u) => u.key + ' ' + u.why)),
      ['suppliers/s_till role', 'customers/c_till role']);
    assert.equal(await till.page.evaluate(() => pendingCount()), 2, 'the chip counts them');
  });

  test('a write the cloud refuses (403) keeps its key and the record on the device, listed as refused', async () => {
    const res = await till.page.evaluate(async () => {
      const role = S.member.role;
      S.member.role = 'owner'; // the device believes it may send products; the cloud knows better
      insert('products', { id: 'p_till', code: 'IT-0001', name: 'منتج' });
      const outcome = await pushDoc('products', byId('products', 'p_till'));
      S.member.role = role;
      const held = unsentList().find((u) => u.key === 'products/p_till');
      return { outcome, queued: S.dirty.has('products/p_till'), kept: !!byId('products', 'p_till'), why: held && held.why };
    });
    assert.deepEqual(res, { outcome: 'denied', queued: true, kept: true, why: 'denied' });
    assert.equal((await cloudDoc(company.companyId, 'products_p_till')).status, 404);
  });

  test('the owner\'s settings reach a till that has been selling; the till never sends them', async () => {
    const waiting = await till.page.evaluate(() => pendingCount());
    await till.page.evaluate(() => {
      const number = nextInvoiceNo('sale');
      insert('invoices', { id: 'inv_till', type: 'sale', number, status: 'approved', lines: [{ productId: 'p_1', qty: 1, price: 5 }], total: 5 });
    });
    const tillSales = await till.page.evaluate(() => S.db.settings.counters.sales);
    assert.equal(await till.page.evaluate(() => pendingCount()), waiting + 2, 'the invoice and its audit row; no settings');
    await owner.page.evaluate(() => {
      const st = S.db.settings;
      Object.assign(st, { negativeStockAllowed: true, company: 'متجر النور الجديد' });
      st.rev += 1;
      st.updatedAt = nowISO();
      st.dirty = true;
    });
    await cycle(owner);
    const { bodies } = await requestsDuring(till, () => cycle(till));
    assert.ok(!bodies.some((b) => b.includes('settings_main') && b.includes('"writes"')), 'the till writes no settings');
    const st = await till.page.evaluate(() => ({ ...S.db.settings, conflicts: S.conflicts.length, pending: pendingCount() }));
    assert.equal(st.negativeStockAllowed, true);
    assert.equal(st.company, 'متجر النور الجديد');
    assert.equal(st.counters.sales, tillSales, 'the till keeps its larger counter');
    const held = await till.page.evaluate(() => unsentList().map((u) => u.key).sort());
    assert.deepEqual(held, ['customers/c_till', 'products/p_till', 'suppliers/s_till'], 'only what the till may not send waits');
    assert.deepEqual([st.conflicts, st.pending], [0, held.length], JSON.stringify(await till.page.evaluate(() => [Array.from(S.dirty), Array.from(PUSH_FAILED)])));
    assert.equal(st.syncedAt, undefined);
    assert.equal((await cloudDoc(company.companyId, 'invoices_inv_till')).status, 200);
  });

  test('the service stamp is accepted only as the time of the request, and every write carries it', async () => {
    const statuses = await till.page.evaluate(async (id) => {
      const forged = await fsFetch(docPath('vouchers', 'v_forged'), {
        method: 'PATCH', body: { fields: { kind: { stringValue: 'expense' }, amount: { integerValue: '1' }, rev: { integerValue: '1' },
          syncedAt: { timestampValue: '2001-01-01T00:00:00Z' } } },
      });
      // A write without the stamp, leaving the cloud's as it was, would never reach the other
      // devices' queries of changes.
      const v = byId('vouchers', id);
      const unstamped = await putDoc(docPath('vouchers', id), { ...v, status: 'cancelled', rev: v.rev + 1 }, { kind: 'vouchers' });
      return [forged.status, unstamped.status];
    }, expenseId);
    assert.deepEqual(statuses, [403, 403]);
  });
});
