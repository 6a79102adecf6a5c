'use strict';
// Vouchers and the two money accounts (cash box and card), expense categories, and documents of
// unknown kind.

const VOUCHER_KINDS = {
  receipt: { kind: 'receipt', label: 'سند قبض', dir: 1, party: 'customer', prefix: 'RC' },
  payment: { kind: 'payment', label: 'سند صرف', dir: -1, party: 'supplier', prefix: 'PV' },
  expense: { kind: 'expense', label: 'مصروف', dir: -1, party: null, prefix: 'EX' },
  income: { kind: 'income', label: 'إيراد آخر', dir: 1, party: null, prefix: 'IN' },
};
const UNKNOWN_VOUCHER = { kind: null, label: 'سند غير معروف النوع', dir: 0, party: null, prefix: '' };
const DEFAULT_EXPENSE_CATS = ['إيجار', 'رواتب', 'كهرباء', 'مواصلات', 'متنوعة'];
// Which kind a voucher of each kind is reversed into; receipts and payments are cancelled instead.
const VOUCHER_REVERSAL = { expense: 'income', income: 'expense' };

const VOUCHER_GUARD = { sig: null, at: 0 };
const RETURN_GUARD = { sig: null, at: 0 };
const GUARD_MS = 4000;

function isVoucherKind(kind) { return Object.prototype.hasOwnProperty.call(VOUCHER_KINDS, kind); }
function voucherMeta(kind) { return isVoucherKind(kind) ? VOUCHER_KINDS[kind] : UNKNOWN_VOUCHER; }
function voucherLabel(kind) { return voucherMeta(kind).label; }
function voucherDir(kind) { return voucherMeta(kind).dir; }

function approvedInvoices(type) {
  return coll('invoices').filter((r) => isApproved(r) && (!type || r.type === type));
}
function approvedVouchers(kind) {
  return coll('vouchers').filter((r) => isApproved(r) && (!kind || r.kind === kind));
}

function invAcct(inv) { return inv && inv.acct === 'card' ? 'card' : 'cash'; }
function invCashPart(inv) {
  if (inv.paymentType === 'mixed') return r2(inv.paidCash);
  return invAcct(inv) === 'cash' ? r2(inv.paid) : 0;
}
function invCardPart(inv) {
  if (inv.paymentType === 'mixed') return r2(inv.paidCard);
  return invAcct(inv) === 'card' ? r2(inv.paid) : 0;
}
function voucherAcct(v) { return v && v.method && v.method !== 'cash' ? 'card' : 'cash'; }

function createVoucher(input) {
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
    id: uid('v_'), kind, number, date: input.date || todayISO(), amount, partyId: input.partyId || null, partyName: '',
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

function cancelVoucher(id, reason) {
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

function reverseVoucher(id, reason) {
  const v = liveRecord('vouchers', id);
  if (!v) throw ledgerError('السند غير موجود');
  if (v.status !== 'approved') throw ledgerError('لا يمكن عكس سند غير معتمد');
  if (v.reversedBy) throw ledgerError('هذا السند معكوس بالفعل');
  const into = VOUCHER_REVERSAL[v.kind];
  if (!into) throw ledgerError('سندات القبض والصرف تُلغى ولا تُعكس');
  const nv = createVoucher({
    kind: into, amount: v.amount, date: todayISO(), method: v.method || 'cash',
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

function unknownDocuments() {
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

function mapVoucherKind(id, kind) {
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
function cashBalance() { return accountBalance('cash'); }
function cardBalance() { return accountBalance('card'); }
function treasuryBalance() { return r2(cashBalance() + cardBalance()); }

function accountMoves() {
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

function accountMovesWithBalance() {
  const st = S.db.settings || {};
  const bal = { cash: r2(st.openingCash), card: r2(st.openingCard) };
  const oldest = accountMoves().reverse().map((e) => {
    if (e.dir === 1) bal[e.acct] = r2(bal[e.acct] + e.amount);
    else if (e.dir === -1) bal[e.acct] = r2(bal[e.acct] - e.amount);
    return Object.assign({}, e, { balance: bal[e.acct] });
  });
  return oldest.reverse();
}

function expenseCats() {
  const st = S.db.settings;
  if (!Array.isArray(st.expenseCategories) || st.expenseCategories.length === 0) st.expenseCategories = DEFAULT_EXPENSE_CATS.slice();
  return st.expenseCategories;
}

function addExpenseCategory(name) {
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
