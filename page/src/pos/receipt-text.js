'use strict';
// What a receipt shows, read once from the invoice and the settings, and its text form (the
// till roll's lines as text, for the chat message and the clipboard).

import { byId, coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { fmtDate, fmtDateTime, fmtNum, fmtQty, r2 } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import { invCardPart, invCashPart, savedTotals } from '../ledger/documents.js';
import { customerBalance } from '../ledger/figures.js';
import { PAYMENT_LABEL, lineNet } from '../ledger/invoices.js';
import { UI_BRAND } from '../shell/screens.js';
import { POS_PAY } from './basket.js';

export const RECEIPT_THANKS = 'شكراً لتعاملكم معنا';

const RECEIPT_TEXT_LINES = 12;

// A sale by id, looked for from the newest invoice back (the receipt's sale is the last one).
export function posInvoice(id) {
  const list = coll('invoices');
  for (let i = list.length - 1; i >= 0; i--) if (list[i] && list[i].id === id) return list[i];
  return null;
}

// What all three forms of a receipt show, read once from the invoice and the settings.
export function receiptFacts(inv) {
  const st = (S.db && S.db.settings) || {};
  const t = savedTotals(inv);
  const cashier = receiptCashier(inv);
  const head = [['فاتورة', asText(inv.number)], ['التاريخ', inv.createdAt ? fmtDateTime(inv.createdAt) : fmtDate(inv.date)]];
  if (cashier) head.push(['الكاشير', cashier]);
  head.push(['العميل', asText(inv.partyName) || 'عميل نقدي']);
  return {
    company: asText(st.company).trim() || UI_BRAND,
    phone: asText(st.phone).trim(),
    number: asText(inv.number),
    head,
    lines: (inv.lines || []).map((l) => ({ name: asText(l.name), qty: fmtQty(l.qty), price: fmtNum(l.price), total: lineNet(l) })),
    total: t.total,
    money: receiptMoney(inv, t),
    pay: PAYMENT_LABEL[inv.paymentType] || POS_PAY.cash,
  };
}

// Who sold: the signed-in member, else the device profile that recorded the sale.
function receiptCashier(inv) {
  if (inv.createdByEmail) return asText(inv.createdByEmail);
  const profile = inv.createdBy ? byId('appusers', inv.createdBy) : null;
  return profile ? asText(profile.name) : '';
}

// The amounts under the total, as [label, amount]: what was paid; for cash handed over above the
// total, the amount received and the change; for a mixed payment its two parts; for a sale on
// account what is left and the customer's balance with it.
function receiptMoney(inv, t) {
  const rows = [['المدفوع', t.paid]];
  if (inv.paymentType === 'cash' && Number(inv.received) > t.paid) {
    rows.push(['المستلم', Number(inv.received)], ['الباقي للعميل', r2(Number(inv.received) - t.paid)]);
  }
  if (inv.paymentType === 'mixed') rows.push(['نقداً', invCashPart(inv)], ['بالبطاقة', invCardPart(inv)]);
  if (t.remaining > 0) {
    rows.push(['المتبقي', t.remaining]);
    // read from the ledger, which holds the sale
    if (liveRecord('customers', inv.partyId) && posInvoice(inv.id) === inv) rows.push(['رصيد العميل', customerBalance(inv.partyId)]);
  }
  return rows;
}

export function receiptText(inv) {
  const f = receiptFacts(inv);
  // the number, the company, the date and time as they are, then who sold
  const out = ['فاتورة ' + f.number, f.company, f.head[1][1]];
  for (const [label, value] of f.head.slice(2, -1)) out.push(label + ': ' + value);
  out.push('');
  for (const l of f.lines.slice(0, RECEIPT_TEXT_LINES)) {
    out.push('• ' + l.name + ' ' + l.qty + ' × ' + l.price + ' = ' + fmtNum(l.total));
  }
  if (f.lines.length > RECEIPT_TEXT_LINES) out.push('• و' + (f.lines.length - RECEIPT_TEXT_LINES) + ' صنف آخر');
  out.push('', 'الإجمالي: ' + fmtNum(f.total) + ' ج.م');
  for (const [label, amount] of f.money) out.push(label + ': ' + fmtNum(amount) + ' ج.م');
  out.push('', RECEIPT_THANKS);
  return out.join('\n');
}
