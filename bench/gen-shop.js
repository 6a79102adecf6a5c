#!/usr/bin/env node
// A seeded generator of a realistic five-year shop dataset in the page's stored format: master
// records, purchase and sales invoices with their stock moves at weighted average cost, a few
// cancelled invoices, transfers, stock counts, vouchers of every kind and returns against
// invoices. The same seed and sizes always give the same dataset.
//
//   node bench/gen-shop.js [--seed N] [--scale F] > shop.json
//   const { genShop } = require('./gen-shop'); genShop({ seed: 1, scale: 0.01 })
'use strict';

const FULL = { products: 3000, warehouses: 3, customers: 1500, suppliers: 200, invoices: 60000, vouchers: 20000,
  returns: 2000, transfers: 8000, counts: 2500, years: 5, firstYear: 2021 };

function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const r2 = (n) => Math.round((n + Number.EPSILON) * 100) / 100;
const r4 = (n) => Math.round((n + Number.EPSILON) * 10000) / 10000;
const pad = (n, w) => String(n).padStart(w, '0');

function sizesFor(scale) {
  const out = {};
  for (const [k, v] of Object.entries(FULL)) {
    out[k] = k === 'years' || k === 'firstYear' || k === 'warehouses' ? v : Math.max(k === 'invoices' ? 20 : 2, Math.round(v * scale));
  }
  return out;
}

function genShop(opts = {}) {
  const n = Object.assign(sizesFor(opts.scale === undefined ? 1 : opts.scale), opts.sizes || {});
  const rand = rng(opts.seed === undefined ? 20250101 : opts.seed);
  const int = (a, b) => a + Math.floor(rand() * (b - a + 1));
  const pick = (list) => list[Math.floor(rand() * list.length)];
  // Popular things are picked more often: a skewed index into a list.
  const skewed = (list) => list[Math.floor(Math.pow(rand(), 2.2) * list.length)];

  const start = Date.UTC(n.firstYear, 0, 1);
  const span = n.years * 365 * 86400000;
  const iso = (ms) => new Date(ms).toISOString();
  const day = (ms) => iso(ms).slice(0, 10);
  let seq = 0;
  const id = (prefix) => prefix + (++seq).toString(36).padStart(6, '0') + 'g' + Math.floor(rand() * 46656).toString(36);
  const stampAt = (ms) => ({ rev: 1, createdAt: iso(ms), updatedAt: iso(ms), createdBy: 'u_admin' });

  const db = { version: 1, settings: null, customers: [], suppliers: [], products: [], warehouses: [], invoices: [],
    vouchers: [], stockmoves: [], returns: [], appusers: [], audit: [], categories: [] };
  const t0 = start - 30 * 86400000;
  db.appusers.push({ id: 'u_admin', name: 'المدير الرئيسي', jobTitle: 'مدير النظام', role: 'admin', email: '', pin: '', active: true,
    perms: {}, rev: 1, createdAt: iso(t0), updatedAt: iso(t0) });
  for (let i = 0; i < n.warehouses; i++) {
    db.warehouses.push(Object.assign({ id: id('w_'), code: 'W-' + pad(i + 1, 4), name: ['المخزن الرئيسي', 'مخزن الفرع', 'مخزن المرتجعات'][i] || 'مخزن ' + (i + 1),
      location: '', keeper: '' }, stampAt(t0)));
  }
  const cats = ['مشروبات', 'بقالة', 'منظفات', 'ألبان', 'حلويات', 'أدوات منزلية', 'معلبات', 'عناية شخصية'];
  for (let i = 0; i < n.products; i++) {
    const cost = r2(2 + rand() * 300);
    db.products.push(Object.assign({ id: id('p_'), code: 'IT-' + pad(i + 1, 4), name: 'صنف ' + (i + 1), barcode: String(622000000000 + i * 7),
      category: pick(cats), unit: pick(['قطعة', 'علبة', 'كرتونة', 'كجم']), purchasePrice: cost, salePrice: r2(cost * (1.15 + rand() * 0.4)),
      minQty: rand() < 0.3 ? int(2, 20) : 0, image: '' }, stampAt(t0)));
  }
  for (let i = 0; i < n.customers; i++) {
    db.customers.push(Object.assign({ id: id('c_'), code: 'C-' + pad(i + 1, 4), name: 'عميل ' + (i + 1), phone: '010' + pad(i, 8),
      address: 'القاهرة', openingBalance: rand() < 0.2 ? r2(rand() * 2000) : 0, notes: '' }, stampAt(t0)));
  }
  for (let i = 0; i < n.suppliers; i++) {
    db.suppliers.push(Object.assign({ id: id('s_'), code: 'S-' + pad(i + 1, 4), name: 'مورد ' + (i + 1), phone: '012' + pad(i, 8),
      address: 'الجيزة', openingBalance: rand() < 0.3 ? r2(rand() * 20000) : 0, notes: '' }, stampAt(t0)));
  }

  // Running quantity, value and average cost per product, worked out as the ledger does (moves
  // are written in history order), and quantity per product and warehouse.
  const run = new Map(db.products.map((p) => [p.id, { qty: 0, value: 0, avg: 0 }]));
  const whQty = new Map();
  const wq = (pid, wid) => whQty.get(pid + '|' + wid) || 0;
  const move = (ms, f) => {
    const m = Object.assign({ id: id('m_'), date: day(ms), note: '', createdAt: iso(ms), rev: 1, updatedAt: iso(ms) }, f);
    db.stockmoves.push(m);
    const r = run.get(m.productId);
    if (m.qty > 0) { r.qty += m.qty; r.value += m.qty * m.unitCost; } else { r.qty += m.qty; r.value += m.qty * (m.unitCost || r.avg); }
    if (r.qty > 0.000001) r.avg = r.value / r.qty;
    whQty.set(m.productId + '|' + m.warehouseId, wq(m.productId, m.warehouseId) + m.qty);
    return m;
  };
  const costOf = (p) => { const a = r4(run.get(p.id).avg); return a > 0 ? a : p.purchasePrice; };

  // The documents, in time order. Purchases keep ahead of sales so that stock rarely runs out.
  const counters = { customer: n.customers, supplier: n.suppliers, product: n.products, warehouse: n.warehouses, sales: 0, purchase: 0,
    receipt: 0, payment: 0, expense: 0, income: 0, transfer: 0, count: 0, returns: 0 };
  const events = [];
  const nPurchases = Math.round(n.invoices * 0.12);
  const nOpening = Math.min(nPurchases, Math.ceil(n.products / 3));
  for (let i = nOpening; i < n.invoices; i++) events.push(i < nPurchases ? 'purchase' : 'sale');
  for (let i = 0; i < n.vouchers; i++) events.push('voucher');
  for (let i = 0; i < n.transfers; i++) events.push('transfer');
  for (let i = 0; i < n.counts; i++) events.push('count');
  for (let i = events.length - 1; i > 0; i--) { const j = Math.floor(rand() * (i + 1)); [events[i], events[j]] = [events[j], events[i]]; }
  // Returns follow the invoices they belong to, so they are drawn among the events afterwards.
  const returnEvery = Math.max(1, Math.floor(events.length / (n.returns * 1.4)));
  const step = span / (events.length + n.returns + 1);
  let now = start;
  const sales = [];
  const purchases = [];
  const yearOf = (ms) => new Date(ms).getUTCFullYear();
  const creator = { createdByUid: null, createdByEmail: null };
  const mainWh = db.warehouses[0].id;

  function invoice(type, ms) {
    const sale = type === 'sale';
    const whId = sale ? (rand() < 0.7 ? mainWh : pick(db.warehouses).id) : (rand() < 0.8 ? mainWh : pick(db.warehouses).id);
    const inv = Object.assign({ id: id('inv_'), type, number: '', date: day(ms), partyId: null, partyName: '', warehouseId: whId, lines: [],
      extraDiscount: 0, paid: 0, paymentType: 'cash', acct: 'cash', notes: '', status: 'approved', total: 0 }, stampAt(ms), creator);
    const kind = sale ? 'sales' : 'purchase';
    counters[kind]++;
    inv.number = (sale ? 'S-' : 'P-') + yearOf(ms) + '-' + pad(counters[kind], 5);
    const party = sale ? (rand() < 0.25 ? null : skewed(db.customers)) : pick(db.suppliers);
    if (party) { inv.partyId = party.id; inv.partyName = party.name; }
    const nLines = rand() < 0.12 ? 1 : rand() < 0.6 ? 3 : int(2, 6);
    let qp = 0, disc = 0;
    for (let k = 0; k < nLines; k++) {
      let p = skewed(db.products);
      let qty;
      if (sale) {
        // Sell what the warehouse holds; look for another product when it holds nothing.
        for (let tries = 0; tries < 6 && wq(p.id, whId) < 1; tries++) p = skewed(db.products);
        qty = Math.min(int(1, 6), Math.floor(wq(p.id, whId)));
        if (qty < 1) continue;
      } else {
        qty = int(20, 120);
      }
      const price = sale ? p.salePrice : r2(p.purchasePrice * (0.9 + rand() * 0.2));
      const discount = rand() < 0.1 ? r2(qty * price * 0.05) : 0;
      const net = r2(qty * price - discount);
      const line = { productId: p.id, code: p.code, name: p.name, unit: p.unit, qty, price, discount, total: net };
      if (sale) {
        const c = costOf(p);
        line.costUnit = c; line.costTotal = r2(qty * c);
        move(ms, { productId: p.id, warehouseId: whId, qty: -qty, unitCost: c, kind: 'sale', refType: 'invoice', refId: inv.id, note: 'فاتورة مبيعات ' + inv.number });
      } else {
        line.costUnit = r4(net / qty); line.costTotal = net;
        move(ms, { productId: p.id, warehouseId: whId, qty, unitCost: line.costUnit, kind: 'purchase', refType: 'invoice', refId: inv.id, note: 'فاتورة مشتريات ' + inv.number });
      }
      inv.lines.push(line);
      qp += qty * price; disc += discount;
    }
    if (!inv.lines.length) { counters[kind]--; return null; }
    if (rand() < 0.05) inv.extraDiscount = r2(Math.min(qp * 0.03, 20));
    inv.total = r2(qp - disc - inv.extraDiscount);
    const how = sale ? (inv.partyId ? pick(['cash', 'cash', 'credit', 'card', 'mixed']) : pick(['cash', 'cash', 'card'])) : pick(['credit', 'credit', 'cash']);
    inv.paymentType = how;
    if (how === 'cash') inv.paid = inv.total;
    if (how === 'card') { inv.paid = inv.total; inv.acct = 'card'; }
    if (how === 'credit') inv.paid = rand() < 0.3 ? r2(inv.total * 0.5) : 0;
    if (how === 'mixed') { inv.paid = inv.total; inv.paidCard = r2(inv.total * 0.4); inv.paidCash = r2(inv.total - inv.paidCard); }
    db.invoices.push(inv);
    (sale ? sales : purchases).push(inv);
    if (rand() < 0.01) {
      // A few invoices are cancelled on the same day.
      const at = ms + 60000;
      for (const l of inv.lines) {
        move(at, { productId: l.productId, warehouseId: whId, qty: sale ? l.qty : -l.qty, unitCost: l.costUnit, kind: sale ? 'sale_cancel' : 'purchase_cancel',
          refType: 'invoice', refId: inv.id, note: 'إلغاء فاتورة ' + inv.number });
      }
      Object.assign(inv, { status: 'cancelled', cancelReason: 'خطأ في الإدخال', cancelledAt: iso(at), rev: 2, updatedAt: iso(at) });
    }
    return inv;
  }

  function voucher(ms) {
    const kind = rand() < 0.45 ? 'receipt' : rand() < 0.27 ? 'payment' : rand() < 0.75 ? 'expense' : 'income';
    const prefix = { receipt: 'RC-', payment: 'PV-', expense: 'EX-', income: 'IN-' }[kind];
    counters[kind]++;
    const party = kind === 'receipt' ? skewed(db.customers) : kind === 'payment' ? pick(db.suppliers) : null;
    const v = Object.assign({ id: id('v_'), kind, number: prefix + pad(counters[kind], 4), date: day(ms), amount: r2(20 + rand() * (kind === 'payment' ? 8000 : 1500)),
      partyId: party ? party.id : null, partyName: party ? party.name : '', method: rand() < 0.8 ? 'cash' : 'bank',
      category: kind === 'expense' ? pick(['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة']) : '', notes: '', status: 'approved', reversalOf: null },
    stampAt(ms), creator);
    if (rand() < 0.01) Object.assign(v, { status: 'cancelled', cancelReason: 'مكرر', cancelledAt: iso(ms + 1000), rev: 2 });
    db.vouchers.push(v);
  }

  function transfer(ms) {
    const p = skewed(db.products);
    const from = mainWh;
    const to = pick(db.warehouses.slice(1)).id;
    const q = Math.min(int(5, 30), Math.floor(wq(p.id, from)));
    if (q < 1) return;
    counters.transfer++;
    const ref = id('tr_');
    const number = 'TR-' + pad(counters.transfer, 4);
    const c = costOf(p);
    move(ms, { productId: p.id, warehouseId: from, qty: -q, unitCost: c, kind: 'transfer_out', refType: 'transfer', refId: ref, note: 'تحويل ' + number });
    move(ms, { productId: p.id, warehouseId: to, qty: q, unitCost: c, kind: 'transfer_in', refType: 'transfer', refId: ref, note: 'تحويل ' + number });
  }

  function count(ms) {
    const p = skewed(db.products);
    const w = pick(db.warehouses).id;
    const have = wq(p.id, w);
    const diff = r4(Math.max(0, Math.round(have) + int(-2, 2)) - have);
    if (Math.abs(diff) < 0.0001) return;
    counters.count++;
    move(ms, { productId: p.id, warehouseId: w, qty: diff, unitCost: costOf(p), kind: diff > 0 ? 'count_gain' : 'count_loss', refType: 'count',
      refId: id('sc_'), note: 'جرد ' + 'CNT-' + pad(counters.count, 4) });
  }

  const returned = new Map(); // invoice id -> product id -> quantity returned
  function giveBack(ms) {
    const pool = rand() < 0.85 ? sales : purchases;
    if (!pool.length) return;
    const inv = pool[pool.length - 1 - Math.floor(Math.pow(rand(), 3) * Math.min(pool.length, 400))];
    if (inv.status !== 'approved') return;
    const sale = inv.type === 'sale';
    const done = returned.get(inv.id) || new Map();
    const lines = [];
    const seen = new Set();
    for (const l of inv.lines) {
      if (seen.has(l.productId) || rand() < 0.4) continue;
      seen.add(l.productId);
      const left = l.qty - (done.get(l.productId) || 0);
      const q = Math.min(left, int(1, 2));
      if (q < 1) continue;
      lines.push({ productId: l.productId, code: l.code, name: l.name, unit: l.unit, qty: q, price: l.price, discount: 0, total: r2(q * l.price),
        costUnit: l.costUnit, costTotal: r2(q * l.costUnit) });
    }
    if (!lines.length) return;
    counters.returns++;
    const refund = inv.paymentType === 'credit' ? 'credit' : inv.acct === 'card' ? 'card' : 'cash';
    const ret = Object.assign({ id: id('ret_'), type: sale ? 'sale_return' : 'purchase_return', number: 'R-' + pad(counters.returns, 4), date: day(ms),
      invoiceId: inv.id, invoiceNumber: inv.number, partyId: inv.partyId, partyName: inv.partyName, warehouseId: inv.warehouseId, lines,
      total: r2(lines.reduce((a, l) => a + l.total, 0)), refundMethod: refund, reason: 'تالف', sign: 1, status: 'approved' }, stampAt(ms), creator);
    for (const l of lines) {
      done.set(l.productId, (done.get(l.productId) || 0) + l.qty);
      move(ms, { productId: l.productId, warehouseId: inv.warehouseId, qty: sale ? l.qty : -l.qty, unitCost: l.costUnit,
        kind: sale ? 'sale_return' : 'purchase_return', refType: 'return', refId: ret.id, note: (sale ? 'مرتجع مبيعات ' : 'مرتجع مشتريات ') + ret.number });
    }
    returned.set(inv.id, done);
    db.returns.push(ret);
  }

  // Opening purchases so that the first sales have something to sell.
  for (let i = 0; i < nOpening; i++) invoice('purchase', now += 1000);
  let k = 0;
  for (const e of events) {
    now += step;
    if (e === 'purchase' || e === 'sale') invoice(e, now);
    else if (e === 'voucher') voucher(now);
    else if (e === 'transfer') transfer(now);
    else count(now);
    if (++k % returnEvery === 0 && db.returns.length < n.returns) giveBack(now + 1000);
  }
  const end = iso(now);
  db.settings = { company: 'متجر النور', phone: '0223456789', address: 'القاهرة', currency: 'EGP', taxRate: 0, openingCash: 5000,
    openingCard: 0, expenseCategories: ['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة'], negativeStockAllowed: false, setupDone: true,
    counters, warehousesSeeded: true, createdAt: iso(t0), updatedAt: end, rev: 1 + Object.values(counters).reduce((a, b) => a + b, 0) };
  return db;
}

if (require.main === module) {
  const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? Number(process.argv[i + 1]) : dflt; };
  process.stdout.write(JSON.stringify(genShop({ seed: arg('--seed', 20250101), scale: arg('--scale', 1) })));
}

module.exports = { genShop, FULL, rng };
