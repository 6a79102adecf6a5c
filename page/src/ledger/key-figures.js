'use strict';
// Key figures of a period and the recent activity list.

import { active, coll } from '../core/collections.js';
import { num, r2 } from '../core/values.js';
import { asText } from './common.js';
import { savedTotals, voucherLabel } from './documents.js';
import { docFigures, partyTotals } from './figures.js';
import { LEDGER, listStamp, sameStamp } from './memo.js';
import { treasuryBalance } from './money.js';
import { stockValue } from './stock.js';

export function inPeriod(date, from, to) {
  const d = asText(date);
  return !(from && d < from) && !(to && d > to);
}

export function kpis(from, to) {
  const d = docFigures();
  const stock = stockValue();
  const key = (from || '') + '|' + (to || '');
  const counted = listStamp(['customers', 'suppliers', 'products'], []);
  if (!sameStamp(LEDGER.kpisStamp, counted)) { LEDGER.kpis = new Map(); LEDGER.kpisStamp = counted; }
  const hit = LEDGER.kpis.get(key);
  if (hit) return Object.assign({}, hit);
  let salesTotal = 0, purchasesTotal = 0, salesCost = 0, expenses = 0, otherIncome = 0, salesCount = 0, purchaseCount = 0;
  let salesReturns = 0, returnsCost = 0, purchaseReturns = 0;
  for (const [date, b] of d.days) {
    if (!inPeriod(date, from, to)) continue;
    salesTotal += b.sales; salesCost += b.cogs; purchasesTotal += b.purchases; expenses += b.expenses; otherIncome += b.income;
    salesCount += b.salesCount; purchaseCount += b.purchaseCount;
    salesReturns += b.salesReturns; returnsCost += b.returnsCost; purchaseReturns += b.purchaseReturns;
  }
  const c = partyTotals('customer'), s = partyTotals('supplier');
  salesTotal = r2(salesTotal); salesCost = r2(salesCost); expenses = r2(expenses); otherIncome = r2(otherIncome);
  salesReturns = r2(salesReturns); returnsCost = r2(returnsCost); purchasesTotal = r2(purchasesTotal); purchaseReturns = r2(purchaseReturns);
  // What was sold and kept: the invoices less the returns, at their cost less the returned goods' cost.
  const netSales = r2(salesTotal - salesReturns), cogs = r2(salesCost - returnsCost);
  const grossProfit = r2(netSales - cogs);
  const out = {
    salesTotal, salesReturns, netSales, purchasesTotal, purchaseReturns, netPurchases: r2(purchasesTotal - purchaseReturns),
    salesCost, returnsCost, cogs, expenses, otherIncome, grossProfit,
    netProfit: r2(grossProfit - expenses + otherIncome),
    receivables: c.owed, payables: s.owed, treasury: treasuryBalance(), stockValue: stock,
    prepaidCustomers: c.prepaid, customerNet: c.net, prepaidSuppliers: s.prepaid, supplierNet: s.net,
    salesCount, purchaseCount,
    customers: active('customers').length, suppliers: active('suppliers').length, products: active('products').length,
  };
  LEDGER.kpis.set(key, out);
  return Object.assign({}, out);
}

export function recentActivity(limit) {
  const n = limit === undefined || limit === null ? 12 : limit;
  const top = []; // newest first; equal times keep the order of building
  const offer = (e) => {
    if (n <= 0) return;
    if (top.length >= n && !(e.ts > top[top.length - 1].ts)) return;
    let i = top.length;
    while (i > 0 && top[i - 1].ts < e.ts) i--;
    top.splice(i, 0, e);
    if (top.length > n) top.pop();
  };
  for (const inv of coll('invoices')) {
    if (!inv || inv.deleted === true) continue;
    const sale = inv.type === 'sale';
    offer({ ts: asText(inv.updatedAt || inv.createdAt), kind: sale ? 'فاتورة مبيعات' : 'فاتورة مشتريات', label: inv.number,
      amount: savedTotals(inv).total, status: inv.status, route: sale ? 'sales' : 'purchases' });
  }
  for (const v of coll('vouchers')) {
    if (!v || v.deleted === true) continue;
    offer({ ts: asText(v.updatedAt || v.createdAt), kind: voucherLabel(v.kind), label: v.number, amount: num(v.amount),
      status: v.status, route: 'treasury' });
  }
  return top;
}
