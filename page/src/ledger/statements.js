'use strict';
// Party statements: the running balance of a customer or supplier and its closing words.

import { byId } from '../core/collections.js';
import { fmtMoney, fmtNum, num, r2 } from '../core/values.js';
import { asText } from './common.js';
import { retSign, savedTotals, voucherAcct, voucherLabel } from './documents.js';
import { docFigures, partyColl } from './figures.js';

export function partyStatement(kind, partyId) {
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const cust = k === 'customer';
  const party = partyId ? byId(partyColl(k), partyId) : null;
  if (!party) return { rows: [], balance: 0, opening: 0, party: null, debitTotal: 0, creditTotal: 0 };
  const opening = r2(party.openingBalance);
  const openRow = { date: asText(party.createdAt).slice(0, 10), type: 'رصيد افتتاحي', ref: '', note: 'قبل أول حركة',
    debit: cust ? opening : 0, credit: cust ? 0 : opening, signed: opening, balance: opening, opening: true };
  const e = (cust ? docFigures().customers : docFigures().suppliers).get(party.id);
  const moves = [];
  // The party's own side of a movement: customers owe in debit, suppliers are owed in credit.
  const row = (r, amount, up) => Object.assign(r, {
    debit: (cust === up) ? amount : 0, credit: (cust === up) ? 0 : amount, signed: up ? amount : -amount, opening: false });
  if (e) {
    for (const inv of e.invoices) {
      const t = savedTotals(inv);
      moves.push(row({ date: inv.date, type: cust ? 'فاتورة مبيعات' : 'فاتورة مشتريات', ref: inv.number,
        note: t.paid > 0 ? 'منها مدفوع ' + fmtNum(t.paid, 2) : 'آجل', sortAt: asText(inv.createdAt), invoiceId: inv.id }, t.total, true));
      if (t.paid > 0) {
        moves.push(row({ date: inv.date, type: 'مدفوع مع الفاتورة', ref: inv.number, note: '', sortAt: asText(inv.createdAt) + '1',
          invoiceId: inv.id }, t.paid, false));
      }
    }
    for (const v of e.vouchers) {
      moves.push(row({ date: v.date, type: voucherLabel(v.kind), ref: v.number, note: voucherAcct(v) === 'card' ? 'بطاقة / بنك' : 'نقدية',
        sortAt: asText(v.createdAt), voucherId: v.id }, num(v.amount), false));
    }
    for (const r of e.returns) {
      const amount = r2(num(r.total) * retSign(r));
      if (amount === 0) continue;
      moves.push(row({ date: r.date, type: cust ? 'مرتجع مبيعات' : 'مرتجع مشتريات', ref: r.number, note: 'خصم على الحساب',
        sortAt: asText(r.createdAt), returnId: r.id }, amount, false));
    }
  }
  const keyed = moves.map((m, i) => [asText(m.date) + '\u0000' + m.sortAt, i, m]);
  keyed.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] - b[1]));
  const rows = [openRow];
  let balance = opening, debitTotal = openRow.debit, creditTotal = openRow.credit;
  for (const [, , m] of keyed) {
    balance = r2(balance + m.signed);
    m.balance = balance;
    debitTotal += m.debit; creditTotal += m.credit;
    rows.push(m);
  }
  return { rows, balance: r2(balance), opening, party, debitTotal: r2(debitTotal), creditTotal: r2(creditTotal) };
}

export function statementDirection(kind, balance) {
  const b = r2(balance);
  const amount = fmtMoney(Math.abs(b));
  if (Math.abs(b) < 0.005) return { word: 'مسدد', cls: 'ok', text: 'الحساب مطابق، لا ليه ولا عليه' };
  if (kind === 'supplier') {
    return b > 0 ? { word: 'ليه', cls: 'bad', text: 'المستحق للمورد عليك: ' + amount }
      : { word: 'عليه', cls: 'ok', text: 'مدفوع للمورد أكثر من المستحق، له عندك: ' + amount };
  }
  return b > 0 ? { word: 'عليه', cls: 'ok', text: 'المطلوب من العميل للسداد: ' + amount }
    : { word: 'ليه', cls: 'bad', text: 'رصيد دائن للعميل عندك: ' + amount };
}
