'use strict';
// Customers and suppliers: the two list screens, their add and edit dialogs, the account
// statement dialog and the picker that leads to it.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { byId, coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { collator, esc, fmtDate, fmtMoney, fmtNum, matchText, num } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { customerBalance, partyTotals, supplierBalance } from '../ledger/figures.js';
import { AUTO_CODE, masterAccess, masterDefaults, saveMaster } from '../ledger/masters.js';
import { partyStatement, statementDirection } from '../ledger/statements.js';
import { closeModal, closeTopModal, formValues, openModal } from '../shell/dialogs.js';
import { field, input, readForm } from '../shell/form-fields.js';
import { HOME_ACTIONS } from '../shell/home.js';
import {
  compareText, listHTML, listIndex, listMatches, listSearchHTML, searchText,
} from '../shell/lists.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { RECORD_OPENERS } from '../shell/quick-search.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';

// What differs between the two kinds of party, one row each.
const PARTY_KINDS = {
  customer: {
    coll: 'customers', route: 'customers', query: 'custQuery', balance: (id) => customerBalance(id), colour: true,
    newBtn: '+ عميل جديد', sub: 'الرصيد يشمل الرصيد الافتتاحي والفواتير والسندات',
    owed: 'المستحق لك: ', prepaid: 'مقدم: ', balTitle: 'الرصيد', quick: { label: 'سند قبض', act: 'quickReceiptOnly' },
    empty: 'لا يوجد عملاء بعد. اضغط "عميل جديد" لإضافة أول عميل.',
    newTitle: 'عميل جديد', editTitle: 'تعديل عميل', nameLabel: 'الاسم', namePh: 'اسم العميل',
    word: 'عميل', one: 'العميل', some: 'عميلاً', debitNote: 'مبيعاتك عليه', creditNote: 'ما دفعه لك',
  },
  supplier: {
    coll: 'suppliers', route: 'suppliers', query: 'supQuery', balance: (id) => supplierBalance(id), colour: false,
    newBtn: '+ مورد جديد', sub: 'المستحق للمورد = الرصيد الافتتاحي + المشتريات - المدفوع',
    owed: 'المستحق للموردين: ', prepaid: 'مقدم لهم: ', balTitle: 'المستحق', quick: { label: 'سند صرف', act: 'quickPaymentOnly' },
    empty: 'لا يوجد موردون بعد.',
    newTitle: 'مورد جديد', editTitle: 'تعديل مورد', nameLabel: 'اسم المورد', namePh: 'اسم المورد أو الشركة',
    word: 'مورد', one: 'المورد', some: 'مورداً', debitNote: 'ما دفعته له', creditNote: 'مشترياتك منه',
  },
};

const PARTY_SEARCH_KEYS = ['name', 'code', 'phone', 'address'];

export function partyKind(kind) { return PARTY_KINDS[kind === 'supplier' ? 'supplier' : 'customer']; }

// The parties of a kind that are not deleted, ordered by code; their search text is name, code,
// phone and address.
export function partyIndex(kind) {
  const k = partyKind(kind);
  return listIndex('party-' + k.coll, coll(k.coll), { compare: (a, b) => compareText(asText(a.code), asText(b.code)),
    order: 'code', text: (r) => searchText(r, PARTY_SEARCH_KEYS) });
}

// A balance in bold: red when the customer owes, green otherwise; suppliers are never coloured.
function partyBalanceHTML(k, bal) {
  const cls = k.colour ? (bal > 0 ? ' class="t-bad"' : ' class="t-ok"') : '';
  return '<b' + cls + '>' + esc(fmtMoney(bal)) + '</b>';
}

function partyButtonsHTML(kind, k, p, withEdit) {
  // The card's buttons run their own action only, not the card's.
  return (withEdit ? '<button class="btn sm" type="button"' + actHTML('editPartyOnly', kind, p.id) + '>تعديل</button>' : '') +
    '<button class="btn sm" type="button"' + actHTML('partyStatementOnly', kind, p.id) + '>كشف حساب</button>' +
    '<button class="btn sm" type="button"' + actHTML(k.quick.act, p.id) + '>' + k.quick.label + '</button>';
}

function partyCardHTML(kind, k, p) {
  const bal = k.balance(p.id);
  const mid = [esc(p.code)];
  if (p.phone) mid.push('<span class="mono" dir="ltr">' + esc(p.phone) + '</span>');
  if (p.address) mid.push(esc(p.address));
  return '<div class="mcard"' + actHTML('openParty', kind, p.id) + '>' +
    '<div class="mc-top"><span class="mc-title">' + esc(p.name) + '</span><span class="spacer"></span>' +
      '<span class="mc-amt">' + partyBalanceHTML(k, bal) + '</span></div>' +
    '<div class="mc-mid">' + mid.join(' · ') + '</div>' +
    '<div class="mc-actions">' + partyButtonsHTML(kind, k, p, false) + '</div></div>';
}

function partyListScreen(kind) {
  const k = partyKind(kind);
  const q = asText(S.ui[k.query]);
  const rows = listMatches(partyIndex(kind), q);
  const totals = partyTotals(kind);
  const cols = [
    { t: 'الكود', k: 'code', w: '90px', cls: 'mono' },
    { t: 'الاسم', f: (p) => '<b>' + esc(p.name) + '</b>' + (p.notes ? '<div class="mini">' + esc(p.notes) + '</div>' : '') },
    { t: 'الهاتف', f: (p) => (p.phone ? '<span class="mono" dir="ltr">' + esc(p.phone) + '</span>' : '-') },
    { t: 'العنوان', f: (p) => esc(p.address || '-') },
    { t: k.balTitle, f: (p) => partyBalanceHTML(k, k.balance(p.id)), cls: 'num' },
    { t: '', f: (p) => partyButtonsHTML(kind, k, p, true), cls: 'act' },
  ];
  return pageHeader('', '<button class="btn p" type="button"' + actHTML('openParty', kind) + '>' + esc(k.newBtn) + '</button>', k.sub) +
    '<div class="card"><div class="card-h">' +
      listSearchHTML('q-' + k.route, q, 'بحث بالاسم أو الكود أو الهاتف', k.query) +
      '<div class="spacer"></div>' +
      '<span class="chip">' + esc(k.owed + fmtMoney(totals.owed)) + '</span>' +
      '<span class="chip gray">' + esc(k.prepaid + fmtMoney(totals.prepaid)) + '</span>' +
    '</div>' +
    listHTML(k.route, cols, rows, { empty: k.empty, sig: q, card: (p) => partyCardHTML(kind, k, p) }) +
    '</div>';
}

SCREENS.customers = () => partyListScreen('customer');
SCREENS.suppliers = () => partyListScreen('supplier');

// The add dialog (no id) or the edit dialog of a party.
function openParty(kind, id) {
  const k = partyKind(kind);
  const access = masterAccess(kind, id);
  if (access.mode === 'refused') { toast(access.message, 'bad'); return null; }
  const p = id ? byId(k.coll, id) : null;
  if (id && !p) return null;
  const v = p || masterDefaults(kind);
  const body = '<div class="form-grid">' +
    field('الكود', input('code', v.code || AUTO_CODE, { readonly: true })) +
    field(k.nameLabel, input('name', v.name, { ph: k.namePh })) +
    field('الهاتف', input('phone', v.phone, { dir: 'ltr' })) +
    field('العنوان', input('address', v.address)) +
    field('الرصيد الافتتاحي', input('openingBalance', num(v.openingBalance), { type: 'number', step: '0.01', num: true })) +
    field('ملاحظات', input('notes', v.notes)) +
  '</div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveParty', kind, id || '') + '>حفظ</button>' +
    '<button class="btn" type="button"' + actHTML('askCloseOwnModal') + '>إلغاء</button>';
  const typed = { at: '' };
  const mid = openModal(p ? k.editTitle : k.newTitle, body, foot, { cls: 'party-dlg', changed: () => formValues(mid) !== typed.at });
  typed.at = formValues(mid);
  return mid;
}

function openCustomer(id) { return openParty('customer', id); }
function openSupplier(id) { return openParty('supplier', id); }
Object.assign(RECORD_OPENERS, { customers: (id) => openCustomer(id), suppliers: (id) => openSupplier(id) });

function saveParty(btn, kind, id) {
  const mask = btn.closest('.mask');
  const f = readForm(mask);
  delete f.code;
  try { saveMaster(kind, id || null, f); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast('تم الحفظ', 'ok');
}

// The statement dialog of one party: its whole history with the running balance.
function partyStatementModal(kind, id) {
  if (!permGuard('accounts_view')) return null;
  const k = partyKind(kind);
  const st = partyStatement(kind, id);
  if (!st.party) { toast('الجهة غير موجودة', 'bad'); return null; }
  const p = st.party;
  const dir = statementDirection(kind, st.balance);
  const rowHTML = (r) => '<div class="st-row' + (r.opening ? ' open' : '') + '">' +
    '<div class="st-l1"><span>' + esc(r.date ? fmtDate(r.date) : '-') + '</span><b>' + esc(r.type) + '</b>' +
      (r.note ? '<span class="st-note">' + esc(r.note) + '</span>' : '') + '<span class="st-ref mono">' + esc(r.ref) + '</span></div>' +
    '<div class="st-l2">' +
      (num(r.debit) !== 0 ? '<span class="st-badge db">مدين ' + esc(fmtNum(r.debit)) + '</span>' : '') +
      (num(r.credit) !== 0 ? '<span class="st-badge cr">دائن ' + esc(fmtNum(r.credit)) + '</span>' : '') +
      '<span class="st-bal">' + esc(fmtNum(r.balance)) + '</span></div></div>';
  const body = '<div class="stmt-head"><span class="chip">' + esc(k.word + ' · ' + asText(p.code)) + '</span>' +
      (p.phone ? '<span class="chip gray" dir="ltr">' + esc(p.phone) + '</span>' : '') +
      '<span class="spacer"></span><span class="chip ' + dir.cls + '">' + esc(dir.word) + '</span></div>' +
    '<div class="stmt-legend mt-s"><span class="db">مدين: ' + esc(k.debitNote) + '</span><span class="cr">دائن: ' + esc(k.creditNote) + '</span></div>' +
    '<div class="stmt mt-s">' + listHTML('statement', [], st.rows, { item: rowHTML, sig: kind + '|' + p.id + '|' + st.rows.length }) + '</div>' +
    '<div class="stmt-close mt-s ' + dir.cls + '"><div class="sc-l">الرصيد الختامي · ' + esc(dir.word) + '</div>' +
      '<div class="sc-v">' + esc(fmtMoney(Math.abs(st.balance))) + '</div><div class="sc-s">' + esc(dir.text) + '</div></div>';
  const foot = '<button class="btn p" type="button"' + actHTML('printStatement', kind, p.id) + '>طباعة / PDF</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إغلاق</button>';
  return openModal('كشف حساب: ' + asText(p.name), body, foot, { wide: true, cls: 'stmt-dlg' });
}

// The party picker that leads to a statement: parties by name, matched on name, code and phone.
const PICK = { kind: 'customer' };

function pickIndex(kind) {
  const k = partyKind(kind);
  const cmp = collator().compare;
  return listIndex('pick-' + k.coll, coll(k.coll), { compare: (a, b) => cmp(asText(a.name), asText(b.name)), order: 'name',
    text: (r) => searchText(r, ['name', 'code', 'phone']) });
}

function pickRowHTML(p) {
  const k = partyKind(PICK.kind);
  const bal = k.balance(p.id);
  return '<button class="list-row pick-row" type="button"' + actHTML('pickChosen', p.id) + '>' +
    '<span class="lr-main"><b>' + esc(p.name) + '</b><span class="lr-sub">' + esc(p.code) +
      (p.phone ? ' · <span dir="ltr">' + esc(p.phone) + '</span>' : '') + '</span></span>' +
    '<b class="num ' + (bal > 0 ? 't-bad' : 't-muted') + '">' + esc(fmtMoney(bal)) + '</b></button>';
}

// A party is found by its name, code or phone, or by its balance as written (without the
// thousands separators).
function pickListHTML(q) {
  const index = pickIndex(PICK.kind);
  const needle = matchText(q).trim().replace(/,/g, '');
  const byText = new Set(listMatches(index, q));
  const balance = partyKind(PICK.kind).balance;
  const rows = needle ? index.rows.filter((p) => byText.has(p) || fmtNum(balance(p.id), 2).replace(/,/g, '').includes(needle)) : index.rows;
  return listHTML('pick', [], rows, { item: pickRowHTML, sig: q, empty: 'لا نتائج' });
}

function pickParty(kind) {
  if (!permGuard('accounts_view')) return null;
  const k = partyKind(kind);
  if (!pickIndex(kind).rows.length) { toast('أضف ' + k.some + ' أولاً', 'bad'); return null; }
  PICK.kind = kind === 'supplier' ? 'supplier' : 'customer';
  closeTopModal();
  const body = '<div class="search pick-search"><input class="inp" id="pick-q" type="text" autocomplete="off" placeholder="بحث بالاسم أو الكود"' + actHTML({ input: 'filterPick' }) + '></div>' +
    '<div id="pick-list" class="pick-list mt-s">' + pickListHTML('') + '</div>';
  const id = openModal('اختر ' + k.one, body, '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>',
    { cls: 'pick-dlg', after: () => { const i = document.getElementById('pick-q'); if (i) i.focus(); } });
  return id;
}

function filterPick(q) {
  const el = document.getElementById('pick-list');
  if (el) el.innerHTML = pickListHTML(q);
}

function pickChosen(id) {
  closeTopModal();
  partyStatementModal(PICK.kind, id);
}

function customerStatement() { return pickParty('customer'); }
function supplierStatement() { return pickParty('supplier'); }
Object.assign(HOME_ACTIONS, { customerStatement: () => customerStatement(), supplierStatement: () => supplierStatement() });
// The parties' actions. A card opens its party; the card's own buttons run theirs alone.
registerCalls({ openParty, pickChosen });
registerActions({
  saveParty: (el, ev, kind, id) => saveParty(el, kind, id),
  filterPick: (el) => filterPick(el.value),
  editPartyOnly: (el, ev, kind, id) => { ev.stopPropagation(); openParty(kind, id); },
  partyStatementOnly: (el, ev, kind, id) => { ev.stopPropagation(); partyStatementModal(kind, id); },
});
