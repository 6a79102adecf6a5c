'use strict';
// The cashier screen: the code field with its match list, the basket lines, the pay bar and the
// day's own sales line; scanning and typing in the code field.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active } from '../core/collections.js';
import { can } from '../core/profiles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtMoney, fmtNum, fmtQty, num } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import { stockOf } from '../ledger/stock.js';
import { MODALS } from '../shell/dialogs.js';
import { render } from '../shell/render.js';
import { SCREENS, SHORTCUT_NOTES } from '../shell/screens.js';
import {
  BASKET_VIEW, myTodaySummary, posAdd, posHits, posLine, posLineNet, posProductByCode, posState,
  posTotals, posWhId,
} from './basket.js';
import { POS_CAM } from './camera.js';

function posHitsHTML(q) {
  const hits = posHits(q);
  if (!hits.length) return '';
  const wh = posWhId();
  const pick = posState().pick;
  return hits.map((p, i) => '<button class="pos-hit' + (i === pick ? ' on' : '') + '" type="button"' + actHTML('posAdd', p.id) + '>' +
    '<b>' + esc(p.name) + '</b><span>' + esc(p.code) + ' · ' + fmtNum(p.salePrice) + ' · متاح ' +
    fmtQty(wh ? stockOf(p.id, wh) : 0) + '</span></button>').join('');
}

function posLineHTML(l) {
  const id = l.productId;
  const price = can('price_edit')
    ? '<input class="inp num pl-price" type="text" inputmode="decimal" autocomplete="off" aria-label="السعر" value="' +
      esc(fmtInputNum(l.price)) + '"' + actHTML({ change: 'posSet' }, id, 'price') + '>'
    : '<span class="pl-price pl-fixed">' + fmtNum(l.price) + '</span>';
  return '<div class="pos-line" data-product="' + esc(l.productId) + '">' +
    '<div class="pl-top"><div class="pl-name">' + esc(l.name) + '</div>' +
      '<button class="pl-del" type="button" aria-label="حذف"' + actHTML('posDel', id) + '>×</button></div>' +
    '<div class="pl-bot"><div class="pl-step">' +
      '<button type="button" aria-label="إنقاص"' + actHTML('posStep', id, -1) + '>−</button>' +
      '<input class="inp num pl-qty" type="text" inputmode="decimal" autocomplete="off" aria-label="الكمية" value="' +
        esc(fmtInputNum(l.qty)) + '"' + actHTML({ change: 'posSet' }, id, 'qty') + '>' +
      '<button type="button" aria-label="زيادة"' + actHTML('posStep', id, 1) + '>+</button></div>' +
      price +
      '<div class="pl-total">' + fmtMoney(posLineNet(l)) + '</div></div>' +
  '</div>';
}

// A stored number as the cashier edits it: no grouping, no trailing zeros.
export function fmtInputNum(n) { return String(num(n)); }

function posCartHTML(lines) {
  if (!lines.length) {
    return '<div class="pos-empty"><div class="sym">⌨</div><div>امسح باركود أو اكتب اسم الصنف ثم اضغط إضافة</div>' +
      '<div class="mini">البيع يُسجل فاتورة مبيعات حقيقية ويخصم من المخزون</div></div>';
  }
  return lines.map(posLineHTML).join('');
}

SCREENS.pos = function () {
  const st = posState();
  const t = posTotals();
  const wh = liveRecord('warehouses', posWhId());
  const today = myTodaySummary();
  const cam = POS_CAM ? '<button class="btn ico" type="button" title="مسح بالكاميرا" aria-label="مسح بالكاميرا"' + actHTML('posCamera') + '>📷</button>' : '';
  return '<div class="pos">' +
    '<div class="pos-head"><div class="pos-scan">' +
      '<input class="inp" id="pos-code" type="text" autocomplete="off" dir="auto" placeholder="امسح الباركود أو اكتب اسم/كود الصنف" value="' +
        esc(st.q) + '"' + actHTML({ input: 'posSearch', keydown: 'posCodeKey' }) + '>' +
      '<button class="btn p" type="button" data-key="Enter"' + actHTML('posScan') + '>إضافة</button>' + cam +
    '</div><div class="pos-hits" id="pos-hits">' + posHitsHTML(st.q) + '</div></div>' +
    '<div class="pos-cart" id="pos-cart">' + posCartHTML(st.lines) + '</div>' +
    '<div class="pos-pay pos-bar"><div class="pp-sum"><span id="pos-count">' + posCountText(t, wh) + '</span>' +
      '<b id="pos-total">' + fmtMoney(t.total) + '</b></div>' + posWarehouseHTML(wh) +
      '<button class="btn p pp-btn" id="pos-pay-btn" type="button" data-key="F2"' + actHTML('posPay') + (st.lines.length ? '' : ' disabled') + '>الدفع</button></div>' +
    '<div class="pos-foot row">مبيعاتك اليوم: ' + today.count + ' فاتورة · ' + fmtMoney(today.total) +
      '<button class="btn sm" type="button"' + actHTML('go', 'mysales') + '>التفاصيل</button>' +
      '<button class="btn sm" type="button" title="اختصارات لوحة المفاتيح" data-key="F1"' + actHTML('shortcutsHelp') + '>⌨</button></div>' +
  '</div>';
};

// The till's warehouse, chosen on the pay bar when the shop has more than one.
function posWarehouseHTML(wh) {
  const list = active('warehouses');
  if (list.length < 2) return '';
  return '<select class="inp pp-wh" id="pos-wh" aria-label="مخزن البيع"' + actHTML({ change: 'posSetWarehouse' }) + '>' +
    list.map((w) => '<option value="' + esc(w.id) + '"' + (wh && w.id === wh.id ? ' selected' : '') + '>' + esc(w.name) + '</option>').join('') +
    '</select>';
}

SCREENS.pos_after = function () { posFocusCode(); };

// The code field focused with the caret at its end, unless a dialog is open over the cashier.
export function posFocusCode() {
  if (MODALS.length) return;
  const el = document.getElementById('pos-code');
  if (!el) return;
  el.focus();
  el.setSelectionRange(el.value.length, el.value.length);
}

// The count of lines, and the warehouse sold from when the bar has no warehouse choice showing it.
function posCountText(t, wh) {
  return fmtQty(t.count) + ' صنف' + (wh && active('warehouses').length < 2 ? ' · ' + esc(wh.name) : '');
}

// The whole page again (the cashier behind a dialog too), the code field showing what is typed
// (nothing after a product was added) and focused.
// A redraw asked for while one is under way (a field's change event fired as the redraw removes
// the field) runs once that one is done.
const POS_DRAW = { busy: false, again: false };
export function posRedraw() {
  if (POS_DRAW.busy) { POS_DRAW.again = true; return; }
  POS_DRAW.busy = true;
  try {
    do { POS_DRAW.again = false; if (S.route === 'pos') render(); } while (POS_DRAW.again);
  } finally { POS_DRAW.busy = false; }
  // The redraw gives a focused box back what was typed in it; the code field shows the state's.
  const el = document.getElementById('pos-code');
  if (el) el.value = posState().q;
  posFocusCode();
}

// The payment dialog's opening, put here by pos/payment.js (which draws on this file).
export const POS_PAYING = { open() {} };

// The code field's keys: the arrows move the choice among the matches, Enter adds the chosen
// match or what is typed, and Enter on an empty field (a scanner never sends one) opens the
// payment; F2 opens it from anywhere on the till.
const POS_CODE_KEYS = {
  ArrowDown: () => posPick(1),
  ArrowUp: () => posPick(-1),
  Enter: () => { if (asText(document.getElementById('pos-code').value).trim()) posScan(); else POS_PAYING.open(); },
};

function posCodeKey(e) {
  const run = POS_CODE_KEYS[e.key];
  if (!run) return;
  e.preventDefault();
  run();
}

function posPick(step) {
  const st = posState();
  const n = posHits(st.q).length;
  if (!n) return;
  st.pick = st.pick === null ? (step > 0 ? 0 : n - 1) : (st.pick + step + n) % n;
  posDrawHits();
}

function posDrawHits() {
  const box = document.getElementById('pos-hits');
  if (box) box.innerHTML = posHitsHTML(posState().q);
}

// Typing redraws the match list alone, so that every key costs a few products, not a page.
function posSearch(text) {
  const st = posState();
  st.q = asText(text);
  st.pick = null;
  posDrawHits();
}

function posScan() {
  const el = document.getElementById('pos-code');
  const text = el ? el.value : posState().q;
  const picked = posState().pick;
  if (picked !== null) {
    const hit = posHits(text)[picked];
    if (hit) return posAdd(hit.id, 1);
  }
  const p = posProductByCode(text);
  if (p) return posAdd(p.id, 1);
  const hits = posHits(text);
  if (hits.length === 1) return posAdd(hits[0].id, 1);
  toast(hits.length > 1 ? 'أكثر من صنف مطابق، اختر من القائمة' : 'لا يوجد صنف بهذا الكود أو الاسم', 'bad');
}

// One line edited in place: its fields, its net and the bar, so that the button the cashier
// reaches for next is still the same element when the click lands.
function posRedrawLine(id) {
  const line = posLine(id);
  const el = document.querySelector('.pos-line[data-product="' + CSS.escape(id) + '"]');
  if (!line || !el || POS_DRAW.busy) { posRedraw(); return; }
  const qty = el.querySelector('.pl-qty');
  const price = el.querySelector('input.pl-price');
  if (qty) qty.value = fmtInputNum(line.qty);
  if (price) price.value = fmtInputNum(line.price);
  el.querySelector('.pl-total').innerHTML = fmtMoney(posLineNet(line));
  const t = posTotals();
  const count = document.getElementById('pos-count');
  if (count) count.innerHTML = posCountText(t, liveRecord('warehouses', posWhId()));
  const total = document.getElementById('pos-total');
  if (total) total.innerHTML = fmtMoney(t.total);
}
Object.assign(BASKET_VIEW, { redraw: () => posRedraw(), redrawLine: (id) => posRedrawLine(id) });

SHORTCUT_NOTES.pos = { title: 'نقطة البيع', rows: [
  ['↑ ↓', 'اختيار صنف من القائمة'], ['Enter', 'إضافة الصنف المكتوب أو المختار'],
  ['Enter (والحقل فارغ) / F2', 'الدفع'], ['Enter / F2', 'إتمام البيع في نافذة الدفع'], ['Esc', 'رجوع / بيع جديد بعد الفاتورة'],
] };

// F2 opens the payment from anywhere on the till while no dialog is open (the payment dialog
// takes its own keys).
document.addEventListener('keydown', (e) => {
  if (e.key !== 'F2' || S.route !== 'pos' || MODALS.length) return;
  e.preventDefault();
  POS_PAYING.open();
});

// The cashier's actions: the code field searches as it is typed into and adds on Enter; the
// add button adds what it holds. (The basket's lines run the basket's actions, the pay button
// the payment's, the camera button the camera's.)
registerCalls({ posScan });
registerActions({
  posSearch: (el) => posSearch(el.value),
  posCodeKey: (el, ev) => posCodeKey(ev),
});
