'use strict';
// Vouchers and the two money accounts (cash box and card), expense categories, and documents of
// unknown kind (the kinds of voucher are ledger/documents.js's).

import { byId, coll } from '../core/collections.js';
import { audit, listFor, nextCode, stamp } from '../core/records.js';
import { S } from '../core/state.js';
import { queueKey } from '../core/store-state.js';
import { nowISO, num, r2, todayISO, uid } from '../core/values.js';
import {
  GUARD_MS, asText, creatorFields, isApproved, ledgerCommit, ledgerError, liveRecord,
} from './common.js';
import {
  RETURN_KINDS_KNOWN, VOUCHER_KINDS, approvedReturns, invCardPart, invCashPart, isVoucherKind,
  returnCashEffect, voucherAcct, voucherLabel, voucherMeta,
} from './documents.js';
import { addVoucherFigures, docFigures } from './figures.js';
import { LEDGER, docsLive } from './memo.js';
import { MOVE_KINDS_KNOWN } from './move-table.js';
import { undoId } from './undo-ids.js';

const DEFAULT_EXPENSE_CATS = ['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة'];
// Which kind a voucher of each kind is reversed into; receipts and payments are cancelled instead.
const VOUCHER_REVERSAL = { expense: 'income', income: 'expense' };

const VOUCHER_GUARD = { sig: null, at: 0 };

function approvedInvoices(type) {
  return coll('invoices').filter((r) => isApproved(r) && (!type || r.type === type));
}
export function approvedVouchers(kind) {
  return coll('vouchers').filter((r) => isApproved(r) && (!kind || r.kind === kind));
}

export function createVoucher(input) {
  const kind = input.kind;
  if (!isVoucherKind(kind)) throw ledgerError('نوع سند غير معروف');
  const meta = VOUCHER_KINDS[kind];
  const amount = r2(input.amount);
  if (!(amount > 0)) throw ledgerError('المبلغ يجب أن يكون أكبر من صفر');
  const sig = [kind, amount, input.date || '', input.category || '', input.partyId || '', input.method || 'cash', input.notes || ''].join('|');
  const nowMs = Date.now();
  if (VOUCHER_GUARD.sig === sig && nowMs - VOUCHER_GUARD.at < GUARD_MS) throw ledgerError('تم تسجيل هذه العملية بالفعل');
  const number = nextCode(kind, meta.prefix + '-');
  const live = docsLive();
  const at = nowISO();
  const v = {
    id: input.id || uid('v_'), kind, number, date: input.date || todayISO(), amount, partyId: input.partyId || null, partyName: '',
    method: input.method || 'cash', category: input.category || '', notes: input.notes || '', status: 'approved',
    rev: 0, createdAt: at, updatedAt: at, reversalOf: input.reversalOf || null,
  };
  stamp(v, true);
  Object.assign(v, creatorFields());
  if (v.partyId && meta.party) {
    const p = byId(meta.party === 'customer' ? 'customers' : 'suppliers', v.partyId);
    v.partyName = p ? asText(p.name) : '';
  }
  if (meta.party && !v.partyId) throw ledgerError('اختر ' + (meta.party === 'customer' ? 'العميل' : 'المورد'));
  listFor('vouchers').push(v);
  queueKey('vouchers', v.id);
  audit('approve', 'vouchers', v.id, number, { kind, amount });
  ledgerCommit(live, (d) => addVoucherFigures(d, v, 1));
  VOUCHER_GUARD.sig = sig;
  VOUCHER_GUARD.at = Date.now();
  return v;
}

export function cancelVoucher(id, reason) {
  const v = liveRecord('vouchers', id);
  if (!v) throw ledgerError('السند غير موجود');
  if (v.status === 'cancelled') throw ledgerError('السند ملغى بالفعل');
  const reversal = v.reversedBy ? byId('vouchers', v.reversedBy) : null;
  if (isApproved(reversal)) throw ledgerError('لا يمكن إلغاء سند معكوس؛ ألغِ سند العكس أولاً');
  const live = docsLive();
  const counted = isApproved(v);
  v.status = 'cancelled';
  v.cancelReason = reason || '';
  v.cancelledAt = nowISO();
  stamp(v, false);
  queueKey('vouchers', v.id);
  // Cancelling a reversing voucher puts the reversed one back as it was, open to a new reversal.
  const original = v.reversalOf ? byId('vouchers', v.reversalOf) : null;
  if (original && original.reversedBy === v.id) {
    delete original.reversedBy;
    delete original.reversedAt;
    stamp(original, false);
    queueKey('vouchers', original.id);
  }
  audit('cancel', 'vouchers', v.id, v.number, { reason: reason || '' });
  ledgerCommit(live, (d) => { if (counted) addVoucherFigures(d, v, -1); });
  return v;
}

// The id of a voucher's next reversal: fixed by the voucher and by how many reversals it had
// (a cancelled reversal leaves the voucher open to another).
function reversalIdOf(v) {
  const before = coll('vouchers').filter((x) => x && x.reversalOf === v.id).length;
  return undoId('v_', 'rev', v.id, before || undefined);
}

export function reverseVoucher(id, reason) {
  const v = liveRecord('vouchers', id);
  if (!v) throw ledgerError('السند غير موجود');
  if (v.status !== 'approved') throw ledgerError('لا يمكن عكس سند غير معتمد');
  if (v.reversedBy) throw ledgerError('هذا السند معكوس بالفعل');
  const into = VOUCHER_REVERSAL[v.kind];
  if (!into) throw ledgerError('سندات القبض والصرف تُلغى ولا تُعكس');
  const nv = createVoucher({
    id: reversalIdOf(v), kind: into, amount: v.amount, date: todayISO(), method: v.method || 'cash',
    category: 'عكس ' + (v.category || voucherLabel(v.kind)), partyId: v.partyId || null,
    notes: 'عكس ' + v.number + (reason ? ' · ' + reason : ''), reversalOf: v.id,
  });
  v.reversedBy = nv.id;
  v.reversedAt = nowISO();
  stamp(v, false);
  queueKey('vouchers', v.id);
  audit('reverse', 'vouchers', v.id, v.number, { by: nv.number, reason: reason || '' });
  ledgerCommit(docsLive());
  return nv;
}

export function unknownDocuments() {
  const out = [];
  const raw = (v) => (v === undefined || v === null ? '(بدون حقل النوع)' : String(v));
  for (const v of coll('vouchers')) {
    if (!v || v.deleted === true || isVoucherKind(v.kind)) continue;
    out.push({ coll: 'vouchers', id: v.id, raw: raw(v.kind), number: v.number || v.id, amount: num(v.amount), at: v.date || '' });
  }
  for (const r of coll('returns')) {
    if (!r || r.deleted === true || RETURN_KINDS_KNOWN.includes(r.type)) continue;
    out.push({ coll: 'returns', id: r.id, raw: raw(r.type), number: r.number || r.id, amount: num(r.total), at: r.date || '' });
  }
  for (const m of coll('stockmoves')) {
    if (!m || m.deleted === true || MOVE_KINDS_KNOWN.includes(m.kind)) continue;
    out.push({ coll: 'stockmoves', id: m.id, raw: raw(m.kind), number: m.note || m.id, amount: num(m.qty), at: m.date || '' });
  }
  return out;
}

export function mapVoucherKind(id, kind) {
  const v = byId('vouchers', id);
  if (!v) throw ledgerError('المستند غير موجود');
  if (!isVoucherKind(kind)) throw ledgerError('نوع غير معروف');
  if (isVoucherKind(v.kind)) throw ledgerError('نوع هذا السند معروف بالفعل');
  const live = docsLive();
  const from = v.kind === undefined || v.kind === null ? null : String(v.kind);
  v.kind = kind;
  stamp(v, false);
  queueKey('vouchers', v.id);
  audit('fix_kind', 'vouchers', v.id, v.number || '', { from, to: kind });
  ledgerCommit(live, (d) => { if (isApproved(v)) addVoucherFigures(d, v, 1); });
  return v;
}

function accountBalance(acct) {
  return r2(docFigures().accounts[acct === 'card' ? 'card' : 'cash']);
}
export function cashBalance() { return accountBalance('cash'); }
export function cardBalance() { return accountBalance('card'); }
export function treasuryBalance() { return r2(cashBalance() + cardBalance()); }

export function accountMoves() {
  docFigures();
  if (LEDGER.moves) return LEDGER.moves.slice();
  const out = [];
  const add = (doc, kind, label, amount, dir, acct) => out.push({ date: doc.date, at: doc.createdAt, kind, label, ref: doc.number, amount, dir, acct });
  for (const type of ['sale', 'purchase']) {
    const label = type === 'sale' ? 'فاتورة مبيعات ' : 'فاتورة مشتريات ';
    const dir = type === 'sale' ? 1 : -1;
    for (const inv of approvedInvoices(type)) {
      const cash = invCashPart(inv), card = invCardPart(inv);
      if (cash !== 0) add(inv, type, label + inv.number, cash, dir, 'cash');
      if (card !== 0) add(inv, type, label + inv.number, card, dir, 'card');
    }
  }
  for (const r of approvedReturns()) {
    if (!RETURN_KINDS_KNOWN.includes(r.type)) continue;
    const e = returnCashEffect(r);
    if (!e.acct || e.amount === 0) continue;
    add(r, r.type, (r.type === 'sale_return' ? 'مرتجع مبيعات ' : 'مرتجع مشتريات ') + r.number, Math.abs(e.amount), e.amount > 0 ? 1 : -1, e.acct);
  }
  for (const v of approvedVouchers()) {
    const meta = voucherMeta(v.kind);
    add(v, v.kind, meta.label + ' ' + v.number + (v.partyName ? ' · ' + v.partyName : ''), num(v.amount), meta.dir, voucherAcct(v));
  }
  const keyed = out.map((e, i) => [asText(e.date) + '\u0000' + asText(e.at), i, e]);
  keyed.sort((a, b) => (a[0] < b[0] ? 1 : a[0] > b[0] ? -1 : a[1] - b[1]));
  LEDGER.moves = keyed.map((k) => k[2]);
  return LEDGER.moves.slice();
}

// The memoised movement list itself, to key a memo on: the same value until a document changes.
export function accountMovesKey() {
  docFigures();
  if (!LEDGER.moves) accountMoves();
  return LEDGER.moves;
}

export function accountMovesWithBalance() {
  const st = S.db.settings || {};
  const bal = { cash: r2(st.openingCash), card: r2(st.openingCard) };
  const oldest = accountMoves().reverse().map((e) => {
    if (e.dir === 1) bal[e.acct] = r2(bal[e.acct] + e.amount);
    else if (e.dir === -1) bal[e.acct] = r2(bal[e.acct] - e.amount);
    return Object.assign({}, e, { balance: bal[e.acct] });
  });
  return oldest.reverse();
}

export function expenseCats() {
  const st = S.db.settings;
  if (!Array.isArray(st.expenseCategories) || st.expenseCategories.length === 0) st.expenseCategories = DEFAULT_EXPENSE_CATS.slice();
  return st.expenseCategories;
}

export function addExpenseCategory(name) {
  const n = asText(name).trim();
  if (!n) throw ledgerError('اكتب اسم الفئة');
  const list = expenseCats();
  if (list.includes(n)) throw ledgerError('هذه الفئة موجودة');
  list.push(n);
  const st = S.db.settings;
  st.rev = num(st.rev) + 1;
  st.updatedAt = nowISO();
  ledgerCommit(docsLive());
  return n;
}
