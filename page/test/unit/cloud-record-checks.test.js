// The page's own copy of the cloud's record limits: what recordProblem refuses, with which
// sentence, and the master forms that say it instead of saving.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page.js');

const p = loadUnits({ units: ['core', 'ledger', 'cloud/encoding'], now: '2025-03-10T09:00:00.000Z' });
const problem = (coll, rec) => { p.ctx.__r = rec; return p.run(`recordProblem(${JSON.stringify(coll)}, __r)`); };

const line = { productId: 'p1', qty: 1, price: 10, discount: 0, total: 10 };
const many = (n) => Object.fromEntries(Array.from({ length: n }, (_, i) => ['f' + i, i]));

describe('recordProblem', () => {
  // [name, collection, record, sentence or null]
  const cases = [
    ['a plain customer', 'customers', { id: 'c1', name: 'أحمد', phone: '0100', notes: '', rev: 1 }, null],
    ['a name of 300 characters', 'customers', { name: 'س'.repeat(300) }, null],
    ['a name of 301 characters', 'customers', { name: 'س'.repeat(301) }, 'النص في خانة "الاسم" أطول من 300 حرف'],
    ['a phone of a million characters', 'customers', { name: 'x', phone: '1'.repeat(1e6) }, 'النص في خانة "الهاتف" أطول من 300 حرف'],
    ['notes of 4,000 characters', 'suppliers', { name: 'x', notes: 'ن'.repeat(4000) }, null],
    ['notes of 4,001 characters', 'suppliers', { name: 'x', notes: 'ن'.repeat(4001) }, 'النص في خانة "الملاحظات" أطول من 4000 حرف'],
    ['a name that is a list', 'customers', { name: ['x'] }, 'خانة "الاسم" يجب أن تكون نصاً'],
    ['a code that is a number', 'customers', { name: 'x', code: 12 }, null],
    // 59 fields and the collection name under `kind` make the 60 a document may hold.
    ['60 fields with the collection name', 'customers', many(59), null],
    ['61 fields with the collection name', 'customers', many(60), 'السجل يحوي أكثر من 60 حقلاً، وهذا أكثر مما تقبله السحابة'],
    ['fields the document does not carry are not counted', 'customers',
      { ...many(59), dirty: true, __updateTime: 't', deleted: false, gone: null }, null],
    ['the settings have more room', 'settings', many(150), null],
    ['a receipt of 100', 'vouchers', { kind: 'receipt', amount: 100 }, null],
    ...[['of -1,000', -1000], ['of 0', 0], ['without an amount', undefined], ['of NaN', NaN], ['of infinity', Infinity], ['as text', '100']]
      .map(([name, amount]) => ['a receipt ' + name, 'vouchers', { kind: 'receipt', amount }, 'مبلغ السند يجب أن يكون رقماً أكبر من صفر']),
    ['a sale with a line and nothing paid', 'invoices', { type: 'sale', lines: [line], paid: 0 }, null],
    ['a sale without lines', 'invoices', { type: 'sale', lines: [], paid: 0 }, 'الفاتورة يجب أن تحوي صنفاً واحداً على الأقل'],
    ['a sale whose lines are not a list', 'invoices', { type: 'sale', lines: { 0: line } }, 'الفاتورة يجب أن تحوي صنفاً واحداً على الأقل'],
    ['a sale of 1,001 lines', 'invoices', { type: 'sale', lines: Array(1001).fill(line) }, 'الفاتورة تحوي أكثر من 1000 سطر'],
    ['a sale paid -5', 'invoices', { type: 'sale', lines: [line], paid: -5 }, 'المبلغ المدفوع يجب أن يكون صفراً أو أكثر'],
    ['a sale move out', 'stockmoves', { kind: 'sale', qty: -2 }, null],
    ['a sale move in', 'stockmoves', { kind: 'sale', qty: 100 }, 'كمية هذه الحركة تخرج من المخزن فيجب أن تكون أقل من صفر'],
    ['a purchase move of -100', 'stockmoves', { kind: 'purchase', qty: -100 }, 'كمية هذه الحركة تدخل المخزن فيجب أن تكون أكبر من صفر'],
    ['a sale return move of 0', 'stockmoves', { kind: 'sale_return', qty: 0 }, 'كمية هذه الحركة تدخل المخزن فيجب أن تكون أكبر من صفر'],
    ['a count loss of -3', 'stockmoves', { kind: 'count_loss', qty: -3 }, null],
    ['an opening move of either sign', 'stockmoves', { kind: 'opening', qty: -3 }, null],
    ['a move of an unknown kind', 'stockmoves', { kind: 'gift', qty: 4 }, null],
    ['a move without a quantity', 'stockmoves', { kind: 'gift' }, 'كمية حركة المخزون يجب أن تكون رقماً'],
  ];
  for (const [name, coll, rec, expected] of cases) {
    test(name, () => assert.equal(problem(coll, rec), expected));
  }

  test('every move kind of the ledger has a sign, and each sign is the one the ledger writes', () => {
    const signs = JSON.parse(p.run('JSON.stringify(MOVE_QTY_SIGN)'));
    const known = JSON.parse(p.run('JSON.stringify(MOVE_KINDS_KNOWN)'));
    assert.deepEqual(Object.keys(signs).concat('opening').sort(), known.slice().sort());
  });
});

describe('the master forms', () => {
  test('an overlong text is refused with the sentence, and nothing is saved or numbered', () => {
    p.run('S.db = defaultDB(); S.dirty = new Set(); ensureOwnerActor()');
    p.ctx.__f = { name: 'أحمد', phone: '0'.repeat(301) };
    const refused = p.run('(() => { try { saveMaster("customer", null, __f); return null; } catch (e) { return e.message; } })()');
    assert.equal(refused, 'النص في خانة "الهاتف" أطول من 300 حرف');
    assert.equal(p.run('S.db.customers.length'), 0);
    const saved = p.run('saveMaster("customer", null, { name: "أحمد", phone: "0100" }).code');
    assert.equal(saved, 'C-0001');
    p.ctx.__f = { name: 'أحمد', notes: 'ن'.repeat(4001) };
    const edit = p.run('(() => { try { saveMaster("customer", S.db.customers[0].id, __f); return null; } catch (e) { return e.message; } })()');
    assert.equal(edit, 'النص في خانة "الملاحظات" أطول من 4000 حرف');
    assert.equal(p.run('S.db.customers[0].notes'), undefined);
  });
});
