// Random sequences of ledger operations, with a fixed seed, checked after every step against a
// model the test keeps itself (stock per warehouse in exact units, money and party balances in
// whole piastres) and against invariants read from the dataset.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { shop } = require('./ledger-fixture.js');
const { rng } = require('../../../bench/gen-shop.js');

const cents = (x) => Math.round(x * 100);

function run(seed, steps) {
  const rand = rng(seed);
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const chance = (p) => rand() < p;
  const p = shop();
  const { ids } = p;
  // Storage is not under test here: the dataset stays in memory.
  p.run('writeLocal = () => Promise.resolve()');
  p.run(`saveMaster('product', null, { name: 'زيت', purchasePrice: 55.5, salePrice: 70 });
    saveMaster('warehouse', null, { name: 'المخزن الثالث' });
    saveMaster('supplier', null, { name: 'مورد ثان', openingBalance: 300 });
    S.db.settings.openingCash = 1000; S.db.settings.openingCard = 250;`);
  const products = p.get('S.db.products.map((x) => x.id)');
  const warehouses = p.get('S.db.warehouses.map((x) => x.id)');
  const customers = p.get('S.db.customers.map((x) => x.id)');
  const suppliers = p.get('S.db.suppliers.map((x) => x.id)');

  // The model.
  const stock = new Map();                 // productId|warehouseId -> units
  const money = { cash: 100000, card: 25000 };
  const party = new Map([[ids.ahmed, 10000], [ids.mona, 0], [ids.nour, 0], [suppliers[1], 30000]]);
  const invoices = [];                     // saved invoices as returned
  const vouchers = [];
  const returns = [];
  const addStock = (pid, wid, q) => stock.set(pid + '|' + wid, (stock.get(pid + '|' + wid) || 0) + q);
  const addParty = (id, c) => { if (id) party.set(id, (party.get(id) || 0) + c); };
  const invMoney = (inv, sign) => {
    const dir = inv.type === 'sale' ? 1 : -1;
    if (inv.paymentType === 'mixed') { money.cash += sign * dir * cents(inv.paidCash); money.card += sign * dir * cents(inv.paidCard); }
    else money[inv.acct === 'card' ? 'card' : 'cash'] += sign * dir * cents(inv.paid);
    addParty(inv.partyId, sign * (cents(inv.total) - cents(inv.paid)));
  };
  const vMoney = (v, sign) => {
    const dir = v.kind === 'receipt' || v.kind === 'income' ? 1 : -1;
    money[v.method === 'cash' ? 'cash' : 'card'] += sign * dir * cents(v.amount);
    if (v.kind === 'receipt' || v.kind === 'payment') addParty(v.partyId, -sign * cents(v.amount));
  };
  const retEffect = (r, sign) => {
    const sale = r.type === 'sale_return';
    for (const l of r.lines) addStock(l.productId, r.warehouseId, sign * (sale ? l.qty : -l.qty));
    if (r.refundMethod === 'credit') addParty(r.partyId, -sign * cents(r.total));
    else money[r.refundMethod === 'card' ? 'card' : 'cash'] += sign * (sale ? -1 : 1) * cents(r.total);
  };

  const qty = () => (chance(0.2) ? Math.round(rand() * 40) / 4 : 1 + Math.floor(rand() * 12));
  const price = () => Math.round(rand() * 9000) / 100;
  const dateNow = () => p.run('todayISO()');
  const someDate = () => (chance(0.15) ? '2025-0' + (1 + Math.floor(rand() * 2)) + '-1' + Math.floor(rand() * 10) : undefined);
  const payment = (total) => {
    const kind = pick(['cash', 'card', 'credit', 'mixed', 'mixed']);
    if (kind === 'credit') return { paymentType: 'credit', paid: 0 };
    if (kind === 'mixed') {
      if (chance(0.3)) return { paymentType: 'mixed', paid: Math.round(rand() * total) };
      return { paymentType: 'mixed', paidCash: Math.round(rand() * total * 60) / 100, paidCard: Math.round(rand() * total * 60) / 100 };
    }
    return { paymentType: kind, paid: chance(0.2) ? total + 50 : Math.round(rand() * total * 100) / 100 };
  };

  const ops = {
    purchase() {
      const lines = Array.from({ length: 1 + Math.floor(rand() * 3) }, () => ({ productId: pick(products), qty: qty(), price: price(),
        discount: chance(0.2) ? Math.round(rand() * 500) / 100 : 0 }));
      const input = Object.assign({ type: 'purchase', partyId: chance(0.9) ? pick(suppliers) : null, warehouseId: pick(warehouses),
        lines, date: someDate(), extraDiscount: chance(0.1) ? 2.5 : 0 }, payment(200));
      const inv = p.call('createInvoice', input);
      if (inv.error) return inv;
      for (const l of inv.lines) addStock(l.productId, inv.warehouseId, l.qty);
      invoices.push(inv); invMoney(inv, 1);
      return inv;
    },
    sale() {
      const lines = Array.from({ length: 1 + Math.floor(rand() * 3) }, () => ({ productId: chance(0.03) ? 'p_gone' : pick(products),
        qty: chance(0.03) ? 0 : qty(), price: price(), discount: chance(0.1) ? 1 : 0 }));
      const input = Object.assign({ type: 'sale', partyId: chance(0.8) ? pick(customers) : null,
        warehouseId: chance(0.02) ? 'w_gone' : pick(warehouses), lines, date: someDate() }, payment(150));
      const inv = p.call('createInvoice', input);
      if (inv.error) return inv;
      for (const l of inv.lines) addStock(l.productId, inv.warehouseId, -l.qty);
      invoices.push(inv); invMoney(inv, 1);
      return inv;
    },
    transfer() {
      const input = { productId: pick(products), fromId: pick(warehouses), toId: pick(warehouses), qty: qty() };
      const res = p.call('createTransfer', input);
      if (res.error) return res;
      addStock(input.productId, input.fromId, -input.qty); addStock(input.productId, input.toId, input.qty);
      return res;
    },
    count() {
      const input = { productId: pick(products), warehouseId: pick(warehouses), counted: Math.floor(rand() * 30) };
      const res = p.call('createStockCount', input);
      if (res.error) return res;
      stock.set(input.productId + '|' + input.warehouseId, input.counted);
      return res;
    },
    cancelInvoice() {
      if (!invoices.length) return { error: 'none' };
      const inv = pick(invoices);
      const res = p.call('cancelInvoice', inv.id, 'اختبار');
      if (res.error) return res;
      for (const l of inv.lines) addStock(l.productId, inv.warehouseId, inv.type === 'sale' ? l.qty : -l.qty);
      invMoney(inv, -1);
      inv.status = 'cancelled';
      return res;
    },
    voucher() {
      const kind = pick(['receipt', 'payment', 'expense', 'income']);
      const input = { kind, amount: chance(0.03) ? 0 : Math.round(rand() * 30000) / 100, method: pick(['cash', 'cash', 'bank', 'card']),
        partyId: kind === 'receipt' ? pick(customers) : kind === 'payment' ? pick(suppliers) : null, category: 'عام' };
      if (chance(0.03)) input.partyId = null;
      const v = p.call('createVoucher', input);
      if (v.error) return v;
      vouchers.push(v); vMoney(v, 1);
      return v;
    },
    cancelVoucher() {
      if (!vouchers.length) return { error: 'none' };
      const v = pick(vouchers);
      const res = p.call('cancelVoucher', v.id);
      if (res.error) return res;
      vMoney(v, -1);
      const orig = vouchers.find((x) => x.id === v.reversalOf);
      if (orig && orig.reversedBy === v.id) delete orig.reversedBy;
      v.status = 'cancelled';
      return res;
    },
    reverseVoucher() {
      if (!vouchers.length) return { error: 'none' };
      const v = pick(vouchers);
      const res = p.call('reverseVoucher', v.id, 'عكس');
      if (res.error) return res;
      vouchers.push(res); vMoney(res, 1);
      v.reversedBy = res.id;
      return res;
    },
    createReturn() {
      if (!invoices.length) return { error: 'none' };
      const inv = pick(invoices);
      const lines = inv.lines.filter(() => chance(0.7)).map((l) => ({ productId: l.productId, qty: chance(0.5) ? l.qty / 2 : Math.ceil(rand() * l.qty * 1.3) }));
      const r = p.call('createReturn', { invoiceId: inv.id, lines, refundMethod: chance(0.3) ? undefined : pick(['cash', 'card', 'credit']),
        reason: String(Math.floor(rand() * 3)) });
      if (r.error) return r;
      returns.push(r); retEffect(r, 1);
      return r;
    },
    reverseReturn() {
      if (!returns.length) return { error: 'none' };
      const r = pick(returns);
      const res = p.call('reverseReturn', r.id);
      if (res.error) return res;
      returns.push(res); retEffect(r, -1);
      return res;
    },
    toggleNegative() { p.run('S.db.settings.negativeStockAllowed = !S.db.settings.negativeStockAllowed'); return {}; },
  };
  const weights = [['purchase', 14], ['sale', 24], ['transfer', 6], ['count', 4], ['cancelInvoice', 5], ['voucher', 12],
    ['cancelVoucher', 3], ['reverseVoucher', 3], ['createReturn', 8], ['reverseReturn', 3], ['toggleNegative', 1]];
  const bag = weights.flatMap(([op, w]) => Array(w).fill(op));

  const shape = () => p.get(`[S.db.invoices.length, S.db.vouchers.length, S.db.returns.length, S.db.stockmoves.length,
    S.db.audit.length, S.dirty.size]`);
  const tally = {};

  for (let step = 0; step < steps; step++) {
    p.tick(chance(0.02) ? 86400000 : 5000);
    const op = pick(bag);
    const before = shape();
    const res = ops[op]();
    tally[op + (res.error ? ' refused' : '')] = (tally[op + (res.error ? ' refused' : '')] || 0) + 1;
    const where = `step ${step} (${op})`;
    if (res.error && res.error !== 'none') assert.deepEqual(shape(), before, where + ': a refusal left something behind: ' + res.error);
    checkInvariants(p, { stock, money, party, products, warehouses, customers, suppliers, where, step });
  }
  return tally;
}

function checkInvariants(p, m) {
  const { where } = m;
  const d = p.get(`(() => {
    const r = {};
    r.numbers = [].concat(S.db.invoices.map((x) => x.number), S.db.vouchers.map((x) => x.number), S.db.returns.map((x) => x.number),
      S.db.audit.filter((a) => a.action === 'transfer' || a.action === 'count').map((a) => a.label));
    r.stock = {}; r.total = {}; r.ledger = {};
    const map = stockMap();
    for (const pid of ${JSON.stringify(m.products)}) {
      r.total[pid] = totalStock(pid);
      const l = productLedger(pid);
      r.ledger[pid] = { qty: l.qty, sumWh: Object.values(l.byWarehouse).reduce((a, b) => a + b, 0), moves: l.moves.reduce((a, x) => a + x.qty, 0) };
      for (const wid of ${JSON.stringify(m.warehouses)}) r.stock[pid + '|' + wid] = [stockOf(pid, wid), map.get(pid + '|' + wid) || 0];
    }
    r.money = [cashBalance(), cardBalance()];
    r.balances = {};
    for (const c of S.db.customers) r.balances[c.id] = [customerBalance(c.id), partyStatement('customer', c.id).balance];
    for (const s of S.db.suppliers) r.balances[s.id] = [supplierBalance(s.id), partyStatement('supplier', s.id).balance];
    r.kpis = kpis();
    r.returned = [];
    const retsOf = new Map();
    for (const ret of S.db.returns) (retsOf.get(ret.invoiceId) || retsOf.set(ret.invoiceId, []).get(ret.invoiceId)).push(ret);
    const movesOf = new Map();
    for (const mv of S.db.stockmoves) (movesOf.get(mv.refId) || movesOf.set(mv.refId, []).get(mv.refId)).push(mv);
    for (const inv of S.db.invoices) {
      const seen = new Set();
      for (const l of inv.lines) {
        if (seen.has(l.productId)) continue;
        seen.add(l.productId);
        let back = 0;
        for (const ret of retsOf.get(inv.id) || []) if (ret.status === 'approved') for (const rl of ret.lines) if (rl.productId === l.productId) back += rl.qty * (ret.sign || 1);
        r.returned.push([inv.number, l.qty, back, returnableQty(inv.id, l.productId)]);
      }
    }
    r.cancelled = [];
    for (const inv of S.db.invoices.filter((x) => x.status === 'cancelled')) {
      const net = {};
      for (const mv of movesOf.get(inv.id) || []) {
        const k = mv.productId + '|' + mv.warehouseId;
        net[k] = net[k] || [0, 0];
        net[k][0] += mv.qty; net[k][1] += mv.qty * mv.unitCost;
      }
      r.cancelled.push([inv.number, net]);
    }
    // Every so often the memoised figures are compared with a pass from nothing.
    if (${m.step % 20 === 0}) { invalidateLedger(); r.fresh = { kpis: kpis(), money: [cashBalance(), cardBalance()] }; }
    return r;
  })()`);
  assert.equal(new Set(d.numbers).size, d.numbers.length, where + ': a number was given twice');
  for (const pid of m.products) {
    const l = d.ledger[pid];
    let modelTotal = 0;
    for (const wid of m.warehouses) {
      const [ofWh, fromMap] = d.stock[pid + '|' + wid];
      const model = m.stock.get(pid + '|' + wid) || 0;
      modelTotal += model;
      assert.ok(Math.abs(ofWh - model) < 1e-4, `${where}: stock of ${pid} in ${wid} is ${ofWh}, model ${model}`);
      assert.ok(Math.abs(fromMap - model) < 1e-6, `${where}: stock map ${fromMap}, model ${model}`);
    }
    assert.ok(Math.abs(l.qty - l.moves) < 1e-4 && Math.abs(l.qty - l.sumWh) < 1e-4, `${where}: ledger quantity disagrees with its moves`);
    assert.ok(Math.abs(d.total[pid] - modelTotal) < 1e-4 && Math.abs(l.qty - modelTotal) < 1e-4, `${where}: total of ${pid}`);
  }
  assert.deepEqual(d.money.map(cents), [m.money.cash, m.money.card], where + ': money accounts');
  for (const [id, [bal, closing]] of Object.entries(d.balances)) {
    assert.equal(bal, closing, `${where}: balance of ${id} ${bal} vs statement ${closing}`);
    assert.equal(cents(bal), m.party.get(id) || 0, `${where}: balance of ${id} vs model`);
  }
  for (const [number, sold, back, returnable] of d.returned) {
    assert.ok(back <= sold + 0.0001 && back >= -1e-9, `${where}: ${number} returned ${back} of ${sold}`);
    assert.ok(Math.abs(returnable - (sold - back)) < 1e-4, `${where}: ${number} returnable ${returnable}`);
  }
  for (const [number, net] of d.cancelled) {
    for (const [k, [q, v]] of Object.entries(net)) {
      assert.ok(Math.abs(q) < 1e-9 && Math.abs(v) < 1e-6, `${where}: cancelled ${number} left ${q} units / ${v} of value in ${k}`);
    }
  }
  if (d.fresh) {
    assert.deepEqual(d.fresh.kpis, d.kpis, where + ': memoised key figures differ from a fresh pass');
    assert.deepEqual(d.fresh.money, d.money, where + ': memoised accounts differ from a fresh pass');
  }
}

test('random ledger sequences keep every invariant', () => {
  for (const seed of [20250310, 7, 4242]) {
    const tally = run(seed, 1000);
    // The sequences must exercise both outcomes of the operations that can refuse.
    for (const op of ['sale', 'createReturn', 'cancelInvoice', 'reverseVoucher']) {
      assert.ok(tally[op] > 0 && tally[op + ' refused'] > 0, `seed ${seed}: ${op} ${JSON.stringify(tally)}`);
    }
  }
});
