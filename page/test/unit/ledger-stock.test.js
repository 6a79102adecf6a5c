// Stock moves, the weighted average cost pass, transfers, stock counts, the negative-stock rule,
// the stock value and the low-stock list.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');

// Writes raw moves of the tea product into the main warehouse: [qty, unitCost, date, createdAt?, extra?]
function withMoves(moves) {
  const p = shop();
  p.ctx.__moves = JSON.parse(JSON.stringify(moves.map(([qty, unitCost, date, createdAt, extra]) =>
    Object.assign({ productId: p.ids.tea, warehouseId: p.ids.w1, qty, unitCost, kind: 'opening', date,
      createdAt: createdAt || '2025-01-01T00:00:00.000Z' }, extra || {}))));
  p.run('for (const m of __moves) addMove(m)');
  return p;
}

describe('weighted average cost', () => {
  const cases = [
    { name: 'no moves', moves: [], qty: 0, value: 0, avg: 0, avgCost: 4 },
    { name: 'two purchases average', moves: [[10, 5, '2025-01-01'], [10, 7, '2025-01-02']], qty: 20, value: 120, avg: 6 },
    { name: 'a sale keeps the average', moves: [[10, 5, '2025-01-01'], [10, 7, '2025-01-02'], [-5, 6, '2025-01-03']], qty: 15, value: 90, avg: 6 },
    { name: 'outgoing at cost 0 leaves at the running average', moves: [[10, 5, '2025-01-01'], [-4, 0, '2025-01-02']], qty: 6, value: 30, avg: 5 },
    { name: 'below zero keeps the last average', moves: [[10, 5, '2025-01-01'], [-12, 0, '2025-01-02']], qty: -2, value: -10, avg: 5 },
    { name: 'next purchase averages against what remains', moves: [[10, 5, '2025-01-01'], [-12, 0, '2025-01-02'], [10, 8, '2025-01-03']], qty: 8, value: 70, avg: 8.75 },
    { name: 'a purchase at cost 0 lowers the average', moves: [[10, 6, '2025-01-01'], [10, 0, '2025-01-02']], qty: 20, value: 60, avg: 3 },
    { name: 'a backdated purchase changes every later step', moves: [[10, 5, '2025-03-02'], [-5, 0, '2025-03-03'], [10, 8, '2025-03-01']], qty: 15, value: 97.5, avg: 6.5 },
    { name: 'tenths sum to a clean quantity', moves: [[0.1, 1, '2025-01-01'], [0.1, 1, '2025-01-01'], [0.1, 1, '2025-01-01']], qty: 0.3, value: 0.3, avg: 1 },
    { name: 'a deleted move counts nowhere', moves: [[10, 5, '2025-01-01'], [10, 100, '2025-01-02', null, { deleted: true }]], qty: 10, value: 50, avg: 5 },
    { name: 'a move of unknown kind counts by its sign', moves: [[10, 5, '2025-01-01'], [-3, 0, '2025-01-02', null, { kind: 'gift' }]], qty: 7, value: 35, avg: 5 },
    { name: 'a non-numeric quantity counts as 0', moves: [[10, 5, '2025-01-01'], ['x', 5, '2025-01-02']], qty: 10, value: 50, avg: 5 },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const p = withMoves(c.moves);
      const l = p.get(`productLedger(${JSON.stringify(p.ids.tea)})`);
      assert.deepEqual([l.qty, l.value, l.avg], [c.qty, c.value, c.avg]);
      assert.equal(l.steps.length, c.moves.filter((m) => !(m[4] && m[4].deleted)).length);
      if (c.avgCost !== undefined) assert.equal(p.run(`avgCostOf(${JSON.stringify(p.ids.tea)})`), c.avgCost);
      assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)})`), c.qty);
    });
  }

  test('history order: date, then creation time, then stored order', () => {
    const p = withMoves([
      [1, 1, '2025-02-01', '2025-02-01T10:00:00.000Z', { id: 'm_late' }],
      [1, 1, '2025-02-01', '2025-02-01T09:00:00.000Z', { id: 'm_early' }],
      [1, 1, '2025-01-15', '2025-03-01T00:00:00.000Z', { id: 'm_backdated' }],
      [1, 1, '2025-02-01', '2025-02-01T10:00:00.000Z', { id: 'm_late_twin' }],
    ]);
    assert.deepEqual(p.get(`movesSorted(${JSON.stringify(p.ids.tea)}).map((m) => m.id)`),
      ['m_backdated', 'm_early', 'm_late', 'm_late_twin']);
    const steps = p.get(`productLedger(${JSON.stringify(p.ids.tea)}).steps.map((s) => [s.id, s.qty])`);
    assert.deepEqual(steps.map((s) => s[1]), [1, 2, 3, 4]);
  });

  test('per-warehouse sums and the straight readers agree with the ledger', () => {
    const p = withMoves([[10, 5, '2025-01-01'], [3, 5, '2025-01-02', null, { warehouseId: 'w_other' }], [-2, 0, '2025-01-03']]);
    const t = JSON.stringify(p.ids.tea);
    assert.equal(p.run(`stockOf(${t}, ${JSON.stringify(p.ids.w1)})`), 8);
    assert.equal(p.run(`stockOf(${t}, 'w_other')`), 3);
    assert.equal(p.run(`stockOf(${t}, 'w_none')`), 0);
    assert.equal(p.run(`totalStock(${t})`), 11);
    assert.deepEqual(p.get(`Array.from(stockMap().entries())`), [[p.ids.tea + '|' + p.ids.w1, 8], [p.ids.tea + '|w_other', 3]]);
  });
});

describe('the ledger memo', () => {
  test('is kept between reads and follows every change', () => {
    const p = withMoves([[10, 5, '2025-01-01']]);
    const t = JSON.stringify(p.ids.tea);
    assert.equal(p.run(`productLedger(${t}) === productLedger(${t})`), true);
    p.run(`addMove({ productId: ${t}, warehouseId: ${JSON.stringify(p.ids.w1)}, qty: 10, unitCost: 7, kind: 'opening' })`);
    assert.equal(p.run(`productLedger(${t}).avg`), 6);
    // A product edit goes through markDirty and empties the cache; the fallback cost follows.
    p.run(`addMove({ productId: ${JSON.stringify(p.ids.rice)}, warehouseId: 'w', qty: 1, unitCost: 0, kind: 'opening' })`);
    assert.equal(p.run(`avgCostOf(${JSON.stringify(p.ids.rice)})`), 0);
    p.run(`update('products', ${JSON.stringify(p.ids.rice)}, { purchasePrice: 12 })`);
    assert.equal(p.run(`avgCostOf(${JSON.stringify(p.ids.rice)})`), 12);
    // A move flagged deleted in place (as a pull does) counts again after invalidateLedger.
    p.run(`S.db.stockmoves[S.db.stockmoves.length - 2].deleted = true; invalidateLedger()`);
    assert.equal(p.run(`stockOf(${t})`), 10);
    assert.equal(p.run(`totalStock(${t})`), 10);
  });

  test('a dataset replaced wholesale is never read from the old memo', () => {
    const p = withMoves([[10, 5, '2025-01-01']]);
    const t = JSON.stringify(p.ids.tea);
    assert.equal(p.run(`stockValue()`), 50);
    assert.equal(p.run(`stockOf(${t})`), 10);
    p.run(`S.db = JSON.parse(JSON.stringify(S.db)); S.db.stockmoves.push({ id: 'm_x', productId: ${t}, warehouseId: 'w', qty: 5, unitCost: 5, date: '2025-01-02', createdAt: '' })`);
    assert.equal(p.run(`stockOf(${t})`), 15);
    assert.equal(p.run(`totalStock(${t})`), 15);
    assert.equal(p.run(`stockValue()`), 75);
  });
});

describe('negative-stock rule', () => {
  // Ten teas in the main warehouse; each case sells a quantity under some setting and profile.
  const cases = [
    { name: 'exactly the available quantity', qty: 10, ok: true },
    { name: '0.0001 above the available quantity', qty: 10.0001, ok: true },
    { name: '0.001 above the available quantity', qty: 10.001, ok: false },
    { name: 'more, negative stock allowed, owner profile', qty: 11, allowed: true, ok: true },
    { name: 'more, allowed, user profile with the permission', qty: 11, allowed: true, perms: { negative_stock: true }, ok: true },
    { name: 'more, allowed, user profile without it', qty: 11, allowed: true, perms: {}, ok: false },
    { name: 'more, not allowed, owner profile', qty: 11, allowed: false, ok: false },
    { name: 'more, allowed, member role without negative_stock', qty: 11, allowed: true, member: 'cashier', ok: false },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const p = shop();
      p.buy(p.ids.tea, 10, 5);
      p.tick();
      p.run(`S.db.settings.negativeStockAllowed = ${!!c.allowed}`);
      if (c.perms) p.run(`S.db.appusers.push({ id: 'u_k', name: 'كريم', role: 'user', perms: ${JSON.stringify(c.perms)} }); S.actorId = 'u_k'`);
      if (c.member) p.run(`S.member = { role: ${JSON.stringify(c.member)} }`);
      const sale = p.sell(p.ids.tea, c.qty, 10);
      const transfer = p.call('createTransfer', { productId: p.ids.tea, fromId: p.ids.w1, toId: p.ids.w2, qty: c.qty });
      if (c.ok) {
        assert.equal(sale.error, undefined);
      } else {
        assert.equal(sale.error, 'الكمية المتاحة من "شاي" في الرئيسي هي 10 فقط');
        assert.equal(transfer.error, 'الكمية المتاحة 10 فقط');
      }
    });
  }
});

describe('transfers', () => {
  const refusals = [
    { name: 'zero quantity', input: { qty: 0 }, error: 'الكمية يجب أن تكون أكبر من صفر' },
    { name: 'negative quantity', input: { qty: -2 }, error: 'الكمية يجب أن تكون أكبر من صفر' },
    { name: 'same warehouse, tested before availability', input: { qty: 999, to: 'w1' }, error: 'اختر مخزنين مختلفين' },
    { name: 'more than available', input: { qty: 10.5 }, error: 'الكمية المتاحة 10 فقط' },
    { name: 'a warehouse that does not exist', input: { qty: 1, to: 'w_gone' }, error: 'اختر المخزن' },
    { name: 'a product that does not exist', input: { qty: 1, product: 'p_gone' }, error: 'صنف غير موجود' },
  ];
  for (const r of refusals) {
    test('refused: ' + r.name + ' — writes nothing and takes no number', () => {
      const p = shop();
      p.buy(p.ids.tea, 10, 5);
      const before = p.get(`[S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.transfer, S.dirty.size]`);
      const to = r.input.to === 'w1' ? p.ids.w1 : r.input.to || p.ids.w2;
      const res = p.call('createTransfer', { productId: r.input.product || p.ids.tea, fromId: p.ids.w1, toId: to, qty: r.input.qty });
      assert.equal(res.error, r.error);
      assert.deepEqual(p.get(`[S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.transfer, S.dirty.size]`), before);
    });
  }

  test('moves the split between warehouses and leaves quantity, value and average alone', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5); p.tick(); p.buy(p.ids.tea, 10, 7); p.tick();
    const t = JSON.stringify(p.ids.tea);
    const before = p.get(`productLedger(${t})`);
    const res = p.call('createTransfer', { productId: p.ids.tea, fromId: p.ids.w1, toId: p.ids.w2, qty: 4, date: '2025-03-11', notes: 'للفرع' });
    assert.equal(res.number, 'TR-0001');
    const after = p.get(`productLedger(${t})`);
    assert.deepEqual([after.qty, after.value, after.avg], [before.qty, before.value, before.avg]);
    assert.equal(p.run(`stockOf(${t}, ${JSON.stringify(p.ids.w1)})`), 16);
    assert.equal(p.run(`stockOf(${t}, ${JSON.stringify(p.ids.w2)})`), 4);
    const moves = p.get(`S.db.stockmoves.filter((m) => m.refId === ${JSON.stringify(res.id)})`);
    assert.deepEqual(moves.map((m) => [m.kind, m.qty, m.unitCost, m.refType, m.date, m.note]), [
      ['transfer_out', -4, 6, 'transfer', '2025-03-11', 'تحويل TR-0001'],
      ['transfer_in', 4, 6, 'transfer', '2025-03-11', 'تحويل TR-0001']]);
    assert.deepEqual(moves.map((m) => m.notes), ['للفرع', 'للفرع']);
    const row = p.get('S.db.audit[S.db.audit.length - 1]');
    assert.deepEqual([row.action, row.coll, row.refId, row.label, row.detail],
      ['transfer', 'stockmoves', res.id, 'TR-0001', { productId: p.ids.tea, fromId: p.ids.w1, toId: p.ids.w2, qty: 4 }]);
    for (const m of moves) assert.equal(p.run(`S.dirty.has('stockmoves/${m.id}')`), true);
  });
});

describe('stock counts', () => {
  test('a count equal to the present quantity writes nothing and takes no number', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5);
    const before = p.get(`[S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.count]`);
    assert.deepEqual(p.call('createStockCount', { productId: p.ids.tea, warehouseId: p.ids.w1, counted: '10.00004' }), { diff: 0 });
    assert.deepEqual(p.get(`[S.db.stockmoves.length, S.db.audit.length, S.db.settings.counters.count]`), before);
  });

  const cases = [
    { name: 'found more', counted: 13, diff: 3, kind: 'count_gain', number: 'CNT-0001' },
    { name: 'found less', counted: 6.5, diff: -3.5, kind: 'count_loss', number: 'CNT-0001' },
    { name: 'found nothing', counted: 0, diff: -10, kind: 'count_loss', number: 'CNT-0001' },
  ];
  for (const c of cases) {
    test(c.name + ': one move at the average cost sets the quantity', () => {
      const p = shop();
      p.buy(p.ids.tea, 10, 5); p.tick();
      const res = p.call('createStockCount', { productId: p.ids.tea, warehouseId: p.ids.w1, counted: c.counted });
      assert.equal(res.diff, c.diff);
      assert.equal(res.number, c.number);
      assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)}, ${JSON.stringify(p.ids.w1)})`), c.counted);
      const m = p.get('S.db.stockmoves[S.db.stockmoves.length - 1]');
      assert.deepEqual([m.kind, m.qty, m.unitCost, m.refType, m.note], [c.kind, c.diff, 5, 'count', 'جرد ' + c.number]);
      const row = p.get('S.db.audit[S.db.audit.length - 1]');
      assert.deepEqual(row.detail, { productId: p.ids.tea, warehouseId: p.ids.w1, before: 10, after: c.counted, diff: c.diff });
    });
  }

  test('a count is taken against the present quantity whatever its date', () => {
    const p = shop();
    p.buy(p.ids.tea, 10, 5);
    const res = p.call('createStockCount', { productId: p.ids.tea, warehouseId: p.ids.w1, counted: 4, date: '2024-01-01' });
    assert.equal(res.diff, -6);
    assert.equal(p.run(`stockOf(${JSON.stringify(p.ids.tea)})`), 4);
  });
});

describe('stock value and low stock', () => {
  test('stock value counts products above zero at their average or purchase price', () => {
    const p = shop();
    const t = JSON.stringify(p.ids.tea), s = JSON.stringify(p.ids.sugar), w = JSON.stringify(p.ids.w1);
    p.run(`addMove({ productId: ${t}, warehouseId: ${w}, qty: 10, unitCost: 6, kind: 'opening' })`);
    // At cost 0 the average stays 0 and the purchase price (20) values the sugar.
    p.run(`addMove({ productId: ${s}, warehouseId: ${w}, qty: 2, unitCost: 0, kind: 'opening' })`);
    // Rice below zero adds nothing.
    p.run(`addMove({ productId: ${JSON.stringify(p.ids.rice)}, warehouseId: ${w}, qty: -3, unitCost: 9, kind: 'opening' })`);
    assert.equal(p.run('stockValue()'), 60 + 40);
  });

  test('low stock: minimum above zero and quantity at or below it, furthest short first', () => {
    const p = shop();
    const w = JSON.stringify(p.ids.w1);
    p.run(`update('products', ${JSON.stringify(p.ids.tea)}, { minQty: 10 })`);
    p.run(`addMove({ productId: ${JSON.stringify(p.ids.tea)}, warehouseId: ${w}, qty: 9, unitCost: 1, kind: 'opening' })`);
    p.run(`addMove({ productId: ${JSON.stringify(p.ids.sugar)}, warehouseId: ${w}, qty: 5, unitCost: 1, kind: 'opening' })`);
    // Rice has no minimum: never low, even below zero.
    p.run(`addMove({ productId: ${JSON.stringify(p.ids.rice)}, warehouseId: ${w}, qty: -4, unitCost: 1, kind: 'opening' })`);
    assert.deepEqual(p.get('lowStockList().map((e) => [e.product.name, e.qty, e.min])'), [['شاي', 9, 10], ['سكر', 5, 5]]);
  });
});
