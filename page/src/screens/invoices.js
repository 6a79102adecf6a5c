'use strict';
// Sales and purchase invoices: the two lists, the view of one invoice (on screen with its cost
// and profit, printed for the customer without them) and cancelling.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { byId, coll } from '../core/collections.js';
import { can } from '../core/profiles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import {
  esc, fmtDate, fmtDateTime, fmtMoney, fmtNum, fmtQty, matchText, num, r2,
} from '../core/values.js';
import { asText, isApproved, liveRecord } from '../ledger/common.js';
import { invoiceTotals, savedTotals } from '../ledger/documents.js';
import { returnQtyOf } from '../ledger/figures.js';
import { PAYMENT_LABEL, cancelInvoice } from '../ledger/invoices.js';
import { REFUND_LABEL, invoiceReturns, returnableQty } from '../ledger/returns.js';
import { closeModal, closeTopModal, openModal } from '../shell/dialogs.js';
import { field, input, readForm, select } from '../shell/form-fields.js';
import {
  compareText, listHTML, listIndex, listSearchHTML, recordsById, searchText,
} from '../shell/lists.js';
import { pageHeader } from '../shell/notices.js';
import { printFrame } from '../shell/print.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { isPhone } from '../shell/tables.js';
import { openReturn } from './returns.js';

// What differs between the two invoice types, one row each.
const INVOICE_TYPES = {
  sale: { route: 'sales', query: 'invQ_sale', status: 'invQ_sale_status', party: 'العميل', partyColl: 'customers', perm: 'sales',
    title: 'فاتورة مبيعات', newTitle: 'فاتورة مبيعات جديدة', priceField: 'salePrice', some: 'عميلاً' },
  purchase: { route: 'purchases', query: 'invQ_pur', status: 'invQ_pur_status', party: 'المورد', partyColl: 'suppliers', perm: 'purchases',
    title: 'فاتورة مشتريات', newTitle: 'فاتورة مشتريات جديدة', priceField: 'purchasePrice', some: 'مورداً' },
};
const STATUS_FILTERS = [{ v: '', t: 'الكل' }, { v: 'approved', t: 'معتمدة' }, { v: 'cancelled', t: 'ملغاة' }];

export function invoiceType(type) { return INVOICE_TYPES[type === 'purchase' ? 'purchase' : 'sale']; }

// The invoices of a type, newest first (date, then creation time, both as text).
function invoiceIndex(type) {
  return listIndex('inv-' + type, coll('invoices'), { keep: (r) => r && r.deleted !== true && r.type === type, order: 'date-desc',
    compare: (a, b) => compareText(asText(b.date), asText(a.date)) || compareText(asText(b.createdAt), asText(a.createdAt)),
    text: (r) => searchText(r, ['number', 'partyName']) });
}

function invoiceStatusTag(inv) {
  return inv.status === 'cancelled' ? '<span class="tag bad">ملغاة</span>' : '<span class="tag ok">معتمدة</span>';
}

function remainingHTML(t) { return '<span class="' + (t.remaining > 0 ? 't-bad' : 't-ok') + '">' + esc(fmtMoney(t.remaining)) + '</span>'; }

// The cancel button shows on an approved invoice with nothing returned against it (what the
// ledger accepts to cancel), for those allowed to cancel.
function invoiceCancellable(inv) {
  return isApproved(inv) && can('cancel_docs') && !(inv.lines || []).some((l) => returnQtyOf(inv.id, l.productId) > 0.00005);
}

// The listed invoices with the chips' sums over the approved ones among them, in one pass over
// the ordered invoices with their amounts read once per dataset change; kept while the search
// and the status filter stay the same.
const INVOICE_AMOUNTS = new WeakMap(); // index -> { total, remaining, approved } by position
const INVOICE_MATCHES = {};            // type -> { index, q, status, rows, total, unpaid }

// By position in the index; an index that only took in appended invoices carries the amounts of
// the one before it over.
function invoiceAmounts(index) {
  let a = INVOICE_AMOUNTS.get(index);
  if (a) return a;
  const amounts = (inv) => (isApproved(inv) ? savedTotals(inv) : null);
  const before = index.prev && INVOICE_AMOUNTS.get(index.prev);
  if (before) {
    a = { total: before.total.slice(), remaining: before.remaining.slice(), approved: before.approved.slice() };
    for (const [at, inv] of index.splices) {
      const t = amounts(inv);
      a.total.splice(at, 0, t ? t.total : 0);
      a.remaining.splice(at, 0, t ? t.remaining : 0);
      a.approved.splice(at, 0, t ? 1 : 0);
    }
  } else {
    const n = index.rows.length;
    a = { total: new Array(n), remaining: new Array(n), approved: new Array(n) };
    index.rows.forEach((inv, i) => {
      const t = amounts(inv);
      a.total[i] = t ? t.total : 0; a.remaining[i] = t ? t.remaining : 0; a.approved[i] = t ? 1 : 0;
    });
  }
  INVOICE_AMOUNTS.set(index, a);
  return a;
}

function invoiceMatches(type, q, status) {
  const index = invoiceIndex(type);
  const hit = INVOICE_MATCHES[type];
  if (hit && hit.index === index && hit.q === q && hit.status === status) return hit;
  const a = invoiceAmounts(index);
  const needle = matchText(q).trim();
  const rows = [];
  let total = 0, unpaid = 0;
  for (let i = 0; i < index.rows.length; i++) {
    if (needle && index.hay[i].indexOf(needle) < 0) continue;
    const inv = index.rows[i];
    if (status && inv.status !== status) continue;
    rows.push(inv);
    if (a.approved[i]) { total += a.total[i]; unpaid += a.remaining[i]; }
  }
  return (INVOICE_MATCHES[type] = { index, q, status, rows, total: r2(total), unpaid: r2(unpaid) });
}

function invoiceListScreen(type) {
  const T = invoiceType(type);
  const q = asText(S.ui[T.query]);
  const status = STATUS_FILTERS.some((s) => s.v === S.ui[T.status]) ? S.ui[T.status] : '';
  const { rows, total, unpaid } = invoiceMatches(type, q, status);
  const whs = recordsById('warehouses');
  const whName = (inv) => { const w = whs.get(inv.warehouseId); return w ? asText(w.name) : '-'; };
  const cols = [
    { t: 'الرقم', w: '130px', f: (inv) => '<b class="mono">' + esc(inv.number) + '</b>' },
    { t: 'التاريخ', w: '95px', f: (inv) => esc(fmtDate(inv.date)) },
    { t: T.party, f: (inv) => esc(inv.partyName || '-') },
    { t: 'المخزن', f: (inv) => esc(whName(inv)) },
    { t: 'الإجمالي', cls: 'num', f: (inv) => esc(fmtMoney(savedTotals(inv).total)) },
    { t: 'المدفوع', cls: 'num', f: (inv) => esc(fmtMoney(savedTotals(inv).paid)) },
    { t: 'المتبقي', cls: 'num', f: (inv) => remainingHTML(savedTotals(inv)) },
    { t: 'الحالة', f: invoiceStatusTag },
    { t: '', cls: 'act', f: (inv) => '<button class="btn sm" type="button"' + actHTML('viewInvoice', inv.id) + '>عرض</button>' +
      (invoiceCancellable(inv) ? '<button class="btn sm d" type="button"' + actHTML('askCancelInvoice', inv.id) + '>إلغاء</button>' : '') },
  ];
  const card = (inv) => {
    const t = savedTotals(inv);
    return '<div class="mcard"' + actHTML('viewInvoice', inv.id) + '><div class="mc-top"><span class="mc-title mono">' + esc(inv.number) + '</span>' +
        invoiceStatusTag(inv) + '<span class="spacer"></span><span class="mc-amt">' + esc(fmtMoney(t.total)) + '</span></div>' +
      '<div class="mc-mid">' + esc((inv.partyName || '-') + ' · ' + whName(inv) + ' · ' + fmtDate(inv.date)) + '</div>' +
      '<div class="mc-bot"><span>' + esc('مدفوع ' + fmtMoney(t.paid)) + '</span><span>متبقي ' + remainingHTML(t) + '</span></div></div>';
  };
  const statusSel = select('st-' + T.route, STATUS_FILTERS, status).replace('<select ', () => '<select' + actHTML({ change: 'setInvoiceStatus' }, type) + ' ');
  return pageHeader('', '<button class="btn p" type="button"' + actHTML('openInvoiceEditor', type) + '>+ فاتورة جديدة</button>',
    'أرقام الفواتير تلقائية ولا تتكرر، والفاتورة المعتمدة تؤثر فوراً على المخزون والحسابات') +
    '<div class="card"><div class="card-h">' + listSearchHTML('q-' + T.route, q, 'رقم الفاتورة أو اسم ' + T.party, T.query) + statusSel +
      '<div class="spacer"></div><span class="inv-chips" data-region="inv-chips"><span class="chip">' + esc('إجمالي: ' + fmtMoney(total)) + '</span>' +
      '<span class="chip ' + (unpaid > 0 ? 'warn' : 'ok') + '">' + esc('غير مسدد: ' + fmtMoney(unpaid)) + '</span></span></div>' +
    listHTML(T.route, cols, rows, { empty: 'لا توجد فواتير بعد', card, sig: q + '|' + status }) + '</div>';
}

SCREENS.sales = () => invoiceListScreen('sale');
SCREENS.purchases = () => invoiceListScreen('purchase');

function setInvoiceStatus(type, v) { S.ui[invoiceType(type).status] = v; render(); }

function paymentLabel(t) {
  return t === 'cash' || t === 'card' || t === 'credit' ? PAYMENT_LABEL[t] : PAYMENT_LABEL.mixed;
}

function creatorName(inv) {
  const u = inv.createdBy ? byId('appusers', inv.createdBy) : null;
  return (u && u.name) || inv.createdBy || '-';
}

// The invoice as a document: with its unit costs, cost and profit on screen, without them on paper.
function invoiceDocHTML(inv, onScreen) {
  const T = invoiceType(inv.type);
  const st = S.db.settings || {};
  const t = invoiceTotals(inv);
  const wh = liveRecord('warehouses', inv.warehouseId) || byId('warehouses', inv.warehouseId);
  const fact = (k, v) => '<div class="kv"><span>' + esc(k) + '</span><span>' + esc(v) + '</span></div>';
  const withCost = onScreen;
  const lines = '<div class="tbl-wrap"><table class="tbl inv-view-lines"><thead><tr><th>الصنف</th><th>الكمية</th><th>السعر</th><th>خصم</th><th>الإجمالي</th>' +
    (withCost ? '<th>تكلفة الوحدة</th>' : '') + '</tr></thead><tbody>' +
    (inv.lines || []).map((l) => '<tr><td><b>' + esc(l.name) + '</b><div class="mini mono">' + esc(l.code) + '</div></td>' +
      '<td class="num">' + esc(fmtQty(l.qty)) + '</td><td class="num">' + esc(fmtNum(l.price)) + '</td><td class="num">' + esc(fmtNum(l.discount)) + '</td>' +
      '<td class="num">' + esc(fmtNum(l.total)) + '</td>' + (withCost ? '<td class="num">' + esc(fmtNum(l.costUnit)) + '</td>' : '') + '</tr>').join('') +
    '</tbody></table></div>';
  // On a phone screen the lines are rows of their own rather than a table wider than the window.
  const lineRows = () => '<div class="inv-view-rows">' + (inv.lines || []).map((l) => '<div class="list-row"><span class="lr-main"><b>' + esc(l.name) + '</b>' +
    '<span class="lr-sub"><span class="mono">' + esc(l.code) + '</span> · ' + esc(fmtQty(l.qty) + ' × ' + fmtNum(l.price) +
      (num(l.discount) ? ' − ' + fmtNum(l.discount) : '') + (withCost ? ' · تكلفة الوحدة ' + fmtNum(l.costUnit) : '')) + '</span></span>' +
    '<b class="num">' + esc(fmtNum(l.total)) + '</b></div>').join('') + '</div>';
  const tot = (k, v, cls) => '<div' + (cls ? ' class="' + cls + '"' : '') + '><span>' + esc(k) + '</span><span class="num">' + esc(v) + '</span></div>';
  const returns = invoiceReturns(inv.id);
  return '<div class="inv-doc">' +
    '<div class="inv-doc-head"><div><div class="pst-name">' + esc(st.company || 'زلتا') + '</div>' +
        '<div class="mini">' + esc([st.phone, st.address].filter(Boolean).join(' · ')) + '</div></div>' +
      '<div class="inv-doc-no">' + (inv.status === 'cancelled' ? '<span class="chip bad">ملغاة</span>' : '<span class="chip ok">معتمدة</span>') +
        '<div class="mono"><b>' + esc(inv.number) + '</b></div><div class="mini">' + esc(fmtDate(inv.date)) + '</div></div></div>' +
    '<div class="grid2 mt-s inv-facts"><div>' + fact(T.party, inv.partyName || '-') + fact('المخزن', wh ? wh.name : '-') + '</div><div>' +
      fact('نوع الدفع', paymentLabel(inv.paymentType)) + fact('أُنشئت بواسطة', creatorName(inv)) + '</div></div>' +
    '<div class="mt-s">' + (onScreen && isPhone() ? lineRows() : lines) + '</div>' +
    '<div class="totals mt-s">' + tot('الإجمالي قبل الخصم', fmtMoney(t.sub)) + tot('الخصم', fmtMoney(t.discount)) +
      tot('الإجمالي', fmtMoney(t.total), 't-big') + tot('المدفوع', fmtMoney(t.paid)) + tot('المتبقي', fmtMoney(t.remaining)) +
      (withCost && inv.type === 'sale' ? tot('تكلفة البضاعة المباعة', fmtMoney(t.cost), 'mini') + tot('ربح الفاتورة', fmtMoney(t.profit), 'mini') : '') +
    '</div>' +
    (inv.notes ? '<div class="mt-s">' + esc('ملاحظات: ' + inv.notes) + '</div>' : '') +
    (returns.length ? '<h4 class="mt">مرتجعات هذه الفاتورة</h4>' + returns.map((r) => '<div class="list-row"><span class="lr-main"><b class="mono">' + esc(r.number) + '</b>' +
      '<span class="lr-sub">' + esc(fmtDate(r.date) + ' · ' + (REFUND_LABEL[r.refundMethod] || '-') + (r.reversedBy ? ' · معكوس' : '')) + '</span></span>' +
      '<b class="num">' + esc(fmtMoney(r.total)) + '</b></div>').join('') : '') +
    (inv.status === 'cancelled' ? '<div class="box bad mt-s">' + esc('أُلغيت هذه الفاتورة ' + fmtDateTime(inv.cancelledAt) +
      (inv.cancelReason ? ' · السبب: ' + inv.cancelReason : '') + '. تم عكس أثرها على المخزون والحسابات.') + '</div>' : '') +
  '</div>';
}

function invoiceReturnable(inv) {
  return (inv.lines || []).some((l) => returnableQty(inv.id, l.productId) > 0.0001);
}

export function viewInvoice(id) {
  const inv = liveRecord('invoices', id);
  if (!inv) return null;
  const T = invoiceType(inv.type);
  const a = inv.id;
  const foot = '<button class="btn" type="button"' + actHTML('printInvoice', a) + '>طباعة / PDF</button>' +
    (isApproved(inv) && can('returns') && invoiceReturnable(inv)
      ? '<button class="btn p" type="button"' + actHTML('returnFromView', a) + '>مرتجع</button>' : '') +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إغلاق</button>' +
    (invoiceCancellable(inv) ? '<button class="btn d" type="button"' + actHTML('cancelFromView', a) + '>إلغاء الفاتورة</button>' : '');
  return openModal(T.title + ' ' + asText(inv.number), '<div id="inv-print">' + invoiceDocHTML(inv, true) + '</div>', foot,
    { wide: true, cls: 'inv-view' });
}

function printInvoice(id) {
  const inv = liveRecord('invoices', id);
  if (inv) printFrame(invoiceDocHTML(inv, false), 'فاتورة');
}

function askCancelInvoice(id) {
  const inv = liveRecord('invoices', id);
  if (!inv) return null;
  const body = '<div class="box warn">' + esc('الإلغاء يعكس أثر الفاتورة على المخزون وحساب ' + invoiceType(inv.type).party +
      ' والخزينة. الفاتورة تبقى محفوظة في السجل ولا تُحذف.') + '</div>' +
    '<div class="mt-s">' + field('سبب الإلغاء', input('reason', '', { ph: 'مثال: خطأ في الصنف' })) + '</div>';
  const foot = '<button class="btn d" type="button"' + actHTML('confirmCancelInvoice', inv.id) + '>تأكيد الإلغاء</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>رجوع</button>';
  return openModal('إلغاء الفاتورة ' + asText(inv.number), body, foot, { cls: 'cancel-dlg' });
}

function confirmCancelInvoice(btn, id) {
  const mask = btn.closest('.mask');
  try { cancelInvoice(id, readForm(mask).reason); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast('تم إلغاء الفاتورة وعكس أثرها', 'ok');
}

// The invoices' actions; from an invoice's view, a return or a cancelling closes the view first.
registerCalls({ askCancelInvoice, printInvoice, viewInvoice });
registerActions({
  setInvoiceStatus: (el, ev, type) => setInvoiceStatus(type, el.value),
  confirmCancelInvoice: (el, ev, id) => confirmCancelInvoice(el, id),
  returnFromView: (el, ev, id) => { closeTopModal(); openReturn(id); },
  cancelFromView: (el, ev, id) => { closeTopModal(); askCancelInvoice(id); },
});
