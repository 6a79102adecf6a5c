// Stock documents of many lines: a count sheet writes one number, one audit row and a move per
// line that differs (an empty count is no line); a transfer of many lines checks every line
// before it writes anything and refuses by product, warehouse and quantity.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

const marks = '[S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.count, S.db.settings.counters.transfer]';

function stocked() {
  const p = shop();
  p.buy(p.ids.tea, 10, 5); p.tick();
  p.buy(p.ids.sugar, 4, 20); p.tick();
  return p;
}

describe('count sheet', () => {
  test('a move per line that differs, all under one number and one audit row', () => {
    const p = stocked();
    const before = p.get(marks);
    const res = p.call('createCountSheet', { warehouseId: p.ids.w1, date: '2025-03-01', lines: [
      { productId: p.ids.tea, counted: '٨' }, { productId: p.ids.sugar, counted: 4 },
      { productId: p.ids.rice, counted: '' }, { productId: p.ids.rice, counted: null }] });
    assert.deepEqual([res.number, res.lines], ['CNT-0001', 1]);
    const moves = p.get(`S.db.stockmoves.slice(${before[0]}).map((m) => [m.productId, m.qty, m.unitCost, m.kind, m.refType, m.note, m.date])`);
    assert.deepEqual(moves, [[p.ids.tea, -2, 5, 'count_loss', 'count', 'جرد CNT-0001', '2025-03-01']]);
    const row = p.get('S.db.audit[S.db.audit.length - 1]');
    assert.deepEqual([row.action, row.label, row.detail.lines], ['count', 'CNT-0001', [{ productId: p.ids.tea, before: 10, after: 8, diff: -2 }]]);
    assert.deepEqual(p.get(marks), [before[0] + 1, before[1] + 1, 1, 0]);
  });

  const refusals = [
    { name: 'a repeated product', lines: (ids) => [{ productId: ids.tea, counted: 1 }, { productId: ids.tea, counted: 2 }], error: 'الصنف شاي مكرر في الجرد' },
    { name: 'a product that does not exist', lines: () => [{ productId: 'p_gone', counted: 1 }], error: 'صنف غير موجود' },
    { name: 'a warehouse that does not exist', wh: 'w_gone', lines: (ids) => [{ productId: ids.tea, counted: 1 }], error: 'اختر المخزن' },
  ];
  for (const r of refusals) {
    test('refused: ' + r.name + ', nothing written and no number taken', () => {
      const p = stocked();
      const before = p.get(marks);
      assert.equal(p.call('createCountSheet', { warehouseId: r.wh || p.ids.w1, lines: r.lines(p.ids) }).error, r.error);
      assert.deepEqual(p.get(marks), before);
    });
  }

  test('no line that differs writes nothing', () => {
    const p = stocked();
    const before = p.get(marks);
    assert.deepEqual(p.call('createCountSheet', { warehouseId: p.ids.w1, lines: [{ productId: p.ids.tea, counted: 10 }, { productId: p.ids.sugar, counted: '' }] }),
      { diff: 0, lines: 0 });
    assert.deepEqual(p.get(marks), before);
  });
});

describe('transfer of many lines', () => {
  const refusals = [
    { name: 'the second line above what is available', lines: (ids) => [{ productId: ids.tea, qty: 10 }, { productId: ids.sugar, qty: 4.5 }],
      error: 'الكمية المتاحة من "سكر" في الرئيسي هي 4 فقط' },
    { name: 'a line of zero', lines: (ids) => [{ productId: ids.tea, qty: 2 }, { productId: ids.sugar, qty: 0 }], error: 'الكمية يجب أن تكون أكبر من صفر: سكر' },
    { name: 'a repeated product', lines: (ids) => [{ productId: ids.tea, qty: 6 }, { productId: ids.tea, qty: 6 }], error: 'الصنف شاي مكرر في التحويل' },
    { name: 'no lines', lines: () => [], error: 'أضف صنفاً واحداً على الأقل' },
    { name: 'the same warehouse', to: 'w1', lines: (ids) => [{ productId: ids.tea, qty: 1 }], error: 'اختر مخزنين مختلفين' },
  ];
  for (const r of refusals) {
    test('refused: ' + r.name + ', nothing written and no number taken', () => {
      const p = stocked();
      const before = p.get(marks);
      const res = p.call('createTransferSheet', { fromId: p.ids.w1, toId: r.to === 'w1' ? p.ids.w1 : p.ids.w2, lines: r.lines(p.ids) });
      assert.equal(res.error, r.error);
      assert.deepEqual(p.get(marks), before);
    });
  }

  test('every line moves out and in at its average cost under one number; quantity and value stay', () => {
    const p = stocked();
    const before = p.get(marks);
    const res = p.call('createTransferSheet', { fromId: p.ids.w1, toId: p.ids.w2, notes: 'للفرع', lines: [{ productId: p.ids.tea, qty: '٣' }, { productId: p.ids.sugar, qty: 4 }] });
    assert.equal(res.number, 'TR-0001');
    const moves = p.get(`S.db.stockmoves.slice(${before[0]}).map((m) => [m.productId, m.warehouseId, m.qty, m.unitCost, m.kind, m.note, m.notes, m.refId])`);
    const w1 = p.ids.w1, w2 = p.ids.w2, id = res.id;
    assert.deepEqual(moves, [[p.ids.tea, w1, -3, 5, 'transfer_out', 'تحويل TR-0001', 'للفرع', id], [p.ids.tea, w2, 3, 5, 'transfer_in', 'تحويل TR-0001', 'للفرع', id],
      [p.ids.sugar, w1, -4, 20, 'transfer_out', 'تحويل TR-0001', 'للفرع', id], [p.ids.sugar, w2, 4, 20, 'transfer_in', 'تحويل TR-0001', 'للفرع', id]]);
    assert.deepEqual(p.get(`[productFigures(${JSON.stringify(p.ids.tea)}), stockOf(${JSON.stringify(p.ids.tea)}, ${JSON.stringify(w1)})]`),
      [{ qty: 10, value: 50, avg: 5, byWarehouse: { [w1]: 7, [w2]: 3 } }, 7]);
    assert.deepEqual(p.get(marks), [before[0] + 4, before[1] + 1, 0, 1]);
  });
});
