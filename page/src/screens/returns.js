'use strict';
// The returns screen: the sales or purchase returns with their reversals, the invoice picker,
// the return form of one invoice and the reversal. A product that stands on several lines of an
// invoice is offered once, against its one returnable figure.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { isOwnerRole, roleAllows } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { $$, esc, fmtDate, fmtMoney, fmtQty, num, r2, r4 } from '../core/values.js';
import { asText, isApproved, liveRecord, sum } from '../ledger/common.js';
import { retSign, savedTotals } from '../ledger/documents.js';
import {
  REFUND_LABEL, createReturn, returnRefundDefault, returnableQty, reverseReturn,
} from '../ledger/returns.js';
import { closeModal, confirmBox, openModal } from '../shell/dialogs.js';
import { NUMBER_BOX, field, input, readForm, select } from '../shell/form-fields.js';
import { compareText, listHTML, listIndex, listMatches, searchText } from '../shell/lists.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { saveDialogOnce } from './dialog-save.js';

const RETURN_TYPES = [
  { v: 'sale_return', t: 'مبيعات', invoice: 'sale' },
  { v: 'purchase_return', t: 'مشتريات', invoice: 'purchase' },
];
const RETURN_PICKER_LIMIT = 30;
const RETURN_PICK = { type: 'sale', q: '', mid: null };
const RETURN_FORM = { mid: null, invoiceId: null };

function retIsReversal(r) { return !!r.reverses || retSign(r) < 0; }
function retTypeNow() { return S.ui.retType === 'purchase_return' ? 'purchase_return' : 'sale_return'; }
function mayReturnPurchases() { return roleAllows('returns_purchase') || isOwnerRole(); }
function byNewest(a, b) { return compareText(asText(b.date), asText(a.date)) || compareText(asText(b.createdAt), asText(a.createdAt)); }

function returnIndex() { return listIndex('returns', coll('returns'), { order: 'date-desc', compare: byNewest }); }

// The chip's sum: approved returns that are neither reversals nor reversed.
function returnsTotal(rows) {
  return r2(sum(rows.filter((r) => isApproved(r) && !retIsReversal(r) && !r.reversedBy), (r) => num(r.total)));
}

function refundTagHTML(r) {
  const label = REFUND_LABEL[r.refundMethod];
  if (!label) return '-';
  return '<span class="tag' + (r.refundMethod === 'credit' ? '' : ' blue') + '">' + esc(label) + '</span>';
}
function returnStateHTML(r) {
  if (retIsReversal(r)) return '<span class="tag bad">عكس</span>';
  if (r.reversedBy) return '<span class="tag">معكوس</span>';
  return '<span class="tag ok">معتمد</span>';
}
function returnReversible(r) { return isApproved(r) && !retIsReversal(r) && !r.reversedBy; }
function reverseReturnButton(r, label) {
  return '<button class="btn sm d" type="button"' + actHTML('askReverseReturn', r.id) + '>' + label + '</button>';
}

const RETURN_COLS = [
  { t: 'الرقم', f: (r) => '<b class="mono">' + esc(r.number) + '</b>' },
  { t: 'التاريخ', f: (r) => esc(fmtDate(r.date)) },
  { t: 'الفاتورة', f: (r) => esc(r.invoiceNumber || '-') },
  { t: 'الجهة', f: (r) => esc(r.partyName || '-') },
  { t: 'الإجمالي', f: (r) => '<b>' + esc(fmtMoney(r.total)) + '</b>', cls: 'num' },
  { t: 'الاسترداد', f: refundTagHTML },
  { t: 'الحالة', f: returnStateHTML },
  { t: '', f: (r) => (returnReversible(r) ? reverseReturnButton(r, 'عكس') : ''), cls: 'act' },
];

function returnCardHTML(r) {
  return '<div class="mcard"><div class="mc-top"><span class="mc-title mono">' + esc(r.number) + '</span> ' + refundTagHTML(r) +
      '<span class="spacer"></span><span class="mc-amt">' + esc(fmtMoney(r.total)) + '</span></div>' +
    '<div class="mc-mid">' + esc(r.invoiceNumber || '-') + ' · ' + esc(r.partyName || 'عميل نقدي') + ' · ' + esc(fmtDate(r.date)) +
      ' ' + returnStateHTML(r) + '</div>' +
    (returnReversible(r) ? '<div class="mc-actions">' + reverseReturnButton(r, 'عكس المرتجع') + '</div>' : '') + '</div>';
}

SCREENS.returns = function () {
  const type = retTypeNow();
  const rows = listMatches(returnIndex(), '', (r) => r.type === type);
  const buttons = '<button class="btn p" type="button"' + actHTML('openReturnPicker', 'sale') + '>مرتجع مبيعات</button>' +
    (mayReturnPurchases() ? '<button class="btn" type="button"' + actHTML('openReturnPicker', 'purchase') + '>مرتجع مشتريات</button>' : '');
  const seg = '<div class="seg">' + RETURN_TYPES.map((t) => '<button type="button" class="' + (t.v === type ? 'on' : '') +
    '"' + actHTML('setReturnType', t.v) + '>' + esc(t.t) + '</button>').join('') + '</div>';
  return pageHeader('', buttons, 'المرتجع مرتبط بفاتورته، ولا يمكن إرجاع أكثر من الكمية المتبقية') +
    '<div class="card"><div class="card-h">' + seg + '<span class="spacer"></span><span class="chip">إجمالي المرتجعات: ' +
      esc(fmtMoney(returnsTotal(rows))) + '</span></div>' +
      listHTML('returns', RETURN_COLS, rows, { sig: type, card: returnCardHTML, empty: 'لا توجد مرتجعات' }) + '</div>';
};

function setReturnType(type) {
  S.ui.retType = RETURN_TYPES.some((t) => t.v === type) ? type : 'sale_return';
  render();
}

// One row per product of the invoice, against its first line, with what can still be returned.
function returnOffer(inv) {
  const seen = new Set();
  const out = [];
  for (const l of inv.lines || []) {
    if (!l || seen.has(l.productId)) continue;
    seen.add(l.productId);
    const returnable = returnableQty(inv.id, l.productId);
    if (returnable > 0) out.push({ line: l, returnable });
  }
  return out;
}

function hasReturnable(inv) {
  const seen = new Set();
  for (const l of inv.lines || []) {
    if (!l || seen.has(l.productId)) continue;
    seen.add(l.productId);
    if (returnableQty(inv.id, l.productId) > 0) return true;
  }
  return false;
}

// The newest approved invoices of the type that match the search and still have something to
// return, at most the picker's limit.
function returnPickerInvoices(type, q) {
  const index = listIndex('return-pick-' + type, coll('invoices'), {
    keep: (inv) => isApproved(inv) && inv.type === type, order: 'date-desc', compare: byNewest,
    text: (inv) => searchText(inv, ['number', 'partyName']) });
  const out = [];
  for (const inv of listMatches(index, q)) {
    if (!hasReturnable(inv)) continue;
    out.push(inv);
    if (out.length >= RETURN_PICKER_LIMIT) break;
  }
  return out;
}

function returnPickListHTML() {
  const list = returnPickerInvoices(RETURN_PICK.type, RETURN_PICK.q);
  if (!list.length) return '<div class="empty">لا توجد فواتير فيها كمية قابلة للإرجاع</div>';
  return '<div class="pick-list">' + list.map((inv) =>
    '<div class="list-row pick-card" role="button" tabindex="0"' + actHTML('pickReturnInvoice', inv.id) + '>' +
      '<div class="lr-main"><b class="mono">' + esc(inv.number) + '</b>' +
        '<div class="lr-sub">' + esc(inv.partyName || 'عميل نقدي') + ' · ' + esc(fmtDate(inv.date)) + '</div></div>' +
      '<b class="num">' + esc(fmtMoney(savedTotals(inv).total)) + '</b></div>').join('') + '</div>';
}

function openReturnPicker(type) {
  if (!permGuard('returns')) return;
  const t = type === 'purchase' ? 'purchase' : 'sale';
  if (t === 'purchase' && !mayReturnPurchases()) { toast('مرتجع المشتريات من صلاحية مدير المبيعات أو المالك', 'bad'); return; }
  Object.assign(RETURN_PICK, { type: t, q: '' });
  const body = '<input class="inp search" id="ret-pick-q" type="search" placeholder="ابحث برقم الفاتورة أو اسم الجهة"' + actHTML({ input: 'searchReturnPicker' }) + '>' +
    '<div class="mt" id="ret-pick-list">' + returnPickListHTML() + '</div>';
  RETURN_PICK.mid = openModal(t === 'sale' ? 'اختر فاتورة المبيعات' : 'اختر فاتورة المشتريات', body,
    '<button class="btn" type="button"' + actHTML('closeOwnModal') + '>إغلاق</button>');
}

function searchReturnPicker(q) {
  RETURN_PICK.q = q || '';
  const el = document.getElementById('ret-pick-list');
  if (el) el.innerHTML = returnPickListHTML();
}

function pickReturnInvoice(id) {
  if (RETURN_PICK.mid) closeModal(RETURN_PICK.mid);
  openReturn(id);
}

// A line of the invoice offered for return: what the invoice sold (or bought), what came back
// before, what may come back now.
function returnLineHTML(o, sale) {
  const l = o.line;
  const before = r4(num(l.qty) - o.returnable);
  return '<div class="ret-line"><b>' + esc(l.name) + '</b>' +
    '<div class="mini">' + (sale ? 'مبيع ' : 'مشترى ') + esc(fmtQty(l.qty)) + ' · مرتجع سابقاً ' + esc(fmtQty(before)) + ' · <b>متاح ' + esc(fmtQty(o.returnable)) + '</b></div>' +
    '<div class="il-grid">' +
      field('الكمية المرتجعة', '<input class="inp num" ' + NUMBER_BOX + ' min="0" max="' + esc(o.returnable) + '" step="any" value="0" data-ret-product="' + esc(l.productId) + '">') +
      field('السعر', '<input class="inp num" ' + NUMBER_BOX + ' readonly value="' + esc(num(l.price)) + '">') +
      field('المتاح', '<input class="inp num" ' + NUMBER_BOX + ' readonly value="' + esc(o.returnable) + '">') +
    '</div></div>';
}

// The refund choices of an invoice; "on account" only when the invoice has a party.
function refundOptions(inv) {
  const opts = [{ v: 'cash', t: 'نقدية' }, { v: 'card', t: 'بطاقة' }];
  if (inv.partyId) opts.push({ v: 'credit', t: 'على حساب ' + (inv.type === 'sale' ? 'العميل' : 'المورد') });
  return opts;
}

export function openReturn(invoiceId) {
  if (!permGuard('returns')) return;
  const inv = liveRecord('invoices', invoiceId);
  if (!inv) return;
  if (inv.type === 'purchase' && !mayReturnPurchases()) { toast('مرتجع المشتريات من صلاحية مدير المبيعات أو المالك', 'bad'); return; }
  const offer = returnOffer(inv);
  if (!offer.length) { toast('لا توجد كمية متبقية للإرجاع في هذه الفاتورة', 'bad'); return; }
  const options = refundOptions(inv);
  const def = returnRefundDefault(inv);
  const body = '<div class="box info">حدد الكمية المرتجعة لكل صنف. المتاح للإرجاع = الكمية المبيعة ناقص ما سبق إرجاعه.</div>' +
    '<div class="mt">' + offer.map((o) => returnLineHTML(o, inv.type === 'sale')).join('') + '</div>' +
    '<div class="form-grid">' + field('الاسترداد', select('refund', options, options.some((o) => o.v === def) ? def : 'cash')) +
      field('السبب', input('reason', '')) + '</div>';
  const foot = '<button class="btn p" type="button" id="ret-save"' + actHTML('saveReturn') + '>حفظ المرتجع</button>' +
    '<button class="btn" type="button"' + actHTML('closeOwnModal') + '>إلغاء</button>';
  RETURN_FORM.invoiceId = inv.id;
  RETURN_FORM.mid = openModal((inv.type === 'sale' ? 'مرتجع مبيعات · ' : 'مرتجع مشتريات · ') + inv.number, body, foot, { wide: true });
}

function saveReturn() {
  saveDialogOnce(RETURN_FORM.mid, 'ret-save', (root) => {
    const lines = $$('[data-ret-product]', root).map((el) => ({ productId: el.getAttribute('data-ret-product'), qty: num(el.value) }))
      .filter((l) => l.qty > 0);
    const f = readForm(root);
    const ret = createReturn({ invoiceId: RETURN_FORM.invoiceId, lines, refundMethod: f.refund, reason: f.reason });
    return 'تم تسجيل المرتجع ' + ret.number;
  });
}

function askReverseReturn(id) {
  if (!permGuard('returns')) return;
  confirmBox('عكس مرتجع', 'سيعود المخزون والمال كما كانا قبل المرتجع، ويبقى المرتجع الأصلي في القائمة.', () => {
    const rev = reverseReturn(id);
    render();
    toast('تم العكس ' + rev.number, 'ok');
  });
}

registerCalls({ askReverseReturn, openReturnPicker, pickReturnInvoice, saveReturn, setReturnType });
registerActions({ searchReturnPicker: (el) => searchReturnPicker(el.value) });
