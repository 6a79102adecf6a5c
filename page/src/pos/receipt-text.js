'use strict';
// What a receipt shows, read once from the invoice and the settings, and its text form (the
// till roll's lines as text, for the chat message and the clipboard).

import { coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { fmtDate, fmtNum, fmtQty } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { savedTotals } from '../ledger/documents.js';
import { lineNet } from '../ledger/invoices.js';
import { UI_BRAND } from '../shell/screens.js';
import { POS_PAY, posPayLabel } from './basket.js';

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
  return {
    company: asText(st.company).trim() || UI_BRAND,
    phone: asText(st.phone).trim(),
    number: asText(inv.number),
    date: fmtDate(inv.date),
    customer: asText(inv.partyName) || 'عميل نقدي',
    pay: posPayLabel(inv.paymentType, POS_PAY.cash),
    lines: (inv.lines || []).map((l) => ({ name: asText(l.name), qty: fmtQty(l.qty), price: fmtNum(l.price), total: lineNet(l) })),
    total: t.total, paid: t.paid, remaining: t.remaining,
  };
}

export function receiptText(inv) {
  const f = receiptFacts(inv);
  const out = ['فاتورة ' + f.number, f.company, f.date, ''];
  for (const l of f.lines.slice(0, RECEIPT_TEXT_LINES)) {
    out.push('• ' + l.name + ' ' + l.qty + ' × ' + l.price + ' = ' + fmtNum(l.total));
  }
  if (f.lines.length > RECEIPT_TEXT_LINES) out.push('• و' + (f.lines.length - RECEIPT_TEXT_LINES) + ' صنف آخر');
  out.push('', 'الإجمالي: ' + fmtNum(f.total) + ' ج.م', 'المدفوع: ' + fmtNum(f.paid) + ' ج.م');
  if (f.remaining > 0) out.push('المتبقي: ' + fmtNum(f.remaining) + ' ج.م');
  out.push('', RECEIPT_THANKS);
  return out.join('\n');
}
