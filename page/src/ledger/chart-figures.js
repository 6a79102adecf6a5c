'use strict';
// The figures the charts draw, each in one pass over what the ledger's memo holds: the day
// totals of the document figures (sales, cost, purchases, expenses, other income), the products'
// stock figures and the party balances; the money accounts' movements by day and the products
// sold in a range take one pass over the documents, kept until the documents change. A series is
// a list of period keys (yyyy-mm-dd by day, yyyy-mm by month) with one list of values per figure,
// each rounded the way `kpis` rounds the same period, so a bar always reads as the key figure.

import { active, coll } from '../core/collections.js';
import { localISODate, monthStart, num, pad2, r2, todayISO } from '../core/values.js';
import { asText, isApproved } from './common.js';
import { docFigures, partyBalances, partyColl } from './figures.js';
import { inPeriod, kpis } from './key-figures.js';
import { LEDGER } from './memo.js';
import { cardBalance, cashBalance } from './money.js';
import { productFigures } from './stock.js';

const CHART_DAYS_MAX = 62;        // a range up to this many days is drawn by day, a longer one by month
const CHART_MONTHS_TRIM = 120;    // a longer range by month starts and ends with the months that hold figures
const CHART_TOP = 10;             // rows of a top-ten chart
const ISO_DAY_RE = /^\d{4}-\d{2}-\d{2}$/;

// Calendar arithmetic on local yyyy-mm-dd dates (at noon, clear of a clock change at midnight).
function isoDay(y, m, d) { return localISODate(new Date(y, m - 1, d, 12)); }
function shiftDay(iso, n) { const [y, m, d] = iso.split('-').map(Number); return isoDay(y, m, d + n); }
function daySpan(from, to) {
  const a = from.split('-').map(Number), b = to.split('-').map(Number);
  return Math.round((Date.UTC(b[0], b[1] - 1, b[2]) - Date.UTC(a[0], a[1] - 1, a[2])) / 86400000) + 1;
}
function lastDays(n) {
  const end = todayISO();
  const out = [];
  for (let i = n - 1; i >= 0; i--) out.push(shiftDay(end, -i));
  return out;
}
function monthKeys(from, to) {
  const out = [];
  let [y, m] = from.split('-').map(Number);
  const last = to.slice(0, 7);
  for (let k = from.slice(0, 7); k <= last; k = y + '-' + pad2(m)) {
    out.push(k);
    if (++m > 12) { m = 1; y++; }
  }
  return out;
}

// The periods of a range: by day up to CHART_DAYS_MAX days, by month beyond. An open end is the
// first or last date that holds figures (`span`: [first, last] of the data, or null when none).
function chartPeriods(from, to, span) {
  const a = from || (span && span[0]), b = to || (span && span[1]);
  if (!a || !b || !ISO_DAY_RE.test(a) || !ISO_DAY_RE.test(b) || a > b) return { unit: 'day', from: a || '', to: b || '', keys: [] };
  if (daySpan(a, b) <= CHART_DAYS_MAX) {
    const keys = [];
    for (let d = a; d <= b; d = shiftDay(d, 1)) keys.push(d);
    return { unit: 'day', from: a, to: b, keys };
  }
  let keys = monthKeys(a, b);
  if (keys.length > CHART_MONTHS_TRIM && span) keys = keys.filter((k) => k >= span[0].slice(0, 7) && k <= span[1].slice(0, 7));
  return { unit: 'month', from: a, to: b, keys };
}

// The first and last ISO dates among some date texts.
function dateSpan(dates) {
  let lo = null, hi = null;
  for (const d of dates) {
    if (typeof d !== 'string' || !ISO_DAY_RE.test(d)) continue;
    if (lo === null || d < lo) lo = d;
    if (hi === null || d > hi) hi = d;
  }
  return lo === null ? null : [lo, hi];
}

// The place of each date of the range among the periods (-1 outside).
function periodIndex(p) {
  const at = new Map(p.keys.map((k, i) => [k, i]));
  const len = p.unit === 'month' ? 7 : 10;
  return (date) => {
    const d = asText(date);
    if (d.length !== 10 || d < p.from || d > p.to) return -1;
    const i = at.get(d.slice(0, len));
    return i === undefined ? -1 : i;
  };
}

// The day totals of the document figures summed into the periods, each field in the order the
// key figures sum it, then rounded as they round it.
function dayFieldsByPeriod(p) {
  const sums = p.keys.map(() => ({ sales: 0, cogs: 0, purchases: 0, expenses: 0, income: 0, returns: 0, returnsCost: 0, purchaseReturns: 0 }));
  const place = periodIndex(p);
  for (const [date, b] of docFigures().days) {
    const i = place(date);
    if (i < 0) continue;
    const s = sums[i];
    s.sales += b.sales; s.cogs += b.cogs; s.purchases += b.purchases; s.expenses += b.expenses; s.income += b.income;
    s.returns += b.salesReturns; s.returnsCost += b.returnsCost; s.purchaseReturns += b.purchaseReturns;
  }
  return sums.map((s) => {
    const sales = r2(s.sales), expenses = r2(s.expenses), income = r2(s.income);
    const cogs = r2(r2(s.cogs) - r2(s.returnsCost)), gross = r2(r2(sales - r2(s.returns)) - cogs);
    return { sales, cogs, gross, purchases: r2(s.purchases), expenses, income, net: r2(gross - expenses + income) };
  });
}

// What the charts work out from the documents themselves, kept until the document figures change
// (each change gives them a new stamp): chartMemo(key, build) is build() of the present documents.
const CHART_MEMO = { stamp: null, values: new Map() };

function chartMemo(key, build) {
  docFigures();
  if (CHART_MEMO.stamp !== LEDGER.docsStamp) { CHART_MEMO.stamp = LEDGER.docsStamp; CHART_MEMO.values = new Map(); }
  let v = CHART_MEMO.values.get(key);
  if (v === undefined) { v = build(); CHART_MEMO.values.set(key, v); }
  return v;
}

// Every invoice's place in the list by its date. While the document figures stay the same
// object only the ledger's own writes changed the documents: they append invoices, read here
// as they come, or cancel one, which the readers see by its status. Any other change builds the
// document figures anew, and these with them.
const CHART_DAYS = { docs: null, arr: null, n: 0, days: new Map() };

function invoiceDays() {
  const d = docFigures();
  const invoices = coll('invoices');
  const t = CHART_DAYS;
  if (t.docs !== d || t.arr !== invoices || t.n > invoices.length) Object.assign(t, { docs: d, arr: invoices, n: 0, days: new Map() });
  for (; t.n < invoices.length; t.n++) {
    const inv = invoices[t.n];
    if (!inv) continue;
    const k = asText(inv.date);
    let e = t.days.get(k);
    if (!e) { e = { places: [] }; t.days.set(k, e); }
    e.places.push(t.n);
  }
  return t.days;
}

// The money accounts' movements by day (date -> { in, out, cash, card }): what came in and went
// out, and what each account gained. They are the movements of `accountMoves` (invoice payments
// by part, refunds of returns, vouchers), summed by the document figures' one pass.
function moneyByDay() { return docFigures().money; }

// The money in and out, summed into the periods.
function moneyFlowByPeriod(p) {
  const sums = p.keys.map(() => ({ in: 0, out: 0 }));
  const place = periodIndex(p);
  for (const [date, b] of moneyByDay()) {
    const i = place(date);
    if (i >= 0) { sums[i].in += b.in; sums[i].out += b.out; }
  }
  return sums.map((s) => ({ in: r2(s.in), out: r2(s.out) }));
}

// What each dated report draws: where its figures come from, the dates that hold them, and the
// bar and line figures of a period.
const REPORT_SERIES = {
  sales: { by: dayFieldsByPeriod, dates: () => docFigures().days.keys(), bar: (f) => f.sales, line: (f) => f.gross },
  purchases: { by: dayFieldsByPeriod, dates: () => docFigures().days.keys(), bar: (f) => f.purchases, line: null },
  profit: { by: dayFieldsByPeriod, dates: () => docFigures().days.keys(), bar: (f) => f.gross, line: (f) => f.net },
  expenses: { by: dayFieldsByPeriod, dates: () => docFigures().days.keys(), bar: (f) => f.expenses, line: (f) => f.income },
  treasury: { by: moneyFlowByPeriod, dates: () => moneyByDay().keys(), bar: (f) => f.in, line: (f) => f.out },
};

// A dated report's series over its range: { unit, from, to, keys, bar, line (or null) }; null
// for a report that has none.
export function reportSeries(type, from, to) {
  const r = REPORT_SERIES[type];
  if (!r) return null;
  const p = chartPeriods(from, to, from && to ? null : dateSpan(r.dates()));
  const figs = r.by(p);
  return Object.assign(p, { bar: figs.map(r.bar), line: r.line ? figs.map(r.line) : null });
}

// Sales and gross profit of each of the last `n` days (30 when not given), up to today.
export function dailySales(n) {
  const keys = lastDays(n || 30);
  const p = { unit: 'day', from: keys[0], to: keys[keys.length - 1], keys };
  const figs = dayFieldsByPeriod(p);
  return Object.assign(p, { bar: figs.map((f) => f.sales), line: figs.map((f) => f.gross) });
}

// This month's sales and gross profit up to today against the same days of last month (up to
// its last day when it is shorter).
export function monthToDate() {
  const today = todayISO();
  const [y, m, d] = today.split('-').map(Number);
  const lastFrom = isoDay(y, m - 1, 1);
  const lastEnd = isoDay(y, m, 0);
  const lastTo = lastFrom.slice(0, 8) + pad2(Math.min(d, Number(lastEnd.slice(8)))); // same day number, or the month's last
  const now = kpis(monthStart(), today), before = kpis(lastFrom, lastTo);
  return { from: monthStart(), to: today, sales: now.salesTotal, gross: now.grossProfit,
    lastFrom, lastTo, lastSales: before.salesTotal, lastGross: before.grossProfit };
}

// The balance of the cash box and of the card account at the end of each of the last `n` days:
// the balance now, less what each account gained on the days after it (a movement dated after
// today included).
export function accountBalancesByDay(n) {
  const keys = lastDays(n || 30);
  const last = keys.length - 1;
  const gain = keys.map(() => ({ cash: 0, card: 0 }));   // on day i, taken out of the days before it
  const later = { cash: 0, card: 0 };                      // after the last day
  const at = new Map(keys.map((k, i) => [k, i]));
  for (const [date, b] of moneyByDay()) {
    if (!(date > keys[0])) continue;
    if (date > keys[last]) { later.cash += b.cash; later.card += b.card; continue; }
    let i = at.get(date);
    if (i === undefined) i = keys.findIndex((k) => k >= date);   // a date written otherwise than yyyy-mm-dd
    gain[i].cash += b.cash; gain[i].card += b.card;
  }
  const bal = { cash: cashBalance() - later.cash, card: cardBalance() - later.card };
  const cash = new Array(keys.length), card = new Array(keys.length);
  for (let i = last; i >= 0; i--) {
    cash[i] = r2(bal.cash); card[i] = r2(bal.card);
    bal.cash -= gain[i].cash; bal.card -= gain[i].card;
  }
  return { unit: 'day', from: keys[0], to: keys[last], keys, bar: cash, line: card };
}

// A product's stock value as the stock value counts it: quantity above zero times the average
// cost, or the purchase price when there is none.
function productStockValue(p) {
  const f = productFigures(p.id);
  return f.qty > 0 ? r2(f.qty * (f.avg || num(p.purchasePrice))) : 0;
}

// The `CHART_TOP` largest entries of a list, largest first; equal ones keep the list's order.
function topOf(list, value) {
  return list.map((x, i) => [x, value(x), i]).filter((e) => e[1] > 0)
    .sort((a, b) => (b[1] - a[1]) || (a[2] - b[2])).slice(0, CHART_TOP).map((e) => ({ record: e[0], value: e[1] }));
}

export function topStockValue() { return topOf(active('products'), productStockValue); }

// The products with stock and no approved sale dated in the range, highest stock value first.
export function slowMovers(from, to) {
  const sold = chartMemo('sold|' + asText(from) + '|' + asText(to), () => soldIn(from, to));
  return topOf(active('products').filter((p) => !sold.has(p.id)), productStockValue);
}

// The products of the approved sales dated in the range.
function soldIn(from, to) {
  const sold = new Set();
  for (const [k, e] of invoiceDays()) {
    if (!inPeriod(k, from, to)) continue;
    for (const i of e.places) {
      const inv = CHART_DAYS.arr[i];
      if (!isApproved(inv) || inv.type !== 'sale' || !Array.isArray(inv.lines)) continue;
      for (const l of inv.lines) if (l) sold.add(l.productId);
    }
  }
  return sold;
}

// The largest balances owed by customers (`customer`) or to suppliers (`supplier`).
export function topBalances(kind) {
  const bal = partyBalances(kind);
  return topOf(active(partyColl(kind)), (p) => bal.get(p.id) || 0);
}
