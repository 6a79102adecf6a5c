'use strict';
// Returns against invoices, their refunds, and their reversal.

import { audit, listFor, nextCode, stamp } from '../core/records.js';
import { queueKey } from '../core/store-state.js';
import { fmtQty, nowISO, num, r2, r4, todayISO, uid } from '../core/values.js';
import {
  GUARD_MS, asText, creatorFields, ledgerCommit, ledgerError, liveRecord,
} from './common.js';
import { RETURN_KINDS_KNOWN, invAcct, retSign } from './documents.js';
import { addReturnFigures, docFigures, invoiceOf, returnQtyOf } from './figures.js';
import { docsLive } from './memo.js';
import { addMove } from './stock.js';

// The last return recorded, so that a second press within GUARD_MS records nothing.
const RETURN_GUARD = { sig: null, at: 0 };

export const REFUND_LABEL = { cash: 'نقدية', card: 'بطاقة', credit: 'على الحساب' };

export function invoiceReturns(invoiceId) {
  return (docFigures().returnsByInvoice.get(invoiceId) || []).filter((r) => !r.reverses && retSign(r) > 0);
}

function firstLineOf(inv, productId) {
  return (inv && inv.lines || []).find((l) => l.productId === productId) || null;
}

export function returnableQty(invoiceId, productId) {
  const inv = invoiceOf(invoiceId);
  const line = firstLineOf(inv, productId);
  if (!line) return 0;
  return r4(num(line.qty) - returnQtyOf(invoiceId, productId));
}

export function returnRefundDefault(inv) {
  if (inv.paymentType === 'credit') return 'credit';
  return invAcct(inv) === 'card' ? 'card' : 'cash';
}

export function createReturn(input) {
  const inv = liveRecord('invoices', input.invoiceId);
  if (!inv) throw ledgerError('الفاتورة غير موجودة');
  if (inv.status !== 'approved') throw ledgerError('لا يمكن الإرجاع على فاتورة ملغاة');
  const sale = inv.type === 'sale';
  const kept = (Array.isArray(input.lines) ? input.lines : []).filter((l) => num(l.qty) > 0);
  if (!kept.length) throw ledgerError('حدد كمية لصنف واحد على الأقل');
  const sig = [inv.id, kept.map((l) => l.productId + ':' + num(l.qty)).join(','), input.reason || ''].join('|');
  if (RETURN_GUARD.sig === sig && Date.now() - RETURN_GUARD.at < GUARD_MS) throw ledgerError('تم تسجيل هذا المرتجع بالفعل');
  const lines = [];
  const taken = new Map(); // quantities of the same product on earlier lines of this return
  let running = 0;
  for (const k of kept) {
    const il = firstLineOf(inv, k.productId);
    if (!il) throw ledgerError('الصنف ليس في الفاتورة');
    const q = num(k.qty);
    const before = taken.get(k.productId) || 0;
    const available = r4(returnableQty(inv.id, k.productId) - before);
    if (q > available + 0.0001) {
      throw ledgerError('لا يمكن إرجاع ' + fmtQty(q) + ' من "' + asText(il.name) + '": المتاح للإرجاع ' + fmtQty(available));
    }
    taken.set(k.productId, before + q);
    const price = num(il.price);
    const costUnit = num(il.costUnit);
    const line = { productId: il.productId, code: il.code, name: il.name, unit: il.unit, qty: q, price, discount: 0,
      total: r2(q * price), costUnit, costTotal: r2(q * costUnit) };
    running += line.total;
    lines.push(line);
  }
  const total = r2(running);
  const refundMethod = input.refundMethod || returnRefundDefault(inv);
  const live = docsLive();
  const number = nextCode('returns', 'R-');
  const at = nowISO();
  const ret = {
    id: uid('ret_'), type: sale ? 'sale_return' : 'purchase_return', number, date: input.date || todayISO(),
    invoiceId: inv.id, invoiceNumber: inv.number, partyId: inv.partyId || null, partyName: inv.partyName || '',
    warehouseId: inv.warehouseId, lines, total, refundMethod, reason: input.reason || '', sign: 1, status: 'approved',
    rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(ret, true);
  Object.assign(ret, creatorFields());
  for (const l of lines) {
    addMove({ productId: l.productId, warehouseId: inv.warehouseId, qty: sale ? l.qty : -l.qty, unitCost: l.costUnit,
      kind: sale ? 'sale_return' : 'purchase_return', refType: 'return', refId: ret.id, date: ret.date,
      note: (sale ? 'مرتجع مبيعات ' : 'مرتجع مشتريات ') + number });
  }
  listFor('returns').push(ret);
  queueKey('returns', ret.id);
  audit('return', 'returns', ret.id, number, { invoice: inv.number, total, refund: refundMethod });
  ledgerCommit(live, (d) => addReturnFigures(d, ret, 1));
  RETURN_GUARD.sig = sig;
  RETURN_GUARD.at = Date.now();
  return ret;
}

export function reverseReturn(id, reason) {
  const r = liveRecord('returns', id);
  if (!r) throw ledgerError('المرتجع غير موجود');
  if (r.status !== 'approved') throw ledgerError('المرتجع ملغى بالفعل');
  if (r.reversedBy) throw ledgerError('هذا المرتجع معكوس بالفعل');
  if (r.reverses || retSign(r) < 0) throw ledgerError('هذا المستند عكس لمرتجع ولا يمكن عكسه');
  if (!RETURN_KINDS_KNOWN.includes(r.type)) throw ledgerError('نوع غير معروف');
  const sale = r.type === 'sale_return';
  const live = docsLive();
  const number = nextCode('returns', 'R-');
  const at = nowISO();
  const rev = {
    id: uid('ret_'), type: r.type, number, date: todayISO(), invoiceId: r.invoiceId, invoiceNumber: r.invoiceNumber,
    partyId: r.partyId || null, partyName: r.partyName || '', warehouseId: r.warehouseId,
    lines: (r.lines || []).map((l) => Object.assign({}, l)), total: r.total, refundMethod: r.refundMethod,
    reason: 'عكس ' + r.number + (reason ? ' · ' + reason : ''), sign: -1, reverses: r.id, status: 'approved',
    rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(rev, true);
  rev.createdByUid = creatorFields().createdByUid;
  for (const l of rev.lines) {
    addMove({ productId: l.productId, warehouseId: r.warehouseId, qty: sale ? -num(l.qty) : num(l.qty), unitCost: num(l.costUnit),
      kind: sale ? 'sale_return_cancel' : 'purchase_return_cancel', refType: 'return', refId: rev.id, date: rev.date,
      note: 'عكس مرتجع ' + r.number });
  }
  listFor('returns').push(rev);
  queueKey('returns', rev.id);
  r.reversedBy = rev.id;
  r.reversedAt = nowISO();
  stamp(r, false);
  queueKey('returns', r.id);
  audit('reverse', 'returns', r.id, r.number, { by: number, reason: reason || '' });
  ledgerCommit(live, (d) => addReturnFigures(d, rev, 1));
  return rev;
}
