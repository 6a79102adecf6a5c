'use strict';
// Stock documents of many lines: a count sheet (one count of a warehouse on a date) and a
// transfer of many products. Each takes one number and writes one audit row; its moves are those
// the single count and the single transfer write, with the same kinds, notes and references.

import { audit, nextCode } from '../core/records.js';
import { num, r4, todayISO, uid } from '../core/values.js';
import { asText, ledgerCommit, ledgerError, liveRecord } from './common.js';
import { docsLive } from './memo.js';
import {
  addMove, allOrNothing, avgCostOf, enoughStock, shortStockMessage, stockOf,
} from './stock.js';

function refuseRepeats(lines, what) {
  const seen = new Set();
  for (const l of lines) {
    if (seen.has(l.productId)) throw ledgerError('الصنف ' + asText(liveRecord('products', l.productId).name) + ' مكرر في ' + what);
    seen.add(l.productId);
  }
}

function liveProducts(lines) {
  for (const l of lines) if (!liveRecord('products', l.productId)) throw ledgerError('صنف غير موجود');
}

// Counts many products of one warehouse: a gain or loss move for each line whose counted
// quantity differs from the stock on record, all under one count number; a line without a
// counted quantity (null, undefined or empty text) is not part of the count.
export function createCountSheet(input) {
  if (!liveRecord('warehouses', input.warehouseId)) throw ledgerError('اختر المخزن');
  const lines = (input.lines || []).filter((l) => l.counted !== null && l.counted !== undefined && asText(l.counted).trim() !== '');
  liveProducts(lines);
  refuseRepeats(lines, 'الجرد');
  const diffs = [];
  for (const l of lines) {
    const before = stockOf(l.productId, input.warehouseId);
    const after = num(l.counted);
    const diff = r4(after - before);
    if (Math.abs(diff) >= 0.0001) diffs.push({ productId: l.productId, before, after, diff });
  }
  if (!diffs.length) return { diff: 0, lines: 0 };
  const id = uid('sc_');
  const number = nextCode('count', 'CNT-');
  const date = input.date || todayISO();
  allOrNothing(() => {
    for (const d of diffs) {
      addMove({ productId: d.productId, warehouseId: input.warehouseId, qty: d.diff, unitCost: avgCostOf(d.productId),
        kind: d.diff > 0 ? 'count_gain' : 'count_loss', refType: 'count', refId: id, date, note: 'جرد ' + number });
    }
  });
  audit('count', 'stockmoves', id, number, { warehouseId: input.warehouseId, lines: diffs });
  ledgerCommit(docsLive());
  return { id, number, lines: diffs.length, diff: r4(diffs.reduce((t, d) => t + d.diff, 0)) };
}

// Moves many products from one warehouse to another under one transfer number; every line is
// checked before anything is written, and a line above what is available is refused by the
// product's name, the warehouse's name and the quantity there.
export function createTransferSheet(input) {
  if (input.fromId === input.toId) throw ledgerError('اختر مخزنين مختلفين');
  const from = liveRecord('warehouses', input.fromId);
  if (!from || !liveRecord('warehouses', input.toId)) throw ledgerError('اختر المخزن');
  const lines = (input.lines || []).map((l) => ({ productId: l.productId, qty: num(l.qty) }));
  if (!lines.length) throw ledgerError('أضف صنفاً واحداً على الأقل');
  liveProducts(lines);
  refuseRepeats(lines, 'التحويل');
  for (const l of lines) {
    const p = liveRecord('products', l.productId);
    if (!(l.qty > 0)) throw ledgerError('الكمية يجب أن تكون أكبر من صفر: ' + asText(p.name));
    const available = stockOf(l.productId, input.fromId);
    if (!enoughStock(available, l.qty)) throw ledgerError(shortStockMessage(p, from, available));
  }
  const id = uid('tr_');
  const number = nextCode('transfer', 'TR-');
  const date = input.date || todayISO();
  const notes = asText(input.notes).trim();
  allOrNothing(() => {
    for (const l of lines) {
      const base = { productId: l.productId, unitCost: avgCostOf(l.productId), refType: 'transfer', refId: id, date, note: 'تحويل ' + number };
      if (notes) base.notes = notes;
      addMove(Object.assign({}, base, { warehouseId: input.fromId, qty: -l.qty, kind: 'transfer_out' }));
      addMove(Object.assign({}, base, { warehouseId: input.toId, qty: l.qty, kind: 'transfer_in' }));
    }
  });
  audit('transfer', 'stockmoves', id, number, { fromId: input.fromId, toId: input.toId, lines });
  ledgerCommit(docsLive());
  return { id, number, lines: lines.length };
}
