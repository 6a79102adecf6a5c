'use strict';
// Document figures: one pass over invoices, vouchers and returns gives every party's balance,
// both money accounts, the day totals, the money accounts' movements by day and the returns of
// each invoice; party balances and totals.

import { active, coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { num, r2, r4 } from '../core/values.js';
import { asText, isApproved } from './common.js';
import {
  RETURN_KINDS_KNOWN, approvedReturns, invCardPart, invCashPart, retSign, returnCashEffect,
  savedTotals, voucherAcct, voucherMeta,
} from './documents.js';
import { LEDGER, derivedChanged, docsStamp, listStamp, sameStamp } from './memo.js';

function partyEntry(map, id) {
  let e = map.get(id);
  if (!e) { e = { debit: 0, credit: 0, invoices: [], vouchers: [], returns: [] }; map.set(id, e); }
  return e;
}

function dayBucket(d, date) {
  const k = asText(date);
  let b = d.days.get(k);
  if (!b) { b = { sales: 0, cogs: 0, purchases: 0, salesCount: 0, purchaseCount: 0, expenses: 0, income: 0,
    salesReturns: 0, returnsCost: 0, purchaseReturns: 0 }; d.days.set(k, b); }
  return b;
}

// What the money accounts took in and paid out on one day, and what each of them gained.
function moneyBucket(d, date) {
  const k = asText(date);
  let b = d.money.get(k);
  if (!b) { b = { in: 0, out: 0, cash: 0, card: 0 }; d.money.set(k, b); }
  return b;
}

// A movement of `amount` into (dir 1) or out of (dir -1) an account; a negative amount takes
// one back.
function addMoneyMove(b, acct, dir, amount) {
  if (dir === 1) b.in += amount; else b.out += amount;
  b[acct] += dir * amount;
}

// A day whose movements were all taken back again leaves the list (as if never met).
function dropEmptyMoneyDay(d, date) {
  const k = asText(date);
  const b = d.money.get(k);
  const zero = (x) => Math.abs(x) < 1e-9;
  if (b && zero(b.in) && zero(b.out) && zero(b.cash) && zero(b.card)) d.money.delete(k);
}

// An invoice's payment: its cash and card parts into the accounts (a sale) or out of them (a
// purchase), on the invoice's day; a day meets none when both parts are 0.
function addInvoiceMoney(d, date, dir, cash, card, sign) {
  if (!cash && !card) return;
  const b = moneyBucket(d, date);
  addMoneyMove(b, 'cash', dir, sign * cash);
  addMoneyMove(b, 'card', dir, sign * card);
  if (sign < 0) dropEmptyMoneyDay(d, date);
}

// The effect of one approved invoice on the figures, added (sign 1) or taken back out (-1).
export function addInvoiceFigures(d, inv, sign) {
  const t = savedTotals(inv);
  addInvoiceAmounts(d, inv, sign, t.total, t.cost, t.paid, invCashPart(inv), invCardPart(inv));
}

function addInvoiceAmounts(d, inv, sign, total, cost, paid, cash, card) {
  const sale = inv.type === 'sale';
  if (!sale && inv.type !== 'purchase') return;
  const dir = sale ? sign : -sign;
  d.accounts.cash += dir * cash;
  d.accounts.card += dir * card;
  addInvoiceMoney(d, inv.date, sale ? 1 : -1, cash, card, sign);
  const b = dayBucket(d, inv.date);
  if (sale) { b.sales += sign * total; b.cogs += sign * cost; b.salesCount += sign; }
  else { b.purchases += sign * total; b.purchaseCount += sign; }
  if (!inv.partyId) return;
  const e = partyEntry(sale ? d.customers : d.suppliers, inv.partyId);
  // Customers: the total is owed, the paid amount settles it. Suppliers: the other way round.
  if (sale) { e.debit += sign * total; e.credit += sign * paid; } else { e.credit += sign * total; e.debit += sign * paid; }
  if (sign > 0) e.invoices.push(inv); else e.invoices = e.invoices.filter((x) => x !== inv);
}

// The amounts of every saved invoice by its place in the list, in flat lists that one pass
// reads quickly; a place holding another record, or the same record changed, is worked out again.
export function emptyFacts(arr) {
  return { arr, recs: [], revs: [], paids: [], lines: [], extras: [],
    total: [], cost: [], paid: [], cash: [], card: [], side: [], day: [], party: [],
    days: new Map(), dayKeys: [], parties: new Map(), partyKeys: [] };
}

// The amounts of invoice i, and its side (1 sale, 2 purchase, 0 neither), the place of its date
// among the dates met and of its party among the parties met (-1 for none). A saved invoice
// changes only through a stamp, which raises its revision, or when a pull copies a new line list
// onto it; both are seen here, and the amounts and places are worked out again.
export function invoiceFactsAt(i, inv) {
  const f = LEDGER.facts;
  if (f.recs[i] === inv && f.revs[i] === inv.rev && f.paids[i] === inv.paid && f.lines[i] === inv.lines && f.extras[i] === inv.extraDiscount) return;
  // The total, cost and paid amount exactly as invoiceTotals gives them, without keeping the
  // whole totals of every invoice: the facts are kept themselves.
  let qp = 0, disc = 0, cost = 0;
  const lines = inv.lines;
  if (lines) for (const l of lines) { qp += num(l.qty) * num(l.price); disc += num(l.discount); cost += num(l.costTotal); }
  f.recs[i] = inv; f.revs[i] = inv.rev; f.paids[i] = inv.paid; f.lines[i] = lines; f.extras[i] = inv.extraDiscount;
  f.total[i] = r2(qp - disc - num(inv.extraDiscount)); f.cost[i] = r2(cost); f.paid[i] = r2(inv.paid);
  f.cash[i] = invCashPart(inv); f.card[i] = invCardPart(inv);
  f.side[i] = inv.type === 'sale' ? 1 : inv.type === 'purchase' ? 2 : 0;
  f.day[i] = factPlace(f.days, f.dayKeys, asText(inv.date));
  f.party[i] = inv.partyId ? factPlace(f.parties, f.partyKeys, inv.partyId) : -1;
}

function factPlace(map, keys, key) {
  let x = map.get(key);
  if (x === undefined) { x = keys.length; map.set(key, x); keys.push(key); }
  return x;
}

// The invoices' part of the document figures, from their facts: the same sums, in the same
// order, as adding each invoice with addInvoiceAmounts, with the day totals and party entries
// found by place instead of by text.
function addInvoiceFacts(d, invoices, places) {
  const f = LEDGER.facts;
  const { buckets, custs, supps, money } = places;
  let cash = d.accounts.cash, card = d.accounts.card;
  for (let i = 0; i < invoices.length; i++) {
    const inv = invoices[i];
    if (!isApproved(inv)) continue;
    invoiceFactsAt(i, inv);
    const side = f.side[i];
    if (side === 0) continue;
    const sale = side === 1;
    const dir = sale ? 1 : -1;
    const ic = f.cash[i], ik = f.card[i];
    cash += dir * ic;
    card += dir * ik;
    const x = f.day[i];
    if (ic || ik) {
      let m = money[x];
      if (m === undefined) m = money[x] = moneyBucket(d, f.dayKeys[x]);
      addMoneyMove(m, 'cash', dir, ic);
      addMoneyMove(m, 'card', dir, ik);
    }
    let b = buckets[x];
    if (b === undefined) b = buckets[x] = dayBucket(d, f.dayKeys[x]);
    const total = f.total[i];
    if (sale) { b.sales += total; b.cogs += f.cost[i]; b.salesCount += 1; } else { b.purchases += total; b.purchaseCount += 1; }
    const y = f.party[i];
    if (y < 0) continue;
    const list = sale ? custs : supps;
    let e = list[y];
    if (e === undefined) e = list[y] = partyEntry(sale ? d.customers : d.suppliers, f.partyKeys[y]);
    if (sale) { e.debit += total; e.credit += f.paid[i]; } else { e.credit += total; e.debit += f.paid[i]; }
    e.invoices.push(inv);
  }
  d.accounts.cash = cash;
  d.accounts.card = card;
}

export function addVoucherFigures(d, v, sign) {
  const meta = voucherMeta(v.kind);
  if (meta.dir === 0) return;
  const amount = sign * num(v.amount);
  const acct = voucherAcct(v);
  d.accounts[acct] += meta.dir * amount;
  addMoneyMove(moneyBucket(d, v.date), acct, meta.dir, amount);
  if (sign < 0) dropEmptyMoneyDay(d, v.date);
  if (v.kind === 'expense') dayBucket(d, v.date).expenses += amount;
  if (v.kind === 'income') dayBucket(d, v.date).income += amount;
  if (!v.partyId || !meta.party) return;
  const e = partyEntry(meta.party === 'customer' ? d.customers : d.suppliers, v.partyId);
  if (v.kind === 'receipt') e.credit += amount; else e.debit += amount;
  if (sign > 0) e.vouchers.push(v); else e.vouchers = e.vouchers.filter((x) => x !== v);
}

// What the voucher pass reads of voucher i: the fields it was read from, and its kind, account,
// amount and the places of its date and party (the same places as the invoices'). A voucher
// whose record or any of those fields differs is read again.
function voucherFactsAt(vf, i, v) {
  if (vf.recs[i] === v && vf.amounts[i] === v.amount && vf.kinds[i] === v.kind && vf.methods[i] === v.method &&
    vf.dates[i] === v.date && vf.partyIds[i] === v.partyId) return;
  const f = LEDGER.facts;
  const meta = voucherMeta(v.kind);
  vf.recs[i] = v; vf.amounts[i] = v.amount; vf.kinds[i] = v.kind; vf.methods[i] = v.method; vf.dates[i] = v.date; vf.partyIds[i] = v.partyId;
  vf.dir[i] = meta.dir;
  vf.card[i] = voucherAcct(v) === 'card' ? 1 : 0;
  vf.amount[i] = num(v.amount);
  vf.date[i] = factPlace(f.days, f.dayKeys, asText(v.date));
  vf.day[i] = v.kind === 'expense' || v.kind === 'income' ? vf.date[i] : -1;
  vf.party[i] = v.partyId && meta.party ? factPlace(f.parties, f.partyKeys, v.partyId) : -1;
}

// The vouchers' part of the document figures: the same sums, in the same order, as adding each
// approved voucher with addVoucherFigures.
function addVoucherFacts(d, vouchers, places) {
  if (!LEDGER.vfacts || LEDGER.vfacts.arr !== vouchers || LEDGER.vfacts.facts !== LEDGER.facts) {
    LEDGER.vfacts = { arr: vouchers, facts: LEDGER.facts, recs: [], amounts: [], kinds: [], methods: [], dates: [], partyIds: [],
      dir: [], card: [], amount: [], date: [], day: [], party: [] };
  }
  const vf = LEDGER.vfacts, f = LEDGER.facts;
  const { buckets, custs, supps, money } = places;
  for (let i = 0; i < vouchers.length; i++) {
    const v = vouchers[i];
    if (!isApproved(v)) continue;
    voucherFactsAt(vf, i, v);
    const dir = vf.dir[i];
    if (dir === 0) continue;
    const amount = vf.amount[i];
    if (vf.card[i]) d.accounts.card += dir * amount; else d.accounts.cash += dir * amount;
    const z = vf.date[i];
    let m = money[z];
    if (m === undefined) m = money[z] = moneyBucket(d, f.dayKeys[z]);
    addMoneyMove(m, vf.card[i] ? 'card' : 'cash', dir, amount);
    const x = vf.day[i];
    if (x >= 0) {
      let b = buckets[x];
      if (b === undefined) b = buckets[x] = dayBucket(d, f.dayKeys[x]);
      if (v.kind === 'expense') b.expenses += amount; else b.income += amount;
    }
    const y = vf.party[i];
    if (y < 0) continue;
    const receipt = v.kind === 'receipt';
    const list = receipt ? custs : supps;
    let e = list[y];
    if (e === undefined) e = list[y] = partyEntry(receipt ? d.customers : d.suppliers, f.partyKeys[y]);
    if (receipt) e.credit += amount; else e.debit += amount;
    e.vouchers.push(v);
  }
}

// A return on its day: a sales return takes its total off the sales and its goods' cost off the
// cost of sales, a purchase return its total off the purchases; a reversal (sign -1) puts them back.
function addReturnDay(d, r, sign) {
  const s = sign * retSign(r);
  const b = dayBucket(d, r.date);
  if (r.type === 'sale_return') {
    b.salesReturns += s * num(r.total);
    let cost = 0;
    for (const l of r.lines || []) cost += num(l.costTotal);
    b.returnsCost += s * cost;
  } else b.purchaseReturns += s * num(r.total);
}

// Returns stay approved: their effect is only ever added.
export function addReturnFigures(d, r, sign) {
  let list = d.returnsByInvoice.get(r.invoiceId);
  if (!list) { list = []; d.returnsByInvoice.set(r.invoiceId, list); }
  list.push(r);
  if (!RETURN_KINDS_KNOWN.includes(r.type)) return;
  addReturnDay(d, r, sign);
  const e = returnCashEffect(r);
  if (e.acct) d.accounts[e.acct] += sign * e.amount;
  if (e.acct && e.amount !== 0) addMoneyMove(moneyBucket(d, r.date), e.acct, e.amount > 0 ? 1 : -1, sign * Math.abs(e.amount));
  if (r.refundMethod !== 'credit' || !r.partyId) return;
  const amount = sign * num(r.total) * retSign(r);
  const p = partyEntry(r.type === 'sale_return' ? d.customers : d.suppliers, r.partyId);
  if (r.type === 'sale_return') p.credit += amount; else p.debit += amount;
  p.returns.push(r);
}

// One pass over invoices, vouchers and returns gives every party's balance, both money accounts,
// the day totals of the key figures and the returns of each invoice.
export function docFigures() {
  const stamp = docsStamp();
  if (LEDGER.docs && sameStamp(LEDGER.docsStamp, stamp)) return LEDGER.docs;
  const st = (S.db && S.db.settings) || {};
  const d = { customers: new Map(), suppliers: new Map(), accounts: { cash: num(st.openingCash), card: num(st.openingCard) },
    returnsByInvoice: new Map(), invoiceById: null, days: new Map(), money: new Map(),
    balances: { customer: null, supplier: null }, partyTotals: {} };
  const invoices = coll('invoices');
  if (LEDGER.facts.arr !== invoices) LEDGER.facts = emptyFacts(invoices);
  const places = { buckets: [], custs: [], supps: [], money: [] };
  addInvoiceFacts(d, invoices, places);
  addVoucherFacts(d, coll('vouchers'), places);
  for (const r of approvedReturns()) addReturnFigures(d, r, 1);
  derivedChanged();
  LEDGER.docs = d;
  LEDGER.docsStamp = stamp;
  return d;
}

// An invoice by id (the first stored with it), through a map built on the first look-up.
export function invoiceOf(id) {
  const d = docFigures();
  if (!d.invoiceById) {
    const m = new Map();
    for (const inv of coll('invoices')) if (inv && !m.has(inv.id)) m.set(inv.id, inv);
    d.invoiceById = m;
  }
  return d.invoiceById.get(id) || null;
}

export function partyColl(kind) { return kind === 'supplier' ? 'suppliers' : 'customers'; }

// Every party's balance, worked out once per dataset change (and again when the party list was
// replaced or grew by other means).
export function partyBalances(kind) {
  const figs = docFigures();
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const stamp = listStamp([partyColl(k)], []);
  const hit = figs.balances[k];
  if (hit && sameStamp(hit.stamp, stamp)) return hit.map;
  figs.partyTotals[k] = null;
  const entries = k === 'supplier' ? figs.suppliers : figs.customers;
  const out = new Map();
  for (const p of coll(partyColl(k))) {
    if (!p || out.has(p.id)) continue;
    const e = entries.get(p.id);
    const open = r2(p.openingBalance);
    // A customer owes debits less credits; the business owes a supplier credits less debits.
    const b = e ? (k === 'customer' ? open + e.debit - e.credit : open + e.credit - e.debit) : open;
    out.set(p.id, r2(b));
  }
  figs.balances[k] = { stamp, map: out };
  return out;
}

export function customerBalance(id) { const b = partyBalances('customer').get(id); return b === undefined ? 0 : b; }
export function supplierBalance(id) { const b = partyBalances('supplier').get(id); return b === undefined ? 0 : b; }

export function partyTotals(kind) {
  const figs = docFigures();
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const bal = partyBalances(k);
  const hit = figs.partyTotals[k];
  if (hit) return Object.assign({}, hit);
  let owed = 0, prepaid = 0, count = 0;
  for (const p of active(partyColl(k))) {
    const b = bal.get(p.id) || 0;
    if (b > 0) owed += b; else prepaid += -b;
    count++;
  }
  owed = r2(owed); prepaid = r2(prepaid);
  figs.partyTotals[k] = { owed, prepaid, net: r2(owed - prepaid), count };
  return Object.assign({}, figs.partyTotals[k]);
}

export function returnQtyOf(invoiceId, productId) {
  let t = 0;
  for (const r of docFigures().returnsByInvoice.get(invoiceId) || []) {
    const s = retSign(r);
    for (const l of r.lines || []) if (l.productId === productId) t += num(l.qty) * s;
  }
  return r4(t);
}
