'use strict';
// The payment dialog and the confirmation of a sale: one invoice per confirmation, stored on the
// device before its receipt shows.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active } from '../core/collections.js';
import { audit } from '../core/records.js';
import { S } from '../core/state.js';
import { flushLocal, oneSave } from '../core/store.js';
import { toast } from '../core/toast.js';
import { esc, fmtMoney, numOrNull, r2 } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import { savedTotals } from '../ledger/documents.js';
import { createInvoice } from '../ledger/invoices.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import {
  POS_PAY, posClear, posKeepBasket, posPayLabel, posState, posTotals, posWhId,
} from './basket.js';
import { fmtInputNum, posFocusCode, posRedraw } from './cashier.js';
import { posReceiptModal } from './receipt.js';

const POS_SAVE_FAILED = 'تعذر حفظ البيع على الجهاز. اضغط إتمام البيع لإعادة الحفظ';
const POS_RECEIVED_UNREADABLE = 'اكتب المبلغ المستلم بالأرقام';
const POS_CONFIRM = { running: false, modal: null };

function posPartyOptionsHTML(partyId) {
  const want = asText(partyId);
  const opt = (v, t) => '<option value="' + esc(v) + '"' + (asText(v) === want ? ' selected' : '') + '>' + esc(t) + '</option>';
  return opt('', 'عميل نقدي') + active('customers').map((c) => opt(c.id, asText(c.name) + (c.phone ? ' · ' + asText(c.phone) : ''))).join('');
}

// The received amount as typed: exact payment when empty, null when it cannot be read.
function posReceivedAmount(st, total) {
  const text = asText(st.received).trim();
  if (!text) return total;
  return numOrNull(text);
}

function posChange() {
  const st = posState();
  const total = posTotals().total;
  const got = posReceivedAmount(st, total);
  return got === null ? null : r2(Math.max(0, got - total));
}

function posPayBodyHTML(st, total) {
  const kinds = Object.keys(POS_PAY).map((k) => '<button type="button" class="' + (st.pay === k ? 'on' : '') +
    '"' + actHTML('posSetPay', k) + '>' + esc(POS_PAY[k]) + '</button>').join('');
  const credit = st.pay === 'credit';
  const party = '<div class="field"><label class="lbl" for="pos-party">العميل ' + (credit ? '(مطلوب للبيع الآجل)' : '(اختياري)') +
    '</label><select class="inp" id="pos-party"' + actHTML({ change: 'posSetParty' }) + '>' + posPartyOptionsHTML(st.partyId) + '</select></div>';
  const change = posChange();
  const cash = st.pay !== 'cash' ? '' :
    '<div class="field"><label class="lbl" for="pos-received">المبلغ المستلم</label>' +
      '<input class="inp num" id="pos-received" type="text" inputmode="decimal" autocomplete="off" value="' +
        esc(asText(st.received).trim() ? st.received : fmtInputNum(total)) + '"' + actHTML({ input: 'posReceived' }) + '></div>' +
    '<div class="kv"><span>الباقي للعميل</span><b id="pos-change">' + (change === null ? '-' : fmtMoney(change)) + '</b></div>';
  return '<div class="pay-opts">' + kinds + '</div>' + party + cash +
    '<div class="kv"><span>الإجمالي</span><b id="pos-pay-total">' + fmtMoney(total) + '</b></div>' +
    (credit ? '<div class="kv"><span>المتبقي على العميل</span><b>' + fmtMoney(total) + '</b></div>'
      : '<div class="kv"><span>المدفوع</span><b>' + fmtMoney(total) + '</b></div>');
}

function posPay() {
  const st = posState();
  if (!st.lines.length) { toast('أضف صنفاً أولاً', 'bad'); return; }
  if (!posWhId()) { toast('لا يوجد مخزن في البرنامج', 'bad'); return; }
  if (POS_CONFIRM.modal) closeModal(POS_CONFIRM.modal);
  const total = posTotals().total;
  st.shownTotal = total;
  const foot = '<button class="btn p" id="pos-confirm" type="button"' + actHTML('posConfirm') + '>إتمام البيع</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>رجوع</button>';
  const id = openModal('الدفع · ' + fmtMoney(total), posPayBodyHTML(st, total), foot, {
    cls: 'pos-pay-modal',
    onClose: (mid) => { if (POS_CONFIRM.modal === mid) POS_CONFIRM.modal = null; posFocusCode(); },
    // The dialog itself takes the focus: keys typed under it (a scanner) reach no field.
    after: (mid) => { const m = document.querySelector('#' + mid + ' .modal'); if (m) { m.tabIndex = -1; m.focus(); } },
  });
  POS_CONFIRM.modal = id;
}

function posSetPay(kind) {
  if (!posPayLabel(kind, '')) return;
  const st = posState();
  st.pay = kind;
  posPay();
}

function posReceived(text) {
  posState().received = asText(text);
  const el = document.getElementById('pos-change');
  const change = posChange();
  if (el) el.textContent = change === null ? '-' : fmtMoney(change);
}

// Why the basket cannot be sold as it stands, or '' when it can.
function posRefusal(st, total) {
  if (!st.lines.length) return 'أضف صنفاً أولاً';
  if (st.pay === 'credit' && !liveRecord('customers', st.partyId)) return 'اختر العميل للبيع الآجل';
  if (st.pay === 'cash') {
    const got = posReceivedAmount(st, total);
    if (got === null) return POS_RECEIVED_UNREADABLE;
    if (got > 0 && got < total) return 'المبلغ المستلم أقل من الإجمالي';
  }
  return '';
}

function posSetBusy(on) {
  POS_CONFIRM.running = on;
  const b = document.getElementById('pos-confirm');
  if (b) b.disabled = on;
}

// The sale: checked, recorded once, its credit noted, the basket emptied and the cashier redrawn,
// then stored durably; only then the receipt. A failed write keeps the dialog and the basket, and
// the next confirmation only stores the same sale again.
async function posConfirm() {
  if (POS_CONFIRM.running) return;
  const st = posState();
  const total = posTotals().total;
  if (!st.pending && !posSaleAllowed(st, total)) return;
  posSetBusy(true);
  try {
    const sale = st.pending || posRecordSale(st, total);
    if (!sale || !(await posStoreSale(st, sale))) return;
    posShowReceipt(sale);
  } finally {
    posSetBusy(false);
  }
}

// The basket may be sold as the dialog showed it; otherwise says why (and shows the dialog again
// when the total changed under it).
function posSaleAllowed(st, total) {
  const refusal = posRefusal(st, total);
  if (refusal) { toast(refusal, 'bad'); return false; }
  if (st.shownTotal !== total) { toast('تغيّر الإجمالي، راجع الدفع', 'bad'); posPay(); return false; }
  return true;
}

// createInvoice with the basket, its credit noted, as one local save; the basket emptied and
// redrawn. Answers the sale's id and change, or null when the invoice was refused.
function posRecordSale(st, total) {
  const got = posReceivedAmount(st, total);
  const change = st.pay === 'cash' && asText(st.received).trim() ? r2(Math.max(0, got - total)) : 0;
  let inv;
  try {
    inv = oneSave(() => posSaleInvoice(st, total));
  } catch (e) {
    toast(e && e.message ? e.message : String(e), 'bad');
    return null;
  }
  const sale = { id: inv.id, change, basket: st };
  posClear();
  posRedraw();
  return sale;
}

function posSaleInvoice(st, total) {
  const inv = createInvoice({
    type: 'sale', partyId: st.partyId || null, warehouseId: posWhId(),
    paid: st.pay === 'credit' ? 0 : total, paymentType: st.pay, acct: st.pay === 'card' ? 'card' : 'cash',
    notes: 'نقطة البيع',
    lines: st.lines.map((l) => ({ productId: l.productId, qty: l.qty, price: l.price, discount: l.discount })),
  });
  const remaining = savedTotals(inv).remaining;
  if (remaining > 0) audit('sale_credit', 'invoices', inv.id, inv.number, { remaining });
  return inv;
}

// Waits for the sale to be stored on the device; answers false, with the basket kept, when it
// could not be.
async function posStoreSale(st, sale) {
  try {
    await flushLocal();
    return true;
  } catch (e) {
    posKeepUnsaved(st, sale);
    toast(POS_SAVE_FAILED, 'bad');
    return false;
  }
}

// The stored sale's receipt in place of the payment dialog (a sale stored again after a failed
// write empties the basket it kept).
function posShowReceipt(sale) {
  if (S.pos && S.pos.pending === sale) { posClear(); posRedraw(); }
  if (POS_CONFIRM.modal) closeModal(POS_CONFIRM.modal);
  posReceiptModal(sale.id, sale.change);
}

// The sold basket back on screen, tied to its recorded sale, after the sale could not be stored.
function posKeepUnsaved(st, sale) {
  posKeepBasket(sale.basket, sale);
  posRedraw();
}

// The payment dialog's actions: the kind of payment, the customer and the amount received are
// kept in the cashier's state as chosen or typed.
registerCalls({ posPay, posSetPay, posConfirm });
registerActions({
  posSetParty: (el) => { posState().partyId = el.value; },
  posReceived: (el) => posReceived(el.value),
});
