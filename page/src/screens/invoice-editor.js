'use strict';
// The invoice editor: a new sales or purchase invoice written line by line and approved on
// saving. Products are picked through a search box per line with a short match list (code,
// barcode or name) over a list built once per editor; a change to one line redraws that line.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active } from '../core/collections.js';
import { can } from '../core/profiles.js';
import { toast } from '../core/toast.js';
import { esc, fmtMoney, fmtNum, fmtQty, matchText, num, r2, todayISO } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { createInvoice, lineNet } from '../ledger/invoices.js';
import { enoughStock, stockOf } from '../ledger/stock.js';
import { closeModal, confirmBox, openModal } from '../shell/dialogs.js';
import { NUMBER_BOX, field, input, readForm, select } from '../shell/form-fields.js';
import { searchText } from '../shell/lists.js';
import { permGuard } from '../shell/notices.js';
import { PARTY_PICK, fieldPickerHTML, markedHit, moveHitMark, shownHits } from '../shell/picker.js';
import { render } from '../shell/render.js';
import { isPhone } from '../shell/tables.js';
import { invoiceType, viewInvoice } from './invoices.js';
import { partyIndex } from './parties.js';
import { productIndex } from './products.js';

const PICK_HITS = 8;
const PAY_TYPES = [{ v: 'cash', t: 'نقدي' }, { v: 'credit', t: 'آجل' }, { v: 'mixed', t: 'مختلط' }];

// The open editor: its dialog, its type, the products it offers with their search texts, and
// whether the paid amount was typed (until then a cash invoice is paid its whole total).
const INV_EDITOR = { modal: null, type: 'sale', products: [], hay: [], byId: new Map(), paidTyped: false, touched: false };

function openSaleInvoice() { return openInvoiceEditor('sale'); }
function openPurchaseInvoice() { return openInvoiceEditor('purchase'); }

function invPrice(p, type) { return num(p[invoiceType(type).priceField]); }

function openInvoiceEditor(type) {
  const T = invoiceType(type);
  if (!permGuard(T.perm)) return null;
  const products = productIndex().rows;
  const warehouses = active('warehouses');
  const parties = partyIndex(type === 'purchase' ? 'supplier' : 'customer').rows;
  if (!products.length) { toast('أضف أصنافاً أولاً من شاشة الأصناف', 'bad'); return null; }
  if (!warehouses.length) { toast('أضف مخزناً أولاً', 'bad'); return null; }
  if (!parties.length) { toast('أضف ' + T.some + ' أولاً', 'bad'); return null; }
  INV_EDITOR.type = type;
  INV_EDITOR.products = products;
  INV_EDITOR.hay = products.map((p) => matchText(searchText(p, ['code', 'barcode', 'name'])));
  INV_EDITOR.byId = new Map(products.map((p) => [p.id, p]));
  INV_EDITOR.paidTyped = false;
  const first = products[0];
  window.__inv = { type, lines: [{ productId: first.id, qty: 1, price: invPrice(first, type), discount: 0 }],
    partyId: parties[0].id, warehouseId: warehouses[0].id, date: todayISO(), paid: 0, paidCash: 0, paidCard: 0,
    paymentType: 'cash', extraDiscount: 0, notes: '' };
  const inv = window.__inv;
  const head = (name, html) => html.replace('<select ', () => '<select' + actHTML({ change: 'setInvHead' }, name) + ' ')
    .replace('<input ', () => '<input' + actHTML({ change: 'setInvHead' }, name) + ' ');
  const body = '<div class="inv-head">' +
      field(T.party, head('partyId', fieldPickerHTML('inv-party', 'inv-party', parties, inv.partyId, PARTY_PICK))) +
      field('المخزن', head('warehouseId', select('inv-wh', warehouses.map((w) => ({ v: w.id, t: asText(w.name) })), inv.warehouseId))) +
      field('التاريخ', head('date', input('inv-date', inv.date, { type: 'date' }))) +
      field('نوع الدفع', head('paymentType', select('inv-pay', PAY_TYPES, inv.paymentType))) +
    '</div>' +
    '<div class="row inv-sec"><b>الأصناف</b><div class="spacer"></div><button class="btn sm" type="button"' + actHTML('addInvLine') + '>+ إضافة صنف</button></div>' +
    '<div class="inv-lines" id="inv-lines"' + actHTML({ scroll: 'hideInvPicks' }) + '></div>' +
    '<div class="inv-notes">' + input('notes', '', { ph: 'ملاحظة على الفاتورة (اختياري)' }) + '</div>';
  const foot = '<div class="inv-totals" id="inv-totals">' +
      '<span>عدد الأصناف</span><b id="inv-count">1</b>' +
      '<span>قبل الخصم</span><b id="inv-net" class="num">0.00</b>' +
      '<label for="inv-extra">خصم إضافي</label><input class="inp num" id="inv-extra" ' + NUMBER_BOX + ' step="0.01" value="0"' + actHTML({ input: 'setInvHead' }, 'extraDiscount') + '>' +
      '<label for="inv-paid">المدفوع</label><input class="inp num" id="inv-paid" ' + NUMBER_BOX + ' step="0.01" value="0"' + actHTML({ input: 'setInvHead' }, 'paid') + '>' +
      '<label for="inv-cash" class="inv-mixed" hidden>نقداً</label><input class="inp num inv-mixed" id="inv-cash" ' + NUMBER_BOX + ' step="0.01" value="0" hidden' + actHTML({ input: 'setInvSplit' }, 'paidCash') + '>' +
      '<label for="inv-card" class="inv-mixed" hidden>بالبطاقة</label><input class="inp num inv-mixed" id="inv-card" ' + NUMBER_BOX + ' step="0.01" value="0" hidden' + actHTML({ input: 'setInvSplit' }, 'paidCard') + '>' +
      '<span>المتبقي</span><b id="inv-rem" class="num">0.00</b>' +
      '<span class="big">الإجمالي</span><b id="inv-total" class="num big">0.00</b>' +
    '</div>' +
    '<button class="btn p" type="button"' + actHTML('saveInvoiceEditor') + '>حفظ واعتماد الفاتورة</button>' +
    '<button class="btn" type="button"' + actHTML('askCloseOwnModal') + '>إلغاء</button>';
  INV_EDITOR.touched = false;
  INV_EDITOR.modal = openModal(T.newTitle, body, foot, { wide: true, cls: 'inv', changed: () => INV_EDITOR.touched });
  renderInvLines();
  return INV_EDITOR.modal;
}

function invRoot() { return INV_EDITOR.modal && document.getElementById(INV_EDITOR.modal); }

function setInvHead(key, value) {
  const inv = window.__inv;
  if (!inv) return;
  INV_EDITOR.touched = true;
  if (key === 'extraDiscount' || key === 'paid') inv[key] = num(value); else inv[key] = value;
  if (key === 'paid') INV_EDITOR.paidTyped = true;
  if (key === 'paid') { inv.paidCash = r2(inv.paid - num(inv.paidCard)); setBoxValue('inv-cash', inv.paidCash); }
  if (key === 'paymentType') {
    const root = invRoot();
    if (root) root.querySelectorAll('.inv-mixed').forEach((el) => { el.hidden = value !== 'mixed'; });
    if (value === 'mixed') { inv.paidCash = r2(inv.paid - num(inv.paidCard)); setBoxValue('inv-cash', inv.paidCash); }
  }
  if (key === 'warehouseId') refreshInvAvailable();
  recalcInv();
}

// The two parts of a mixed payment always add up to the paid amount: the part typed is kept and
// the other follows.
function setInvSplit(key, value) {
  const inv = window.__inv;
  if (!inv) return;
  inv[key] = num(value);
  const other = key === 'paidCash' ? 'paidCard' : 'paidCash';
  inv[other] = r2(inv.paid - inv[key]);
  setBoxValue(other === 'paidCash' ? 'inv-cash' : 'inv-card', inv[other]);
}

function setBoxValue(id, v) { const el = document.getElementById(id); if (el && el !== document.activeElement) el.value = String(v); }

function invProductText(p) { return p ? asText(p.code) + ' - ' + asText(p.name) : ''; }

function invLineHTML(line, i) {
  const p = INV_EDITOR.byId.get(line.productId);
  const avail = stockOf(line.productId, window.__inv.warehouseId);
  const n = (field, v) => '<input class="inp num" ' + NUMBER_BOX + ' step="0.01" value="' + esc(v) + '"' +
    (field === 'price' && !mayEditPrice() ? ' readonly aria-readonly="true"' : '') + actHTML({ input: 'setInvLine' }, i, field) + '>';
  const pick = '<div class="prod-pick"><input class="inp pp-inp" type="text" autocomplete="off" value="' + esc(invProductText(p)) + '"' +
      actHTML({ focus: 'selectText', input: 'invPickSearch', keydown: 'invPickKey', blur: 'invPickBlur' }, i) + '>' +
    '<div class="pp-hits" hidden></div></div>';
  const del = '<button class="btn sm d" type="button" aria-label="حذف السطر"' + actHTML('delInvLine', i) + '>✕</button>';
  const total = '<b class="il-line-total num">' + esc(fmtNum(lineNet(line))) + '</b>';
  if (isPhone()) {
    return '<div class="inv-line" data-line="' + i + '"><div class="il-top">' + pick + del + '</div><div class="il-grid">' +
      '<label><span class="lbl">الكمية (متاح <span class="il-avail">' + esc(fmtQty(avail)) + '</span>)</span>' + n('qty', line.qty) + '</label>' +
      '<label><span class="lbl">السعر</span>' + n('price', line.price) + '</label>' +
      '<label><span class="lbl">خصم</span>' + n('discount', line.discount) + '</label></div>' +
      '<div class="il-total"><span>إجمالي السطر</span>' + total + '</div></div>';
  }
  return '<tr data-line="' + i + '"><td>' + pick + '</td><td class="num il-avail">' + esc(fmtQty(avail)) + '</td>' +
    '<td>' + n('qty', line.qty) + '</td><td>' + n('price', line.price) + '</td><td>' + n('discount', line.discount) + '</td>' +
    '<td class="num">' + total + '</td><td class="act">' + del + '</td></tr>';
}

function renderInvLines() {
  const el = document.getElementById('inv-lines');
  const inv = window.__inv;
  if (!el || !inv) return;
  const rows = inv.lines.map(invLineHTML).join('');
  el.innerHTML = isPhone() ? rows : '<table class="tbl inv-tbl"><thead><tr><th>الصنف</th><th>المتاح</th><th>الكمية</th><th>السعر</th><th>خصم</th>' +
    '<th>الإجمالي</th><th></th></tr></thead><tbody>' + rows + '</tbody></table>';
  recalcInv();
}

function invLineEl(i) { const root = invRoot(); return root && root.querySelector('[data-line="' + i + '"]'); }

function renderInvLine(i) {
  const el = invLineEl(i);
  if (!el) { renderInvLines(); return; }
  const t = document.createElement(isPhone() ? 'div' : 'tbody');
  t.innerHTML = invLineHTML(window.__inv.lines[i], i);
  el.replaceWith(t.firstElementChild);
  recalcInv();
}

function refreshInvAvailable() {
  const inv = window.__inv;
  inv.lines.forEach((l, i) => {
    const cell = invLineEl(i) && invLineEl(i).querySelector('.il-avail');
    if (cell) cell.textContent = fmtQty(stockOf(l.productId, inv.warehouseId));
  });
}

// A sale's prices are the products' own unless the profile may change prices, as at the till; a
// purchase's are the supplier's bill.
function mayEditPrice() { return INV_EDITOR.type !== 'sale' || can('price_edit'); }

function setInvLine(i, key, value) {
  const inv = window.__inv;
  const line = inv && inv.lines[i];
  if (!line) return;
  INV_EDITOR.touched = true;
  if (key === 'price' && !mayEditPrice()) { renderInvLine(i); return; }
  if (key === 'productId') {
    const p = INV_EDITOR.byId.get(value);
    if (!p) return;
    line.productId = p.id;
    line.price = invPrice(p, inv.type);
    renderInvLine(i);
    return;
  }
  line[key] = num(value);
  const cell = invLineEl(i) && invLineEl(i).querySelector('.il-line-total');
  if (cell) cell.textContent = fmtNum(lineNet(line));
  recalcInv();
}

function addInvLine() {
  const inv = window.__inv;
  const first = INV_EDITOR.products[0];
  inv.lines.push({ productId: first.id, qty: 1, price: invPrice(first, inv.type), discount: 0 });
  INV_EDITOR.touched = true;
  renderInvLines();
}

function delInvLine(i) {
  const inv = window.__inv;
  if (inv.lines.length <= 1) { toast('الفاتورة تحتاج صنفاً واحداً على الأقل', 'bad'); return; }
  inv.lines.splice(i, 1);
  INV_EDITOR.touched = true;
  renderInvLines();
}

function invFigures(inv) {
  let sub = 0, disc = 0;
  for (const l of inv.lines) { sub += num(l.qty) * num(l.price); disc += num(l.discount); }
  const net = r2(sub - disc);
  const raw = r2(net - num(inv.extraDiscount));
  return { net, raw, total: Math.max(0, raw), remaining: Math.max(0, r2(Math.max(0, raw) - num(inv.paid))) };
}

function recalcInv() {
  const inv = window.__inv;
  if (!inv) return;
  // An untyped paid amount is the whole total on a cash invoice and nothing on the others.
  if (!INV_EDITOR.paidTyped) {
    inv.paid = inv.paymentType === 'cash' ? invFigures(inv).total : 0;
    setBoxValue('inv-paid', inv.paid);
  }
  const f = invFigures(inv);
  const set = (id, v) => { const el = document.getElementById(id); if (el) el.textContent = v; };
  set('inv-count', String(inv.lines.length));
  set('inv-net', fmtNum(f.net));
  set('inv-rem', fmtNum(f.remaining));
  set('inv-total', fmtNum(f.total));
}

// The product search of one line: the first matches of code, barcode or name, an exact barcode
// or code first.
function invPickMatches(q) {
  const needle = matchText(q).trim();
  const { products, hay } = INV_EDITOR;
  if (!needle) return products.slice(0, PICK_HITS);
  const exact = [], rest = [];
  for (let i = 0; i < products.length && rest.length < PICK_HITS; i++) {
    if (hay[i].indexOf(needle) < 0) continue;
    const p = products[i];
    if (matchText(p.barcode).trim() === needle || matchText(p.code).trim() === needle) exact.push(p); else rest.push(p);
  }
  return exact.concat(rest).slice(0, PICK_HITS);
}

function invPickSearch(i, el) {
  const box = el.parentElement.querySelector('.pp-hits');
  const hits = invPickMatches(el.value);
  box.hidden = false;
  box.innerHTML = hits.length ? hits.map((p) => '<button type="button" class="pp-hit" data-id="' + esc(p.id) + '"' + actHTML({ mousedown: 'pickInvProduct' }, i, p.id) + '>' +
    '<b>' + esc(p.name) + '</b><span class="mini mono">' + esc(asText(p.code) + (p.barcode ? ' · ' + p.barcode : '')) + '</span></button>').join('')
    : '<div class="mini pp-none">لا نتائج</div>';
  box.dataset.first = hits.length ? hits[0].id : '';
  // The list hangs under its box over the dialog, not cut by the scrolling lines around it.
  const r = el.getBoundingClientRect();
  Object.assign(box.style, { top: r.bottom + 2 + 'px', left: r.left + 'px', width: r.width + 'px' });
}

function hideInvPicks() { const root = invRoot(); if (root) root.querySelectorAll('.pp-hits').forEach((b) => { b.hidden = true; }); }

// Enter takes the marked match (the first unless the arrows moved the mark); Escape gives up.
function invPickKey(e, i, el) {
  const box = el.parentElement.querySelector('.pp-hits');
  const hits = shownHits(box);
  if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && hits.length) {
    e.preventDefault();
    moveHitMark(hits, e.key === 'ArrowDown' ? 1 : -1);
  } else if (e.key === 'Enter') {
    e.preventDefault();
    const marked = markedHit(hits);
    const id = marked ? marked.dataset.id : hits.length ? box.dataset.first : (invPickMatches(el.value)[0] || {}).id;
    if (id) setInvLine(i, 'productId', id);
  } else if (e.key === 'Escape') {
    e.stopPropagation();
    invPickBlur(i, el);
  }
}

// Leaving the box without choosing puts back the line's product.
function invPickBlur(i, el) {
  const line = window.__inv && window.__inv.lines[i];
  const box = el.parentElement.querySelector('.pp-hits');
  if (box) box.hidden = true;
  if (line) el.value = invProductText(INV_EDITOR.byId.get(line.productId));
}

function saveInvoiceEditor(btn) {
  const inv = window.__inv;
  const mask = btn.closest('.mask');
  if (!inv || !mask) return;
  const notes = readForm(mask).notes || '';
  const lines = inv.lines.filter((l) => num(l.qty) !== 0).map((l) => ({ productId: l.productId, qty: num(l.qty), price: num(l.price), discount: num(l.discount) }));
  if (!lines.length) { toast('أضف صنفاً واحداً على الأقل', 'bad'); return; }
  const f = invFigures({ lines, extraDiscount: inv.extraDiscount, paid: inv.paid });
  // A negative quantity is left to the ledger, which refuses it with its own message.
  if (f.raw < 0 && lines.every((l) => l.qty > 0)) { toast('الإجمالي لا يمكن أن يكون أقل من صفر', 'bad'); return; }
  if (num(inv.paid) < 0 || (inv.paymentType === 'mixed' && (num(inv.paidCash) < 0 || num(inv.paidCard) < 0))) {
    toast('المدفوع لا يمكن أن يكون أقل من صفر', 'bad');
    return;
  }
  const input = { type: inv.type, partyId: inv.partyId, warehouseId: inv.warehouseId, date: inv.date, paymentType: inv.paymentType,
    notes, extraDiscount: num(inv.extraDiscount), paid: num(inv.paid), lines };
  if (inv.paymentType === 'mixed') { input.paidCash = r2(inv.paidCash); input.paidCard = r2(inv.paidCard); }
  const rest = r2(f.total - input.paid);
  if (inv.paymentType === 'cash' && rest > 0 && ledgerWouldTake(inv, lines)) {
    confirmBox('المدفوع أقل من الإجمالي', 'دُفع ' + fmtMoney(input.paid) + ' من ' + fmtMoney(f.total) + '. يُسجَّل الباقي ' +
      fmtMoney(rest) + ' آجلاً في حساب ' + (inv.type === 'sale' ? 'العميل' : 'المورد') + '؟', () => commitInvoiceEditor(mask, input), 'تسجيل الباقي آجلاً');
    return;
  }
  commitInvoiceEditor(mask, input);
}

// The ledger's line checks (quantities above zero, the stock of a sale), so that an invoice it
// will refuse gets its refusal rather than a question first.
function ledgerWouldTake(inv, lines) {
  if (!lines.every((l) => l.qty > 0)) return false;
  if (inv.type !== 'sale') return true;
  const wanted = new Map();
  for (const l of lines) wanted.set(l.productId, num(wanted.get(l.productId)) + l.qty);
  for (const [id, q] of wanted) if (!enoughStock(stockOf(id, inv.warehouseId), q)) return false;
  return true;
}

function commitInvoiceEditor(mask, input) {
  let saved;
  try { saved = createInvoice(input); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  INV_EDITOR.modal = null;
  toast('تم اعتماد الفاتورة ' + saved.number, 'ok');
  render();
  viewInvoice(saved.id);
}

// The invoice editor's actions. A field's action reads the field's value; data-args carries the
// head field's key, or the line's index (and the line field's key). The product box of a line
// selects its text when focused and searches as it is typed into; a match is taken on the press
// of the pointer, before the box loses the focus.
registerCalls({ openSaleInvoice, openPurchaseInvoice, openInvoiceEditor, addInvLine, delInvLine, hideInvPicks });
registerActions({
  setInvHead: (el, ev, key) => setInvHead(key, el.value),
  setInvSplit: (el, ev, key) => setInvSplit(key, el.value),
  setInvLine: (el, ev, i, key) => setInvLine(i, key, el.value),
  saveInvoiceEditor: (el) => saveInvoiceEditor(el),
  selectText: (el) => el.select(),
  invPickSearch: (el, ev, i) => invPickSearch(i, el),
  invPickKey: (el, ev, i) => invPickKey(ev, i, el),
  invPickBlur: (el, ev, i) => invPickBlur(i, el),
  pickInvProduct: (el, ev, i, id) => { ev.preventDefault(); setInvLine(i, 'productId', id); },
});
