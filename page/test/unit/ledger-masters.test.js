// Master records: saving rules, codes, validation messages and the permission tests that come
// before a dialog opens.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page.js');

function page() {
  const p = loadUnits({ units: ['core', 'ledger', 'cloud/encoding'], now: '2025-03-10T09:00:00.000Z' });
  p.run('S.db = defaultDB(); S.dirty = new Set(); ensureOwnerActor()');
  p.get = (expr) => JSON.parse(p.run(`JSON.stringify(${expr}) ?? "null"`));
  p.save = (kind, id, fields, image) => {
    p.ctx.__f = JSON.parse(JSON.stringify(fields));
    return JSON.parse(p.run(`(() => { try { return JSON.stringify(saveMaster(${JSON.stringify(kind)}, ${JSON.stringify(id)}, __f, ${JSON.stringify(image)})); }
      catch (e) { return JSON.stringify({ error: e.message }); } })()`));
  };
  return p;
}

describe('saving master records', () => {
  const missing = [
    ['customer', 'اسم العميل مطلوب', 'customers'],
    ['supplier', 'اسم المورد مطلوب', 'suppliers'],
    ['product', 'اسم الصنف مطلوب', 'products'],
    ['warehouse', 'اسم المخزن مطلوب', 'warehouses'],
  ];
  for (const [kind, message, coll] of missing) {
    test(kind + ' whose name is only spaces creates nothing and takes no code', () => {
      const p = page();
      assert.deepEqual(p.save(kind, null, { name: '   ' }), { error: message });
      assert.deepEqual(p.get(`[S.db.${coll}.length, S.db.audit.length, S.db.settings.counters.${kind} || 0]`), [0, 0, 0]);
    });
  }

  const firsts = [['customer', 'C-0001', 'c_'], ['supplier', 'S-0001', 's_'], ['product', 'IT-0001', 'p_'], ['warehouse', 'W-0001', 'w_']];
  for (const [kind, code, prefix] of firsts) {
    test(`the first ${kind} gets ${code}`, () => {
      const p = page();
      const r = p.save(kind, null, { name: ' اسم ', code: '(تلقائي)' });
      assert.equal(r.code, code);
      assert.ok(r.id.startsWith(prefix));
      assert.equal(r.name, ' اسم ', 'the name is stored as typed');
      assert.equal(p.save(kind, null, { name: 'ثان' }).code, code.replace('1', '2'));
      assert.equal(p.get('S.db.audit[0].action'), 'create');
      assert.equal(p.run(`S.dirty.has(${JSON.stringify(kind === 'customer' ? 'customers/' : kind + 's/')} + ${JSON.stringify(r.id)})`), true);
    });
  }

  test('editing keeps the code and id; old invoices keep the old name', () => {
    const p = page();
    const w = p.save('warehouse', null, { name: 'الرئيسي' });
    const prod = p.save('product', null, { name: 'شاي', purchasePrice: '4.5', salePrice: '10', minQty: '' }, 'data:image/jpeg;base64,AAAA');
    assert.deepEqual([prod.purchasePrice, prod.salePrice, prod.minQty, prod.image], [4.5, 10, 0, 'data:image/jpeg;base64,AAAA']);
    const c = p.save('customer', null, { name: 'أحمد', openingBalance: '150' });
    assert.equal(p.run(`customerBalance(${JSON.stringify(c.id)})`), 150);
    p.run(`S.db.settings.negativeStockAllowed = true; createInvoice({ type: 'sale', partyId: ${JSON.stringify(c.id)}, warehouseId: ${JSON.stringify(w.id)}, lines: [{ productId: ${JSON.stringify(prod.id)}, qty: 1, price: 10 }] })`);
    const edited = p.save('customer', c.id, { code: 'C-9999', id: 'c_other', name: 'أحمد علي', openingBalance: 150 });
    assert.deepEqual([edited.id, edited.code, edited.name, edited.rev], [c.id, 'C-0001', 'أحمد علي', 2]);
    assert.equal(p.get('S.db.invoices[0].partyName'), 'أحمد');
    assert.equal(p.get(`partyStatement('customer', ${JSON.stringify(c.id)}).party.name`), 'أحمد علي');
    // A product saved without a picture has an empty one.
    assert.equal(p.save('product', prod.id, { name: 'شاي' }).image, '');
    assert.equal(p.save('customer', 'c_gone', { name: 'x' }), null);
  });

  test('category suggestions: distinct categories of products in use', () => {
    const p = page();
    p.save('product', null, { name: 'أ', category: 'مشروبات' });
    p.save('product', null, { name: 'ب', category: 'مشروبات' });
    p.save('product', null, { name: 'ج', category: '' });
    const gone = p.save('product', null, { name: 'د', category: 'قديم' });
    p.run(`softDelete('products', ${JSON.stringify(gone.id)})`);
    assert.deepEqual(p.get('productCategories()'), ['مشروبات']);
  });
});

describe('a party\'s phone number already held by another party', () => {
  // Saved before the check: c_b repeats c_a's number in another spacing; c_gone is deleted.
  const FIXTURE = `(() => {
    const r = (id, code, name, phone, more) => Object.assign({ id, code, name, phone, address: '', openingBalance: 0, notes: '', rev: 1 }, more);
    S.db.customers.push(r('c_a', 'C-0001', 'محمود حسن', '01001234567'), r('c_b', 'C-0002', 'سارة علي', '0100 123 4567'),
      r('c_c', 'C-0003', 'كريم', '0155'), r('c_gone', 'C-0004', 'قديم', '01112223334', { deleted: true }));
    S.db.suppliers.push(r('s_a', 'S-0001', 'شركة النيل', '02-2345-6789'));
  })()`;
  const TAKEN_C = 'رقم الهاتف مسجل للعميل "محمود حسن" (C-0001)';
  const TAKEN_S = 'رقم الهاتف مسجل للمورد "شركة النيل" (S-0001)';
  // [case, kind, id (null: a new party), phone typed, the refusal or null]
  const cases = [
    ['a new customer, the same digits', 'customer', null, '01001234567', TAKEN_C],
    ['a new customer, Arabic-Indic digits', 'customer', null, '٠١٠٠١٢٣٤٥٦٧', TAKEN_C],
    ['a new customer, Eastern Persian digits with dashes', 'customer', null, '۰۱۰۰-۱۲۳-۴۵۶۷', TAKEN_C],
    ['a new customer, spaces, dashes and mixed digit forms', 'customer', null, ' 0100-١٢٣ 4567 ', TAKEN_C],
    ['a new customer, a longer number holding the other', 'customer', null, '010012345670', null],
    ['a new customer, another number', 'customer', null, '01009999999', null],
    ['a new customer, a deleted customer\'s number', 'customer', null, '01112223334', null],
    ['a new customer, a supplier\'s number', 'customer', null, '0223456789', null],
    ['a new customer, no phone', 'customer', null, '', null],
    ['a new customer, a phone with no digit', 'customer', null, ' - ', null],
    ['a new supplier, a customer\'s number', 'supplier', null, '01001234567', null],
    ['a new supplier, a supplier\'s number in Arabic-Indic digits', 'supplier', null, '٠٢٢٣٤٥٦٧٨٩', TAKEN_S],
    ['an edit of a party that already shared its number, phone as it was', 'customer', 'c_b', '0100 123 4567', null],
    ['an edit of a party that already shared its number, the same digits typed otherwise', 'customer', 'c_b', '٠١٠٠١٢٣٤٥٦٧', null],
    ['an edit keeping its own number', 'customer', 'c_a', '01001234567', null],
    ['an edit changing the phone to another party\'s', 'customer', 'c_c', '0100 1234 567', TAKEN_C],
    ['an edit changing the phone to a deleted party\'s', 'customer', 'c_c', '01112223334', null],
    ['an edit of a supplier changing its phone to a customer\'s', 'supplier', 's_a', '01001234567', null],
  ];
  for (const [name, kind, id, phone, refusal] of cases) {
    test(name, () => {
      const p = page();
      p.run(FIXTURE);
      const coll = kind === 'customer' ? 'customers' : 'suppliers';
      const before = p.get(`[S.db.${coll}, S.db.audit.length, S.db.settings.counters]`);
      const got = p.save(kind, id, { name: 'اسم جديد', phone, address: '', openingBalance: 0, notes: '' });
      if (refusal) {
        assert.deepEqual(got, { error: refusal });
        assert.deepEqual(p.get(`[S.db.${coll}, S.db.audit.length, S.db.settings.counters]`), before, 'nothing saved, no code taken');
      } else {
        assert.equal(got.error, undefined, got.error);
        assert.deepEqual([got.name, got.phone], ['اسم جديد', phone], 'the phone is kept as typed');
        if (id) assert.equal(got.id, id);
      }
    });
  }

  test('the name of the other party is shown as text, whatever it holds', () => {
    const p = page();
    p.run(`S.db.customers.push({ id: 'c_x', name: '<b>"علي"</b>', phone: '0123', rev: 1 })`);
    assert.deepEqual(p.save('customer', null, { name: 'جديد', phone: '٠١٢٣' }), { error: 'رقم الهاتف مسجل للعميل "<b>"علي"</b>"' });
  });
});

describe('who may open a master dialog', () => {
  // profile: perms of a user profile (none: the owner profile); member: the company role.
  const cases = [
    { kind: 'customer', id: null, expect: { mode: 'edit' } },
    { kind: 'customer', id: 'c_1', profile: {}, expect: { mode: 'refused', message: 'لا تملك صلاحية لهذه العملية' } },
    { kind: 'supplier', id: null, profile: { masters_edit: true }, expect: { mode: 'edit' } },
    { kind: 'supplier', id: null, profile: { masters_edit: true }, member: 'cashier', expect: { mode: 'refused', message: 'لا تملك صلاحية لهذه العملية' } },
    { kind: 'product', id: null, member: 'sales', expect: { mode: 'refused', message: 'إضافة الأصناف من صلاحية مالك الشركة' } },
    { kind: 'product', id: 'p_1', member: 'viewer', expect: { mode: 'view' } },
    { kind: 'product', id: 'p_1', member: 'owner', profile: {}, expect: { mode: 'refused', message: 'لا تملك صلاحية لهذه العملية' } },
    { kind: 'product', id: null, member: 'owner', expect: { mode: 'edit' } },
    { kind: 'warehouse', id: null, profile: { masters_edit: true }, expect: { mode: 'refused', message: 'لا تملك صلاحية لهذه العملية' } },
    { kind: 'warehouse', id: 'w_1', profile: { stock_edit: true }, expect: { mode: 'edit' } },
  ];
  for (const c of cases) {
    test(`${c.kind} ${c.id ? 'existing' : 'new'}, profile ${JSON.stringify(c.profile || 'owner')}, member ${c.member || 'none'}`, () => {
      const p = page();
      if (c.profile) p.run(`S.db.appusers.push({ id: 'u_k', name: 'كريم', role: 'user', perms: ${JSON.stringify(c.profile)} }); S.actorId = 'u_k'`);
      if (c.member) p.run(`S.member = { role: ${JSON.stringify(c.member)} }`);
      assert.deepEqual(p.get(`masterAccess(${JSON.stringify(c.kind)}, ${JSON.stringify(c.id)})`), c.expect);
    });
  }
});
