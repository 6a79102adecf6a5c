'use strict';
// The cashier's basket: its state, the sale warehouse, finding products by code or name, adding
// and editing lines, the basket's total (the invoice's own), and who is selling.

import { registerActions, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { S, lsGet, lsSet } from '../core/state.js';
import { toast } from '../core/toast.js';
import { matchText, num, numOrNull, r2, r4, todayISO } from '../core/values.js';
import { asText, isApproved, liveRecord } from '../ledger/common.js';
import { invoiceTotals, savedTotals } from '../ledger/documents.js';
import { lineNet } from '../ledger/invoices.js';
import { docFiguresHeld } from '../ledger/memo.js';
import { permGuard } from '../shell/notices.js';

// The cashier screen's redraws, put here by pos/cashier.js: the basket's edits draw through them.
export const BASKET_VIEW = { redraw() {}, redrawLine() {} };

export const POS_PAY = { cash: 'نقدي', card: 'بطاقة', credit: 'آجل' };
const POS_HITS_MAX = 6;

// The label of a payment kind, or `other` for a kind the cashier does not offer.
export function posPayLabel(kind, other) { return Object.prototype.hasOwnProperty.call(POS_PAY, kind) ? POS_PAY[kind] : other; }

function posDefaults() {
  return { lines: [], q: '', pick: null, pay: 'cash', received: '', cardPart: '', partyId: '', busy: false, pending: null, shownTotal: null };
}

export function posState() {
  if (!S.pos) S.pos = posDefaults();
  return S.pos;
}

export function posClear() { S.pos = posDefaults(); return S.pos; }

// A sold basket back as the open sale, tied to its recorded sale (which could not be stored).
export function posKeepBasket(basket, pending) { S.pos = Object.assign(basket, { pending }); return S.pos; }

// The till's warehouse: the one chosen on this device while it is live, else the first live one.
const POS_WH_KEY = 'zelta.pos.warehouse';
export function posWhId() {
  const chosen = lsGet(POS_WH_KEY);
  if (chosen && liveRecord('warehouses', chosen)) return chosen;
  const w = coll('warehouses').find((x) => x && x.deleted !== true);
  return w ? w.id : '';
}

function posSetWarehouse(id) {
  if (!liveRecord('warehouses', id) || posLocked()) { BASKET_VIEW.redraw(); return; }
  try { lsSet(POS_WH_KEY, id); } catch (e) { toast('تعذر حفظ اختيار المخزن على هذا الجهاز', 'bad'); }
  BASKET_VIEW.redraw();
}

export function posLineNet(line) { return lineNet(line); }

// The basket's figures exactly as the invoice will have them: the total is invoiceTotals of the
// basket lines (one rounding of the sum, not a sum of rounded line nets); the count is of lines
// (1.5 kg and one bottle are two items).
export function posTotals() {
  const lines = posState().lines;
  return { total: invoiceTotals({ lines, paid: 0 }).total, count: lines.length };
}

export function posProductByCode(code) {
  const c = matchText(code).trim();
  if (!c) return null;
  return coll('products').find((p) => p && p.deleted !== true &&
    (matchText(p.barcode).trim() === c || matchText(p.code).trim() === c)) || null;
}

export function posHits(q) {
  const t = matchText(q).trim();
  if (!t) return [];
  const out = [];
  for (const p of coll('products')) {
    if (!p || p.deleted === true) continue;
    if (matchText(p.name).includes(t) || matchText(p.code).includes(t) || matchText(p.barcode).includes(t)) {
      out.push(p);
      if (out.length === POS_HITS_MAX) break;
    }
  }
  return out;
}

export function posLine(id) { return posState().lines.find((l) => l.productId === id) || null; }

// While a recorded sale waits to be stored (its write failed), its basket stays as it was: the
// next confirmation stores that sale, never a second one. Emptying the cashier lets it go; it is
// still written by the next save.
const POS_PENDING = 'هذا البيع مسجل ولم يُحفظ بعد. اضغط الدفع ثم إتمام البيع لإعادة حفظه، أو ابدأ بيعاً جديداً';
function posLocked() {
  if (!posState().pending) return false;
  toast(POS_PENDING, 'bad');
  return true;
}

export function posAdd(id, qty) {
  const p = liveRecord('products', id);
  if (!p) return;
  if (posLocked()) return;
  const st = posState();
  const q = num(qty) || 1;
  const line = posLine(p.id);
  if (line) line.qty = r4(num(line.qty) + q);
  else {
    st.lines.push({ productId: p.id, name: asText(p.name), code: asText(p.code), unit: asText(p.unit), qty: r4(q),
      price: r2(p.salePrice), discount: 0 });
  }
  st.q = '';
  st.pick = null;
  BASKET_VIEW.redraw();
}

// Quantity and price edits: text that cannot be read as a number keeps the old value.
const POS_FIELDS = {
  qty: (v) => r4(Math.max(0, v)),
  price: (v) => r2(Math.max(0, v)),
};

function posSet(id, field, value) {
  const line = posLine(id);
  if (!line || !Object.prototype.hasOwnProperty.call(POS_FIELDS, field)) return;
  if (field === 'price' && !permGuard('price_edit')) { BASKET_VIEW.redraw(); return; }
  const n = numOrNull(value);
  if (n !== null && !posLocked()) {
    line[field] = POS_FIELDS[field](n);
    if (!(line.qty > 0)) { posDrop(id); BASKET_VIEW.redraw(); return; }
  }
  BASKET_VIEW.redrawLine(id);
}

function posStep(id, delta) {
  const line = posLine(id);
  if (!line) return;
  posSet(id, 'qty', r4(num(line.qty) + num(delta)));
}

function posDrop(id) {
  const st = posState();
  st.lines = st.lines.filter((l) => l.productId !== id);
}

function posDel(id) {
  if (!posLocked()) posDrop(id);
  BASKET_VIEW.redraw();
}

export function posEmpty() { posClear(); BASKET_VIEW.redraw(); }

function posMe() {
  if (S.session && S.session.uid) return S.session.uid;
  return S.actorId || '';
}

// Today's sales made by me, newest first. The scan over every invoice is kept for the same list,
// user and day, and carried on over invoices appended since (a sale here, a pulled one). A saved
// invoice changes in place only in what is read afresh here (status, deleted flag, amounts); the
// scan starts over when the list is replaced or shrinks, and when the document figures were built
// anew since it ran.
const MY_TODAY = { list: null, upTo: 0, docs: null, me: null, day: null, found: [] };

export function myTodaySales() {
  const list = coll('invoices');
  const me = posMe();
  const day = todayISO();
  const m = MY_TODAY;
  const docs = docFiguresHeld();
  if (m.list !== list || m.me !== me || m.day !== day || m.upTo > list.length || (docs && m.docs && docs !== m.docs)) {
    m.list = list; m.me = me; m.day = day; m.upTo = 0; m.found = [];
  }
  if (docs) m.docs = docs;
  for (let i = m.upTo; i < list.length; i++) {
    const inv = list[i];
    if (inv && inv.date === day && inv.type === 'sale' && inv.deleted !== true &&
      (inv.createdByUid ? inv.createdByUid === me : inv.createdBy === me)) m.found.push(inv);
  }
  m.upTo = list.length;
  return m.found.filter((inv) => inv.deleted !== true).reverse().sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}

// The count and the total of today's own approved sales (a cancelled one is in neither), for the
// cashier's foot line.
export function myTodaySummary() {
  let count = 0, total = 0;
  for (const inv of myTodaySales()) if (isApproved(inv)) { count++; total += savedTotals(inv).total; }
  return { count, total: r2(total) };
}

// A basket line's buttons and fields: data-args carries the product's id (and for a field, which
// one); a field's action reads the field's value.
registerCalls({ posAdd, posDel, posStep });
registerActions({
  posSetWarehouse: (el) => posSetWarehouse(el.value),
  posSet: (el, ev, id, field) => posSet(id, field, el.value),
});
