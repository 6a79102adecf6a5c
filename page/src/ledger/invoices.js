'use strict';
// Sales and purchase invoices: creation with their stock moves, and cancellation (their totals
// are ledger/documents.js's).

import { byId } from '../core/collections.js';
import { audit, listFor, nextInvoiceNo, stamp } from '../core/records.js';
import { queueKey } from '../core/store-state.js';
import { nowISO, num, r2, r4, todayISO, uid } from '../core/values.js';
import {
  asText, creatorFields, isApproved, ledgerCommit, ledgerError, liveRecord,
} from './common.js';
import { invoiceTotals, keepTotals } from './documents.js';
import { addInvoiceFigures, returnQtyOf } from './figures.js';
import { docsLive } from './memo.js';
import {
  addMove, allOrNothing, avgCostOf, enoughStock, placeNewMove, shortStockMessage, stockOf,
} from './stock.js';
import { undoId } from './undo-ids.js';

export const PAYMENT_LABEL = { cash: 'نقدي', card: 'بطاقة', credit: 'آجل', mixed: 'مختلط' };

export function lineNet(line) { return r2(num(line.qty) * num(line.price) - num(line.discount)); }

// The cash and card parts of a mixed payment. Without a split the whole paid amount goes to the
// cash box; with one, the parts must add up to the paid amount, which may be left out.
function mixedSplit(input) {
  const cash = r2(input.paidCash), card = r2(input.paidCard);
  const given = input.paid !== undefined && input.paid !== null && input.paid !== '';
  const paid = r2(input.paid);
  if (cash === 0 && card === 0) return { paid, paidCash: paid, paidCard: 0 };
  if (!given || paid === 0) return { paid: r2(cash + card), paidCash: cash, paidCard: card };
  if (Math.abs(r2(cash + card) - paid) >= 0.005) throw ledgerError('مجموع المدفوع نقداً وبالبطاقة يجب أن يساوي المبلغ المدفوع');
  return { paid, paidCash: cash, paidCard: card };
}

export function createInvoice(input) {
  const type = input.type;
  if (type !== 'sale' && type !== 'purchase') throw ledgerError('نوع فاتورة غير معروف');
  const live = docsLive();
  const lines = Array.isArray(input.lines) ? input.lines : [];
  if (!lines.length) throw ledgerError('أضف صنفاً واحداً على الأقل');
  const at = nowISO();
  const paymentType = input.paymentType || 'cash';
  const inv = {
    id: uid('inv_'), type, number: '', date: input.date || todayISO(), partyId: input.partyId || null, partyName: '',
    warehouseId: input.warehouseId, lines: [], extraDiscount: r2(input.extraDiscount), paid: r2(input.paid),
    paymentType, acct: input.acct || (paymentType === 'card' ? 'card' : 'cash'), notes: input.notes || '',
    status: 'approved', total: 0, rev: 0, createdAt: at, updatedAt: at,
  };
  stamp(inv, true);
  Object.assign(inv, creatorFields());
  const party = inv.partyId ? byId(type === 'sale' ? 'customers' : 'suppliers', inv.partyId) : null;
  inv.partyName = party ? asText(party.name) : '';
  const split = paymentType === 'mixed' ? mixedSplit(input) : null;
  if (split) { inv.paid = split.paid; inv.paidCash = split.paidCash; inv.paidCard = split.paidCard; }
  const wh = liveRecord('warehouses', inv.warehouseId);
  if (!wh) throw ledgerError('اختر المخزن');
  const moves = allOrNothing(() => {
    const written = [];
    for (const given of lines) {
      const p = liveRecord('products', given.productId);
      if (!p) throw ledgerError('صنف غير موجود');
      const q = num(given.qty);
      if (!(q > 0)) throw ledgerError('الكمية يجب أن تكون أكبر من صفر');
      const price = num(given.price);
      const discount = num(given.discount);
      const net = r2(q * price - discount);
      const line = { productId: p.id, code: asText(p.code), name: asText(p.name), unit: asText(p.unit), qty: q, price, discount, total: net };
      if (type === 'sale') {
        const available = stockOf(p.id, wh.id);
        if (!enoughStock(available, q)) {
          throw ledgerError(shortStockMessage(p, wh, available));
        }
        let c = avgCostOf(p.id);
        if (!c) c = num(p.purchasePrice);
        line.costUnit = r4(c);
        line.costTotal = r2(q * c);
        written.push(placeNewMove({ productId: p.id, warehouseId: wh.id, qty: -q, unitCost: line.costUnit, kind: 'sale',
          refType: 'invoice', refId: inv.id, date: inv.date, note: 'فاتورة مبيعات ' }));
      } else {
        line.costUnit = r4(net / q);
        line.costTotal = net;
        written.push(placeNewMove({ productId: p.id, warehouseId: wh.id, qty: q, unitCost: line.costUnit, kind: 'purchase',
          refType: 'invoice', refId: inv.id, date: inv.date, note: 'فاتورة مشتريات ' }));
      }
      inv.lines.push(line);
    }
    return written;
  });
  // The number is taken once every check has passed: a refused invoice uses none.
  const number = nextInvoiceNo(type);
  inv.number = number;
  for (const m of moves) m.note += number;
  const t = invoiceTotals(inv);
  inv.total = t.total;
  if (inv.paid > t.total) {
    const excess = r2(inv.paid - t.total);
    inv.paid = t.total;
    Object.assign(t, { paid: t.total, remaining: 0 });
    if (split) {
      // Change is given back from the cash part first.
      const fromCash = Math.min(excess, Math.max(0, inv.paidCash));
      inv.paidCash = r2(inv.paidCash - fromCash);
      inv.paidCard = r2(inv.paidCard - (excess - fromCash));
    }
  }
  // A cash sale paid with more than its total keeps the amount handed over, for its receipt.
  const received = r2(input.received);
  if (type === 'sale' && paymentType === 'cash' && received > inv.paid) inv.received = received;
  keepTotals(inv, t);
  listFor('invoices').push(inv);
  for (const m of moves) queueKey('stockmoves', m.id);
  queueKey('invoices', inv.id);
  audit('approve', 'invoices', inv.id, number, { type, total: t.total });
  ledgerCommit(live, (d) => { if (d.invoiceById && !d.invoiceById.has(inv.id)) d.invoiceById.set(inv.id, inv); addInvoiceFigures(d, inv, 1); });
  return inv;
}

export function cancelInvoice(id, reason) {
  const inv = liveRecord('invoices', id);
  if (!inv) throw ledgerError('الفاتورة غير موجودة');
  if (inv.status === 'cancelled') throw ledgerError('الفاتورة ملغاة بالفعل');
  for (const l of inv.lines || []) {
    if (returnQtyOf(inv.id, l.productId) > 0.00005) {
      throw ledgerError('لا يمكن إلغاء فاتورة عليها مرتجعات؛ اعكس المرتجعات أولاً');
    }
  }
  const live = docsLive();
  const counted = isApproved(inv);
  const sale = inv.type === 'sale';
  (inv.lines || []).forEach((l, place) => {
    addMove({ id: undoId('m_', 'cancel', inv.id, place), productId: l.productId, warehouseId: inv.warehouseId, qty: sale ? num(l.qty) : -num(l.qty),
      unitCost: num(l.costUnit), kind: sale ? 'sale_cancel' : 'purchase_cancel', refType: 'invoice', refId: inv.id,
      date: todayISO(), note: 'إلغاء فاتورة ' + inv.number });
  });
  inv.status = 'cancelled';
  inv.cancelReason = reason || '';
  inv.cancelledAt = nowISO();
  stamp(inv, false);
  queueKey('invoices', inv.id);
  audit('cancel', 'invoices', inv.id, inv.number, { reason: reason || '' });
  ledgerCommit(live, (d) => { if (counted) addInvoiceFigures(d, inv, -1); });
  return inv;
}
