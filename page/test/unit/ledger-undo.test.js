// Undos identified by what they undo: the ids of their records, the invoices returned beyond
// what they sold (as two devices' returns leave them once both are taken in) with the owner's
// two ways out, and which cloud copies count as the same undo.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');
const { loadUnits } = require('../lib/vm-page');

// Four teas sold at 10 (bought at 5) and an expense of 30 paid in cash.
function sold() {
  const p = shop();
  p.buy(p.ids.tea, 20, 5); p.tick();
  const inv = p.sell(p.ids.tea, 4, 10); p.tick();
  const exp = p.call('createVoucher', { kind: 'expense', amount: 30, category: 'إيجار' }); p.tick();
  return { p, inv, exp };
}

// A return of `qty` teas as another device made it, taken in as a pull takes a record: a copy
// of a return made here under a fresh id, with its move.
function returnFromElsewhere(p, invoiceId, qty, tag) {
  p.ctx.__in = { invoiceId, qty, tag };
  p.run(`(() => {
    const r = createReturn({ invoiceId: __in.invoiceId, lines: [{ productId: S.db.invoices.find((i) => i.id === __in.invoiceId).lines[0].productId, qty: __in.qty }] });
    const made = r.id;
    r.id = 'ret_' + __in.tag;
    for (const m of S.db.stockmoves) if (m.refId === made) m.refId = r.id;
    recordChanged('returns'); recordChanged('stockmoves');
  })()`);
  p.tick();
}

describe('undo records carry ids fixed by what they undo', () => {
  test('cancel moves, return reversals and voucher reversals', () => {
    const { p, inv, exp } = sold();
    const r = p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 1 }] }); p.tick();
    const rv = p.call('reverseReturn', r.id); p.tick();
    assert.equal(rv.id, 'ret_undo_rev_' + r.id);
    assert.deepEqual(p.get(`S.db.stockmoves.filter((m) => m.refId === ${JSON.stringify(rv.id)}).map((m) => m.id)`), ['m_undo_rev_' + rv.id + '_0']);
    const nv = p.call('reverseVoucher', exp.id); p.tick();
    assert.equal(nv.id, 'v_undo_rev_' + exp.id);
    p.call('cancelVoucher', nv.id); p.tick();
    assert.equal(p.call('reverseVoucher', exp.id).id, 'v_undo_rev_' + exp.id + '_1', 'a second reversal after the first was cancelled');
    const inv2 = p.sell(p.ids.tea, 2, 10);
    p.tick();
    p.call('cancelInvoice', inv2.id);
    assert.deepEqual(p.get(`S.db.stockmoves.filter((m) => m.refId === ${JSON.stringify(inv2.id)} && m.kind === 'sale_cancel').map((m) => m.id)`),
      ['m_undo_cancel_' + inv2.id + '_0']);
  });

  const ids = [
    ['m_undo_cancel_inv_abc_0', true], ['ret_undo_rev_ret_abc', true], ['v_undo_rev_v_abc_1', true],
    ['m_lx9z0a1b2c', false], ['ret_lx9z0a1b2c', false], ['v_undo', false], ['undo_x', false], ['', false],
  ];
  for (const [id, undo] of ids) {
    test(`${id || '(empty)'} is ${undo ? '' : 'not '}an undo's id`, () => {
      const p = shop();
      assert.equal(p.run(`isUndoId(${JSON.stringify(id)})`), undo);
    });
  }
});

describe('invoices returned beyond what they sold', () => {
  const cases = [
    { name: 'two full returns of a sale of 4', first: 4, second: 4, cancel: false, figures: [4, 8, 4], blamed: 'second' },
    { name: 'a return of 3 beside one of 3', first: 3, second: 3, cancel: false, figures: [4, 6, 2], blamed: 'second' },
    { name: 'a full return of a cancelled sale', first: 0, second: 4, cancel: true, figures: [0, 4, 4], blamed: 'second' },
    { name: 'returns within what was sold', first: 1, second: 3, cancel: false, figures: null },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const { p, inv } = sold();
      if (c.first) p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: c.first }] });
      p.tick();
      if (c.cancel) p.call('cancelInvoice', inv.id);
      // The second return was made on a device that had not seen the first, nor the cancelling.
      p.run(`S.db.invoices.find((i) => i.id === ${JSON.stringify(inv.id)}).status = 'approved'; S.db.returns.forEach((r) => { r.invoiceId = 'elsewhere'; }); recordChanged('returns'); recordChanged('invoices')`);
      returnFromElsewhere(p, inv.id, c.second, 'second');
      p.run(`S.db.returns.forEach((r) => { if (r.invoiceId === 'elsewhere') r.invoiceId = ${JSON.stringify(inv.id)}; }); if (${c.cancel}) S.db.invoices.find((i) => i.id === ${JSON.stringify(inv.id)}).status = 'cancelled'; recordChanged('returns'); recordChanged('invoices')`);
      const over = p.get('overReturns().map((o) => ({ ret: o.ret.id, lines: o.lines.map((l) => [l.sold, l.returned, l.excess]) }))');
      if (!c.figures) { assert.deepEqual(over, []); return; }
      assert.deepEqual(over, [{ ret: 'ret_second', lines: [c.figures] }]);
      const stockBefore = p.get(`stockOf(${JSON.stringify(p.ids.tea)}, ${JSON.stringify(p.ids.w1)})`);
      p.ctx.__x = { pid: p.ids.tea, q: c.figures[2] };
      const excessRev = p.run(`reverseReturnExcess('ret_second', new Map([[__x.pid, __x.q]]))`);
      assert.equal(excessRev.id, 'ret_undo_rev_ret_second');
      assert.equal(p.get(`stockOf(${JSON.stringify(p.ids.tea)}, ${JSON.stringify(p.ids.w1)})`), stockBefore - c.figures[2]);
      assert.deepEqual(p.get('overReturns()'), []);
      const whole = c.figures[2] === c.second;
      assert.equal(p.get("byId('returns', 'ret_second').reversedBy || null"), whole ? 'ret_undo_rev_ret_second' : null);
      if (!whole) {
        // What is left of the return is reversed by the ordinary reversal, and no more.
        const rest = p.call('reverseReturn', 'ret_second');
        assert.equal(rest.id, 'ret_undo_rev_ret_second_1');
        assert.deepEqual(rest.lines.map((l) => l.qty), [c.second - c.figures[2]]);
      }
    });
  }

  test('an excess the owner keeps is no longer listed, and a later one is', () => {
    const { p, inv } = sold();
    p.call('createReturn', { invoiceId: inv.id, lines: [{ productId: p.ids.tea, qty: 4 }] }); p.tick();
    p.run(`S.db.returns.forEach((r) => { r.invoiceId = 'elsewhere'; }); recordChanged('returns')`);
    returnFromElsewhere(p, inv.id, 4, 'second');
    p.run(`S.db.returns.forEach((r) => { if (r.invoiceId === 'elsewhere') r.invoiceId = ${JSON.stringify(inv.id)}; }); recordChanged('returns')`);
    const [o] = p.get('overReturns().map((o) => ({ id: o.ret.id, lines: o.lines }))');
    p.call('keepReturnExcess', o.id, o.lines);
    assert.deepEqual(p.get('overReturns()'), []);
    assert.equal(p.run("S.dirty.has('returns/ret_second')"), true, 'the decision is sent to the other devices');
    p.run(`S.db.returns.forEach((r) => { r.invoiceId = 'elsewhere'; }); recordChanged('returns')`);
    returnFromElsewhere(p, inv.id, 2, 'third');
    p.run(`S.db.returns.forEach((r) => { if (r.invoiceId === 'elsewhere') r.invoiceId = ${JSON.stringify(inv.id)}; }); recordChanged('returns')`);
    assert.deepEqual(p.get('overReturns().map((o) => [o.ret.id, o.lines.map((l) => l.excess)])'), [['ret_third', [2]]]);
  });
});

describe('the same undo in the cloud', () => {
  const move = { id: 'm_undo_cancel_inv_a_0', kind: 'sale_cancel', qty: 4, productId: 'p1', warehouseId: 'w1', unitCost: 5,
    refType: 'invoice', refId: 'inv_a', note: 'إلغاء فاتورة S-1', date: '2026-01-02', rev: 1, updatedAt: 't1', createdAt: 't1' };
  const voucher = { id: 'v_undo_rev_v_a', kind: 'income', amount: 30, method: 'cash', category: 'عكس إيجار', reversalOf: 'v_a',
    number: 'IN-0001', notes: 'عكس EX-0001', status: 'approved', rev: 1, updatedAt: 't1' };
  const invoice = { id: 'inv_a', type: 'sale', lines: [{ productId: 'p1', qty: 4, price: 10 }], total: 40, paid: 40,
    status: 'cancelled', cancelReason: 'خطأ', cancelledAt: 't1', rev: 2, updatedAt: 't1' };
  const cases = [
    ['a cancelling move written on another day under another number', 'stockmoves', move, { note: 'إلغاء فاتورة S-1 ', date: '2026-01-03', updatedAt: 't2', createdAt: 't2', syncedAt: 'x' }, true],
    ['a cancelling move of another quantity', 'stockmoves', move, { qty: 8, updatedAt: 't2' }, false],
    ['a reversing voucher under another number and notes', 'vouchers', voucher, { number: 'IN-0007', notes: 'عكس EX-0001 · خطأ', updatedAt: 't2' }, true],
    ['a reversing voucher of another amount', 'vouchers', voucher, { amount: 31, updatedAt: 't2' }, false],
    ['a reversing voucher flagged deleted in the cloud', 'vouchers', voucher, { deleted: true, updatedAt: 't2' }, false],
    ['an invoice cancelled on both sides for other reasons', 'invoices', invoice, { cancelReason: '', cancelledAt: 't2', updatedAt: 't2' }, true],
    ['an invoice cancelled here and still approved in the cloud', 'invoices', invoice, { status: 'approved', updatedAt: 't2' }, false],
    ['an invoice cancelled on both sides with other amounts', 'invoices', invoice, { paid: 0, updatedAt: 't2' }, false],
    ['a record of a random id changed alike', 'customers', { id: 'c_lx9', name: 'أحمد', rev: 2, updatedAt: 't1' }, { updatedAt: 't2' }, false],
  ];
  for (const [name, coll, local, change, same] of cases) {
    test(name + (same ? ': taken quietly' : ': a conflict'), () => {
      const page = loadUnits({ units: ['core', 'ledger', 'cloud'] });
      page.ctx.__c = { coll, local, cloud: { ...local, ...change } };
      assert.equal(page.run('sameUndo(__c.coll, __c.local, localCopy(__c.cloud, __c.coll))'), same);
    });
  }
});
