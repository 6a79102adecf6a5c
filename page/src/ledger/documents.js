'use strict';
// What a document means, for the figures and for the writers alike: an invoice's totals (kept
// for a saved one), the account an invoice or voucher moves and an invoice's cash and card parts,
// the kinds of voucher, and a return's sign, its cash effect and the approved returns.

import { coll } from '../core/collections.js';
import { listFor } from '../core/records.js';
import { S } from '../core/state.js';
import { num, r2 } from '../core/values.js';
import { isApproved } from './common.js';
import { LEDGER } from './memo.js';

export function invoiceTotals(inv) {
  let qp = 0, disc = 0, cost = 0;
  for (const l of inv.lines || []) {
    qp += num(l.qty) * num(l.price);
    disc += num(l.discount);
    cost += num(l.costTotal);
  }
  const extra = num(inv.extraDiscount);
  const total = r2(qp - disc - extra);
  const paid = r2(inv.paid);
  const c = r2(cost);
  return { sub: r2(qp), discount: r2(disc + extra), total, paid, remaining: r2(total - paid), cost: c, profit: r2(total - c) };
}

// The totals of a saved invoice. Its lines never change after saving, so they are kept, also
// across `invalidateLedger`, for as long as the record shows the same lines, amounts and revision
// (a record replaced or changed by a pull is worked out again).
export function savedTotals(inv) {
  const hit = LEDGER.totals.get(inv);
  if (hit && hit.lines === inv.lines && hit.paid === inv.paid && hit.extra === inv.extraDiscount && hit.rev === inv.rev) return hit.t;
  return keepTotals(inv, invoiceTotals(inv));
}

// Keeps an invoice's totals for savedTotals, as worked out by whoever wrote it.
export function keepTotals(inv, t) {
  LEDGER.totals.set(inv, { lines: inv.lines, paid: inv.paid, extra: inv.extraDiscount, rev: inv.rev, t });
  return t;
}

export const VOUCHER_KINDS = {
  receipt: { kind: 'receipt', label: 'سند قبض', dir: 1, party: 'customer', prefix: 'RC' },
  payment: { kind: 'payment', label: 'سند صرف', dir: -1, party: 'supplier', prefix: 'PV' },
  expense: { kind: 'expense', label: 'مصروف', dir: -1, party: null, prefix: 'EX' },
  income: { kind: 'income', label: 'إيراد آخر', dir: 1, party: null, prefix: 'IN' },
};

const UNKNOWN_VOUCHER = { kind: null, label: 'سند غير معروف النوع', dir: 0, party: null, prefix: '' };

export function isVoucherKind(kind) { return Object.prototype.hasOwnProperty.call(VOUCHER_KINDS, kind); }

export function voucherMeta(kind) { return isVoucherKind(kind) ? VOUCHER_KINDS[kind] : UNKNOWN_VOUCHER; }

export function voucherLabel(kind) { return voucherMeta(kind).label; }

export function voucherDir(kind) { return voucherMeta(kind).dir; }

export function invAcct(inv) { return inv && inv.acct === 'card' ? 'card' : 'cash'; }

export function invCashPart(inv) {
  if (inv.paymentType === 'mixed') return r2(inv.paidCash);
  return invAcct(inv) === 'cash' ? r2(inv.paid) : 0;
}

export function invCardPart(inv) {
  if (inv.paymentType === 'mixed') return r2(inv.paidCard);
  return invAcct(inv) === 'card' ? r2(inv.paid) : 0;
}

export function voucherAcct(v) { return v && v.method && v.method !== 'cash' ? 'card' : 'cash'; }

export const RETURN_KINDS_KNOWN = ['sale_return', 'purchase_return'];

export function retSign(r) { return num(r.sign) || 1; }

export function approvedReturns(type) {
  if (S.db) listFor('returns');
  return coll('returns').filter((r) => isApproved(r) && (!type || r.type === type));
}

export function returnCashEffect(r) {
  const s = retSign(r);
  if (r.refundMethod === 'credit') return { acct: null, amount: 0 };
  let amount = r2(num(r.total) * s);
  const acct = r.refundMethod === 'card' ? 'card' : 'cash';
  if (r.type === 'sale_return') amount = -amount;
  return { acct, amount: amount === 0 ? 0 : amount };
}
