'use strict';
// Returns against invoices, their refunds, and their reversal.

import { audit, listFor, nextCode, stamp, update } from '../core/records.js';
import { queueKey } from '../core/store-state.js';
import { fmtQty, nowISO, num, r2, r4, todayISO, uid } from '../core/values.js';
import {
  GUARD_MS, asText, creatorFields, ledgerCommit, ledgerError, liveRecord,
} from './common.js';
import { RETURN_KINDS_KNOWN, invAcct, retSign } from './documents.js';
import { addReturnFigures, docFigures, invoiceOf, returnQtyOf } from './figures.js';
import { docsLive } from './memo.js';
import { addMove } from './stock.js';
import { undoId } from './undo-ids.js';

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

// Quantities of a return already taken back, by product: its earlier reversals, an excess
// reversal among them.
function reversedQty(r) {
  const out = new Map();
  for (const x of docFigures().returnsByInvoice.get(r.invoiceId) || []) {
    if (x.reverses !== r.id) continue;
    for (const l of x.lines || []) out.set(l.productId, r4((out.get(l.productId) || 0) + num(l.qty)));
  }
  return out;
}

function reversibleReturn(id) {
  const r = liveRecord('returns', id);
  if (!r) throw ledgerError('المرتجع غير موجود');
  if (r.status !== 'approved') throw ledgerError('المرتجع ملغى بالفعل');
  if (r.reversedBy) throw ledgerError('هذا المرتجع معكوس بالفعل');
  if (r.reverses || retSign(r) < 0) throw ledgerError('هذا المستند عكس لمرتجع ولا يمكن عكسه');
  if (!RETURN_KINDS_KNOWN.includes(r.type)) throw ledgerError('نوع غير معروف');
  return r;
}

// Writes the reversal of `qty` (product id → quantity; null: all that is left) of return `r`: the record, with an id
// fixed by the return and by how many reversals it had, and its moves, with ids fixed by the
// reversal. The return counts as reversed once nothing of it is left.
function writeReversal(r, qty, reasonText, auditReason) {
  const sale = r.type === 'sale_return';
  // What is left to reverse of each product (a product may stand on several lines), and what this
  // reversal takes of it.
  const left = new Map();
  for (const l of r.lines || []) left.set(l.productId, r4((left.get(l.productId) || 0) + num(l.qty)));
  for (const [productId, q] of reversedQty(r)) left.set(productId, r4((left.get(productId) || 0) - q));
  const want = new Map();
  for (const [productId, q] of left) want.set(productId, qty ? Math.min(q, num(qty.get(productId))) : q);
  const lines = [];
  for (const l of r.lines || []) {
    const q = r4(Math.min(num(l.qty), want.get(l.productId)));
    if (!(q > 0.00005)) continue;
    want.set(l.productId, r4(want.get(l.productId) - q));
    left.set(l.productId, r4(left.get(l.productId) - q));
    lines.push(Object.assign({}, l, { qty: q, total: r2(q * num(l.price)), costTotal: r2(q * num(l.costUnit)) }));
  }
  if (!lines.length) throw ledgerError('لا توجد كمية متبقية لعكسها');
  const whole = [...left.values()].every((q) => q <= 0.00005);
  const live = docsLive();
  const number = nextCode('returns', 'R-');
  const at = nowISO();
  const earlier = (docFigures().returnsByInvoice.get(r.invoiceId) || []).filter((x) => x.reverses === r.id).length;
  const rev = {
    id: undoId('ret_', 'rev', r.id, earlier || undefined), type: r.type, number, date: todayISO(), invoiceId: r.invoiceId,
    invoiceNumber: r.invoiceNumber, partyId: r.partyId || null, partyName: r.partyName || '', warehouseId: r.warehouseId,
    lines, total: r2(lines.reduce((t, l) => t + l.total, 0)), refundMethod: r.refundMethod,
    reason: reasonText, sign: -1, reverses: r.id, status: 'approved', rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(rev, true);
  rev.createdByUid = creatorFields().createdByUid;
  rev.lines.forEach((l, place) => {
    addMove({ id: undoId('m_', 'rev', rev.id, place), productId: l.productId, warehouseId: r.warehouseId,
      qty: sale ? -num(l.qty) : num(l.qty), unitCost: num(l.costUnit),
      kind: sale ? 'sale_return_cancel' : 'purchase_return_cancel', refType: 'return', refId: rev.id, date: rev.date,
      note: 'عكس مرتجع ' + r.number });
  });
  listFor('returns').push(rev);
  queueKey('returns', rev.id);
  if (whole) {
    r.reversedBy = rev.id;
    r.reversedAt = nowISO();
    stamp(r, false);
    queueKey('returns', r.id);
  }
  audit('reverse', 'returns', r.id, r.number, { by: number, reason: auditReason || '' });
  ledgerCommit(live, (d) => addReturnFigures(d, rev, 1));
  return rev;
}

export function reverseReturn(id, reason) {
  const r = reversibleReturn(id);
  return writeReversal(r, null, 'عكس ' + r.number + (reason ? ' · ' + reason : ''), reason);
}

// Takes back the part of a return beyond what its invoice sold (`excess`: product id →
// quantity), as the owner decides when returns made on several devices exceed the invoice.
export function reverseReturnExcess(id, excess) {
  const r = reversibleReturn(id);
  const reason = 'زيادة عن المباع';
  return writeReversal(r, excess, 'عكس ' + r.number + ' · ' + reason, reason);
}

// The excess the owner chose to keep on an invoice, by product (see keepReturnExcess).
function keptExcess(list) {
  const out = new Map();
  for (const r of list) for (const k of Array.isArray(r.keptExcess) ? r.keptExcess : []) {
    if (k && k.productId) out.set(k.productId, r4((out.get(k.productId) || 0) + num(k.qty)));
  }
  return out;
}

// Invoices returned beyond what they sold: returns made on several devices before they saw each
// other's, or against an invoice cancelled meanwhile (which then sells nothing). For each, the
// latest return still open to a reversal that takes part in the excess, and per product what the
// invoice sells, what was returned in all (net of reversals) and the excess beyond the two and
// any excess the owner kept. Returns of kinds this version does not know are left out.
export function overReturns() {
  const out = [];
  for (const [invoiceId, list] of docFigures().returnsByInvoice) {
    const inv = invoiceOf(invoiceId);
    if (!inv || !list.some((r) => RETURN_KINDS_KNOWN.includes(r.type))) continue;
    const cancelled = inv.status !== 'approved';
    const kept = keptExcess(list);
    const open = list.filter((r) => RETURN_KINDS_KNOWN.includes(r.type) && !r.reverses && retSign(r) > 0 && !r.reversedBy)
      .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)) || String(b.id).localeCompare(String(a.id)));
    const products = new Set();
    for (const r of list) for (const l of r.lines || []) products.add(l.productId);
    const lines = [];
    for (const productId of products) {
      const il = firstLineOf(inv, productId);
      const sold = cancelled || !il ? 0 : num(il.qty);
      const returned = returnQtyOf(invoiceId, productId);
      const excess = r4(returned - sold - (kept.get(productId) || 0));
      if (excess > 0.0001) lines.push({ productId, name: il ? asText(il.name) : '', sold, returned, excess });
    }
    if (!lines.length) continue;
    const ret = open.find((r) => (r.lines || []).some((l) => lines.some((x) => x.productId === l.productId)));
    if (ret) out.push({ invoice: inv, ret, cancelled, lines });
  }
  return out;
}

// The owner keeps an excess return as it is: the excess is written on the return, so that no
// device lists it again.
export function keepReturnExcess(id, lines) {
  const r = liveRecord('returns', id);
  if (!r) throw ledgerError('المرتجع غير موجود');
  const keptExcess = (Array.isArray(r.keptExcess) ? r.keptExcess : []).concat(
    lines.map((l) => ({ productId: l.productId, qty: r4(l.excess) })));
  return update('returns', id, { keptExcess });
}
