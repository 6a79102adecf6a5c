'use strict';
// The treasury: both money accounts with every movement and the balance after it, the voucher
// list with its cancel action, the four voucher forms and the quick receipt and payment of one
// party.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { roleAllows } from '../core/member-roles.js';
import { can } from '../core/profiles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDate, fmtMoney, fmtNum, r2, todayISO } from '../core/values.js';
import { asText, isApproved, liveRecord, sum } from '../ledger/common.js';
import { isVoucherKind, voucherDir, voucherLabel, voucherMeta } from '../ledger/documents.js';
import {
  accountMovesKey, accountMovesWithBalance, approvedVouchers, cancelVoucher, cardBalance,
  cashBalance, createVoucher, treasuryBalance,
} from '../ledger/money.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { field, input, readForm, select } from '../shell/form-fields.js';
import { compareText, listHTML, listIndex } from '../shell/lists.js';
import { kpiCard, pageHeader, permGuard } from '../shell/notices.js';
import { PARTY_PICK, fieldPickerHTML } from '../shell/picker.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { partyIndex, partyKind } from './parties.js';

const ACCOUNT_FILTERS = [
  { v: 'all', t: 'الكل' },
  { v: 'cash', t: 'النقدية' },
  { v: 'card', t: 'البطاقة' },
];

// The header's buttons; `need` is the device permission a button needs besides the treasury's.
const VOUCHER_BUTTONS = [
  { kind: 'receipt', cls: 'btn p' },
  { kind: 'payment', cls: 'btn' },
  { kind: 'expense', cls: 'btn' },
  { kind: 'income', cls: 'btn' },
];

const QUICK_VOUCHERS = {
  receipt: { party: 'customer', title: 'سند قبض من ', info: 'الرصيد الحالي: ', done: 'سند قبض ' },
  payment: { party: 'supplier', title: 'سند صرف إلى ', info: 'المستحق: ', done: 'سند صرف ' },
};

// The movements with the balance after each, worked out once per change of the documents.
// The ledger keeps its movement list until a document changes; so are these.
const TREASURY_MEMO = { moves: null, rows: null, receipts: 0 };
function treasuryMemo() {
  const key = accountMovesKey();
  if (TREASURY_MEMO.moves !== key || !TREASURY_MEMO.rows) {
    TREASURY_MEMO.rows = accountMovesWithBalance();
    TREASURY_MEMO.receipts = r2(sum(approvedVouchers('receipt'), (v) => v.amount));
    TREASURY_MEMO.moves = key;
  }
  return TREASURY_MEMO;
}
function treasuryMoves() { return treasuryMemo().rows; }

function voucherIndex() {
  return listIndex('vouchers', coll('vouchers'), { order: 'date-desc',
    compare: (a, b) => compareText(asText(b.date), asText(a.date)) || compareText(asText(b.createdAt), asText(a.createdAt)) });
}

function money(n, cls) { return '<span' + (cls ? ' class="' + cls + '"' : '') + '>' + esc(fmtMoney(n)) + '</span>'; }

// A voucher may be cancelled when it is approved, was not reversed and reverses nothing.
function voucherCancellable(v) { return isApproved(v) && !v.reversedBy && !v.reversalOf && can('cancel_docs'); }

function voucherParty(v) { return v.partyName || v.category || '-'; }

function voucherKindTag(v) {
  return '<span class="tag ' + (voucherDir(v.kind) === 1 ? 'ok' : 'bad') + '">' + esc(voucherLabel(v.kind)) + '</span>';
}

function movesCardHTML() {
  const acct = ACCOUNT_FILTERS.some((f) => f.v === S.ui.acct) ? S.ui.acct : 'all';
  const all = treasuryMoves();
  const rows = acct === 'all' ? all : all.filter((m) => m.acct === acct);
  const bal = (m) => money(m.balance, m.balance < 0 ? 't-bad' : '');
  const cols = [
    { t: 'التاريخ', f: (m) => esc(fmtDate(m.date)), w: '95px' },
    { t: 'البيان', k: 'label' },
    { t: 'الحساب', f: (m) => (m.acct === 'card' ? '<span class="tag blue">بطاقة</span>' : '<span class="tag">نقدية</span>') },
    { t: 'داخل', f: (m) => (m.dir === 1 ? money(m.amount, 't-ok') : ''), cls: 'num' },
    { t: 'خارج', f: (m) => (m.dir === -1 ? money(m.amount, 't-bad') : ''), cls: 'num' },
    { t: 'الرصيد بعد', f: bal, cls: 'num' },
  ];
  const card = (m) => '<div class="mcard"><div class="mc-top"><span class="mc-title">' + esc(m.label) + '</span><span class="spacer"></span>' +
      '<span class="mc-amt ' + (m.dir === 1 ? 't-ok' : 't-bad') + '">' + (m.dir === 1 ? '+' : '-') + esc(fmtMoney(m.amount)) + '</span></div>' +
    '<div class="mc-mid">' + esc(fmtDate(m.date)) + ' · ' + (m.acct === 'card' ? 'البطاقة' : 'النقدية') + ' · الرصيد بعدها ' + bal(m) + '</div></div>';
  return '<div class="card"><div class="card-h"><h3>حركة الحسابين</h3><div class="spacer"></div><div class="seg acct-seg">' +
      ACCOUNT_FILTERS.map((f) => '<button type="button" class="' + (f.v === acct ? 'on' : '') + '"' + actHTML('setAccountFilter', f.v) + '>' +
        esc(f.t) + '</button>').join('') + '</div></div>' +
    listHTML('treasury-moves', cols, rows, { empty: 'لا توجد حركة على هذا الحساب بعد', sig: acct, card }) + '</div>';
}

function vouchersCardHTML() {
  const rows = voucherIndex().rows;
  const status = (v) => (v.status === 'cancelled' ? '<span class="tag bad">ملغى</span>' : '<span class="tag ok">معتمد</span>');
  const cols = [
    { t: 'الرقم', f: (v) => '<b class="mono">' + esc(v.number) + '</b>' },
    { t: 'التاريخ', f: (v) => esc(fmtDate(v.date)) },
    { t: 'النوع', f: voucherKindTag },
    { t: 'الجهة', f: (v) => esc(voucherParty(v)) },
    { t: 'المبلغ', f: (v) => '<b>' + esc(fmtMoney(v.amount)) + '</b>', cls: 'num' },
    { t: 'الحالة', f: status },
    { t: '', f: (v) => (voucherCancellable(v) ? '<button class="btn sm d" type="button"' + actHTML('askCancelVoucher', v.id) + '>إلغاء</button>' : ''), cls: 'act' },
  ];
  const card = (v) => '<div class="mcard"><div class="mc-top"><span class="mc-title mono">' + esc(v.number) + '</span>' + voucherKindTag(v) +
      '<span class="spacer"></span><span class="mc-amt">' + esc(fmtMoney(v.amount)) + '</span></div>' +
    '<div class="mc-mid">' + esc(voucherParty(v) + ' · ' + fmtDate(v.date) + (v.status === 'cancelled' ? ' · ملغى' : '')) + '</div>' +
    (voucherCancellable(v) ? '<div class="mc-actions"><button class="btn sm d" type="button"' + actHTML('askCancelVoucher', v.id) + '>إلغاء</button></div>' : '') +
    '</div>';
  return '<div class="card mt"><div class="card-h"><h3>حركة الخزينة</h3><div class="spacer"></div><span class="pill">' +
      esc(fmtNum(rows.length, 0) + ' سند') + '</span></div>' +
    listHTML('treasury-vouchers', cols, rows, { empty: 'لا توجد سندات بعد', card }) + '</div>';
}

function receiptsTotal() { return treasuryMemo().receipts; }

SCREENS.treasury = function () {
  const buttons = VOUCHER_BUTTONS.filter((b) => !b.need || can(b.need))
    .map((b) => '<button class="' + b.cls + '" type="button"' + actHTML('openVoucher', b.kind) + '>' + esc(voucherLabel(b.kind)) + '</button>').join('') +
    (roleAllows('expenses') ? '<button class="btn" type="button"' + actHTML('go', 'expenses') + '>قائمة المصروفات</button>' : '');
  const cash = cashBalance(), card = cardBalance();
  return pageHeader('', buttons, 'كل حركة نقدية مسجلة بمصدرها، ولا يمكن حذف سند معتمد') +
    '<div class="kpis">' +
      kpiCard('النقدية', esc(fmtMoney(cash)), 'الخزينة النقدية', cash < 0 ? 'r' : 'g') +
      kpiCard('حساب البطاقة', esc(fmtMoney(card)), 'تحصيل البطاقة والتحويلات', card < 0 ? 'r' : 'g') +
      kpiCard('الإجمالي', esc(fmtMoney(treasuryBalance())), 'النقدية + البطاقة') +
      kpiCard('سندات القبض', esc(fmtMoney(receiptsTotal())), 'تحصيل من العملاء') +
    '</div><div class="mt">' + movesCardHTML() + '</div>' + vouchersCardHTML();
};

function setAccountFilter(v) { S.ui.acct = v; render(); }

// The form of a new voucher of one kind.
function openVoucher(kind) {
  const meta = voucherMeta(kind);
  if (!isVoucherKind(kind) || !permGuard('treasury')) return null;
  let partyField = '';
  if (meta.party) {
    // The party is typed in by code, name or phone (a business may have thousands of them).
    const parties = partyIndex(meta.party).rows;
    if (!parties.length) { toast('أضف ' + partyKind(meta.party).some + ' أولاً', 'bad'); return null; }
    partyField = field(partyKind(meta.party).one, fieldPickerHTML('voucher-party', 'partyId', parties, parties[0].id, PARTY_PICK));
  }
  const free = kind === 'expense' || kind === 'income';
  const body = '<div class="form-grid">' + partyField +
    field('المبلغ', input('amount', 0, { type: 'number', step: '0.01', min: '0.01', num: true })) +
    field('التاريخ', input('date', todayISO(), { type: 'date' })) +
    (free ? field('البند', input('category', '', { ph: 'إيجار، كهرباء، بضاعة...' })) : '') +
    field('طريقة الدفع', select('method', [{ v: 'cash', t: 'نقدي' }, { v: 'bank', t: 'تحويل بنكي' }], 'cash')) +
    field('ملاحظات', input('notes', '')) +
  '</div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveVoucher', kind) + '>حفظ السند</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  return openModal(meta.label, body, foot, { cls: 'voucher-dlg' });
}

function saveVoucher(btn, kind) {
  const mask = btn.closest('.mask');
  let v;
  try { v = createVoucher(Object.assign({ kind }, readForm(mask))); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast('تم حفظ ' + voucherLabel(kind) + ' ' + v.number, 'ok');
}

function askCancelVoucher(id) {
  const v = liveRecord('vouchers', id);
  if (!v) return null;
  const body = '<div class="box warn">سيتم عكس أثر السند على الخزينة وحساب الجهة. السند يبقى في السجل.</div>' +
    '<div class="mt-s">' + field('سبب الإلغاء', input('reason', '')) + '</div>';
  const foot = '<button class="btn d" type="button"' + actHTML('confirmCancelVoucher', id) + '>تأكيد</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>رجوع</button>';
  return openModal('إلغاء ' + voucherLabel(v.kind) + ' ' + asText(v.number), body, foot, { cls: 'cancel-dlg' });
}

function confirmCancelVoucher(btn, id) {
  const mask = btn.closest('.mask');
  try { cancelVoucher(id, readForm(mask).reason); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast('تم الإلغاء', 'ok');
}

// A receipt from one customer or a payment to one supplier, the amount due filled in.
function openQuickVoucher(kind, partyId) {
  const q = QUICK_VOUCHERS[kind];
  const k = partyKind(q.party);
  if (!permGuard('treasury')) return null;
  const p = liveRecord(k.coll, partyId);
  if (!p) { toast('الجهة غير موجودة', 'bad'); return null; }
  const bal = k.balance(p.id);
  const body = '<div class="box info">' + esc(q.info) + '<b>' + esc(fmtMoney(bal)) + '</b></div>' +
    '<div class="form-grid mt-s">' +
      field('المبلغ', input('amount', bal > 0 ? bal : 0, { type: 'number', step: '0.01', num: true })) +
      field('التاريخ', input('date', todayISO(), { type: 'date' })) +
      field('طريقة الدفع', select('method', [{ v: 'cash', t: 'نقدي (الخزينة)' }, { v: 'card', t: 'بطاقة / بنك' }], 'cash')) +
      field('ملاحظات', input('notes', '')) +
    '</div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveQuickVoucher', kind, p.id) + '>حفظ</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  return openModal(q.title + asText(p.name), body, foot, { cls: 'voucher-dlg' });
}

function saveQuickVoucher(btn, kind, partyId) {
  const mask = btn.closest('.mask');
  if (!mask || mask.dataset.saving) return;
  const q = QUICK_VOUCHERS[kind];
  const f = readForm(mask);
  let v;
  try { v = createVoucher({ kind, partyId, amount: f.amount, date: f.date, method: f.method, notes: f.notes }); } catch (e) {
    toast(e.message, 'bad');
    return;
  }
  mask.dataset.saving = '1';
  closeModal(mask.id);
  render();
  toast(q.done + v.number + ' · الرصيد الآن ' + fmtMoney(partyKind(q.party).balance(partyId)), 'ok');
}

function quickReceipt(customerId) { return openQuickVoucher('receipt', customerId); }
function quickPayment(supplierId) { return openQuickVoucher('payment', supplierId); }

registerCalls({ askCancelVoucher, openVoucher, setAccountFilter });
registerActions({
  saveVoucher: (el, ev, kind) => saveVoucher(el, kind),
  confirmCancelVoucher: (el, ev, id) => confirmCancelVoucher(el, id),
  saveQuickVoucher: (el, ev, kind, id) => saveQuickVoucher(el, kind, id),
  // A party card's quick voucher button, which opens the voucher and not the card's party.
  quickReceiptOnly: (el, ev, id) => { ev.stopPropagation(); quickReceipt(id); },
  quickPaymentOnly: (el, ev, id) => { ev.stopPropagation(); quickPayment(id); },
});
