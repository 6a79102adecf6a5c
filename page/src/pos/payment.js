'use strict';
// The payment dialog and the confirmation of a sale: one invoice per confirmation, stored on the
// device before its receipt shows.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { audit } from '../core/records.js';
import { S } from '../core/state.js';
import { flushLocal, oneSave } from '../core/store.js';
import { toast } from '../core/toast.js';
import { esc, fmtMoney, numOrNull, r2 } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import { savedTotals } from '../ledger/documents.js';
import { PAYMENT_LABEL, createInvoice } from '../ledger/invoices.js';
import { MODALS, closeModal, openModal } from '../shell/dialogs.js';
import { listIndex } from '../shell/lists.js';
import { PARTY_PICK, definePicker, pickerHTML, pickerListShown } from '../shell/picker.js';
import { POS_PAY, posClear, posKeepBasket, posState, posTotals, posWhId } from './basket.js';
import { POS_PAYING, fmtInputNum, posFocusCode, posRedraw } from './cashier.js';
import { posReceiptModal } from './receipt.js';

const POS_SAVE_FAILED = 'تعذر حفظ البيع على الجهاز. اضغط إتمام البيع لإعادة الحفظ';
const POS_RECEIVED_UNREADABLE = 'اكتب المبلغ المستلم بالأرقام';
const POS_CONFIRM = { running: false, modal: null };

function posPartyText(c) { return c ? asText(c.name) + (c.phone ? ' · ' + asText(c.phone) : '') : ''; }

// The customer, typed in by name, phone or code; the box left empty is the cash customer. The
// search texts are built once for the list of customers, not at every opening of the dialog.
function posPartyPickerHTML(partyId) {
  const shown = () => posPartyText(liveRecord('customers', posState().partyId));
  definePicker('pos-party', listIndex('pos-customers', coll('customers')).rows, Object.assign({}, PARTY_PICK, {
    onPick: (c, box) => { posState().partyId = c.id; box.value = posPartyText(c); },
    onClear: () => { posState().partyId = ''; },
    shown,
  }));
  return pickerHTML('pos-party', { id: 'pos-party', field: true, ph: 'عميل نقدي', value: posPartyText(liveRecord('customers', partyId)) });
}

// The kinds of payment the till offers, in the order of its buttons, and for each the amount the
// cashier types: which field, its label, what an empty field means, and what the amount is.
const TILL_PAY = [['cash', POS_PAY.cash], ['card', POS_PAY.card], ['mixed', PAYMENT_LABEL.mixed], ['credit', POS_PAY.credit]];
const PAY_FIELDS = {
  cash: { id: 'pos-received', label: 'المبلغ المستلم', empty: (total) => total },
  mixed: { id: 'pos-cash-part', label: 'نقداً (والباقي بالبطاقة)', empty: () => 0 },
  credit: { id: 'pos-paid-now', label: 'المدفوع الآن (والباقي على العميل)', empty: () => 0 },
};

// The amount typed for the chosen kind: its meaning when empty, null when it cannot be read.
function posTyped(st, total) {
  const f = PAY_FIELDS[st.pay];
  const text = asText(st.received).trim();
  if (!f) return total;
  if (!text) return f.empty(total);
  return numOrNull(text);
}

// What the payment comes to as typed: paid, its cash and card parts, the change for cash, what is
// still due, and why it cannot be confirmed ('' when it can).
const PAY_FIGURES = {
  cash: (got, total) => {
    // an amount of 0 stands for exact payment, as an empty field does
    const given = got > 0 ? got : total;
    const due = r2(Math.max(0, total - given));
    return { paid: r2(Math.min(given, total)), cash: r2(Math.min(given, total)), card: 0, received: given,
      change: r2(Math.max(0, given - total)), due, refusal: due > 0 ? 'المبلغ المستلم أقل من الإجمالي' : '' };
  },
  card: (got, total) => ({ paid: total, cash: 0, card: total, received: 0, change: 0, due: 0, refusal: '' }),
  mixed: (got, total) => ({ paid: total, cash: r2(got), card: r2(total - got), received: 0, change: 0, due: 0,
    refusal: got < 0 || got > total ? 'المبلغ النقدي يجب أن يكون بين صفر والإجمالي' : '' }),
  credit: (got, total) => ({ paid: r2(got), cash: r2(got), card: 0, received: 0, change: 0, due: r2(Math.max(0, total - got)),
    refusal: got < 0 || got > total ? 'المدفوع الآن يجب أن يكون بين صفر والإجمالي' : '' }),
};

function posPayFigures(st, total) {
  const got = posTyped(st, total);
  if (got === null) return { paid: 0, cash: 0, card: 0, received: 0, change: 0, due: total, refusal: POS_RECEIVED_UNREADABLE };
  return PAY_FIGURES[st.pay](got, total);
}

function posPayFiguresHTML(st, total) {
  const f = posPayFigures(st, total);
  const kv = (label, value, id) => '<div class="kv"><span>' + label + '</span><b' + (id ? ' id="' + id + '"' : '') + '>' + value + '</b></div>';
  const money = (n) => (f.refusal === POS_RECEIVED_UNREADABLE ? '-' : fmtMoney(n));
  const rows = [kv('الإجمالي', fmtMoney(total), 'pos-pay-total')];
  if (st.pay === 'cash') rows.push(kv('الباقي للعميل', money(f.change), 'pos-change'));
  if (st.pay === 'mixed') rows.push(kv('نقداً', money(f.cash)), kv('بالبطاقة', money(f.card), 'pos-card-part'));
  rows.push(kv('المدفوع', money(f.paid), 'pos-paid'));
  if (st.pay === 'credit') rows.push(kv('المتبقي على العميل', money(f.due), 'pos-due'));
  else if (f.due > 0) rows.push(kv('المتبقي', money(f.due), 'pos-due'));
  return rows.join('');
}

function posPayBodyHTML(st, total) {
  const kinds = TILL_PAY.map(([k, label]) => '<button type="button" class="' + (st.pay === k ? 'on' : '') +
    '"' + actHTML('posSetPay', k) + '>' + esc(label) + '</button>').join('');
  const credit = st.pay === 'credit';
  const party = '<div class="field"><label class="lbl" for="pos-party">العميل ' + (credit ? '(مطلوب للبيع الآجل)' : '(اختياري)') +
    '</label>' + posPartyPickerHTML(st.partyId) + '</div>';
  const f = PAY_FIELDS[st.pay];
  const typed = asText(st.received).trim() ? st.received : fmtInputNum(f ? f.empty(total) : total);
  const field = !f ? '' :
    '<div class="field"><label class="lbl" for="' + f.id + '">' + f.label + '</label>' +
      '<input class="inp num pos-pay-amount" id="' + f.id + '" type="text" inputmode="decimal" autocomplete="off" value="' +
        esc(typed) + '"' + actHTML({ input: 'posReceived' }) + '></div>';
  return '<div class="pay-opts">' + kinds + '</div>' + party + field +
    '<div class="pos-pay-figs" id="pos-pay-figs">' + posPayFiguresHTML(st, total) + '</div>';
}

function posPay() {
  const st = posState();
  if (!st.lines.length) { toast('أضف صنفاً أولاً', 'bad'); return; }
  if (!posWhId()) { toast('لا يوجد مخزن في البرنامج', 'bad'); return; }
  if (POS_CONFIRM.modal) closeModal(POS_CONFIRM.modal);
  const total = posTotals().total;
  st.shownTotal = total;
  const foot = '<button class="btn p" id="pos-confirm" type="button" data-key="Enter"' + actHTML('posConfirm') + '>إتمام البيع</button>' +
    '<button class="btn" type="button" data-key="Esc"' + actHTML('closeTopModal') + '>رجوع</button>';
  const id = openModal('الدفع · ' + fmtMoney(total), posPayBodyHTML(st, total), foot, {
    cls: 'pos-pay-modal',
    onClose: (mid) => { if (POS_CONFIRM.modal === mid) POS_CONFIRM.modal = null; posFocusCode(); },
    // The amount to type takes the focus, selected; without one the dialog itself does, so that
    // keys typed under it reach no field.
    after: (mid) => {
      const box = document.querySelector('#' + mid + ' .pos-pay-amount');
      if (box) { box.focus(); box.select(); return; }
      const m = document.querySelector('#' + mid + ' .modal');
      if (m) { m.tabIndex = -1; m.focus(); }
    },
  });
  POS_CONFIRM.modal = id;
  PAY_KEYS.last = -Infinity;
  PAY_KEYS.before = null;
}
POS_PAYING.open = posPay;

function posSetPay(kind) {
  if (!PAY_FIGURES[kind]) return;
  const st = posState();
  if (st.pay !== kind) st.received = '';
  st.pay = kind;
  posPay();
}

function posReceived(text) {
  const st = posState();
  st.received = asText(text);
  const box = document.getElementById('pos-pay-figs');
  if (box) box.innerHTML = posPayFiguresHTML(st, posTotals().total);
}

// The dialog's keys. A barcode scanner types a burst of keys a few milliseconds apart, ending
// with Enter; a person's keys are much further apart. A key that follows the one before within
// SCANNER_GAP_MS is a scanner's: it is swallowed and the amount goes back to what it was before
// the burst began, so that a scan under the dialog never changes the amount or confirms. A
// person's Enter (or F2) confirms; Escape steps back (the dialogs' own key).
const SCANNER_GAP_MS = 50;
const PAY_KEYS = { last: -Infinity, before: null };
const PAY_CONFIRM_KEYS = { Enter: true, F2: true };

function posPayKey(e) {
  const gap = e.timeStamp - PAY_KEYS.last;
  PAY_KEYS.last = e.timeStamp;
  if (gap < SCANNER_GAP_MS) {
    e.preventDefault();
    e.stopPropagation();
    posUndoBurst();
    return;
  }
  const box = e.target && e.target.classList && e.target.classList.contains('pos-pay-amount') ? e.target : null;
  PAY_KEYS.before = box ? { box, value: box.value, received: posState().received } : null;
  if (!PAY_CONFIRM_KEYS[e.key]) return;
  // Enter in the customer box while it lists matches takes the match
  if (e.key === 'Enter' && pickerListShown(e.target)) return;
  // Enter on another button of the dialog is that button's
  if (e.key === 'Enter' && e.target && e.target.tagName === 'BUTTON' && e.target.id !== 'pos-confirm') return;
  // the key is the confirmation's alone: the field it was pressed in does nothing more with it
  e.preventDefault();
  e.stopPropagation();
  posConfirm();
}

function posUndoBurst() {
  const b = PAY_KEYS.before;
  if (!b || !b.box.isConnected) return;
  b.box.value = b.value;
  posReceived(b.received);
}

document.addEventListener('keydown', (e) => {
  if (POS_CONFIRM.modal && MODALS[MODALS.length - 1] === POS_CONFIRM.modal) posPayKey(e);
}, true);

// Why the basket cannot be sold as it stands, or '' when it can.
function posRefusal(st, total) {
  if (!st.lines.length) return 'أضف صنفاً أولاً';
  if (st.pay === 'credit' && !liveRecord('customers', st.partyId)) return 'اختر العميل للبيع الآجل';
  return posPayFigures(st, total).refusal;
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
  const pay = posPayFigures(st, total);
  const change = pay.change;
  let inv;
  try {
    inv = oneSave(() => posSaleInvoice(st, total, pay));
  } catch (e) {
    toast(e && e.message ? e.message : String(e), 'bad');
    return null;
  }
  const sale = { id: inv.id, change, basket: st };
  posClear();
  posRedraw();
  return sale;
}

function posSaleInvoice(st, total, pay) {
  const inv = createInvoice({
    type: 'sale', partyId: st.partyId || null, warehouseId: posWhId(),
    paid: pay.paid, paymentType: st.pay, acct: st.pay === 'card' ? 'card' : 'cash',
    paidCash: pay.cash, paidCard: pay.card, received: pay.change > 0 ? pay.received : null,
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

// The payment dialog's actions: the kind of payment and the amount received are kept in the
// cashier's state as chosen or typed (the customer by its picker).
registerCalls({ posPay, posSetPay, posConfirm });
registerActions({
  posReceived: (el) => posReceived(el.value),
});
