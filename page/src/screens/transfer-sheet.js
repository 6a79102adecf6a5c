'use strict';
// The transfer of many products: from one warehouse to another, products picked by typing or
// scanning their codes, the quantity available in the source warehouse beside each line; saved
// once as one transfer, or exported.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active } from '../core/collections.js';
import { toast } from '../core/toast.js';
import { esc, fmtQty, num, todayISO } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import { stockOf } from '../ledger/stock.js';
import { createTransferSheet } from '../ledger/stock-batches.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { NUMBER_BOX, field, input, select } from '../shell/form-fields.js';
import { permGuard } from '../shell/notices.js';
import { definePicker, pickerHTML } from '../shell/picker.js';
import { render } from '../shell/render.js';
import { exportExcel } from './export.js';
import { productIndex } from './products.js';

// The open transfer: its dialog, warehouses, date, notes and lines ({ productId, qty as typed }).
const MOVE = { modal: null, fromId: '', toId: '', date: '', notes: '', lines: [] };

function openTransferSheet() {
  if (!permGuard('stock_edit')) return null;
  const products = productIndex().rows;
  const whs = active('warehouses');
  if (!products.length || whs.length < 2) { toast('تحتاج صنفين ومخزنين على الأقل', 'bad'); return null; }
  Object.assign(MOVE, { fromId: whs[0].id, toId: whs[1].id, date: todayISO(), notes: '', lines: [] });
  definePicker('transfer', products, { onPick: (p) => addTransferLine(p.id) });
  const opts = whs.map((w) => ({ v: w.id, t: asText(w.name) }));
  const head = (name, html) => html.replace(/<(select|input) /, (m) => m + actHTML({ change: 'setTransferHead' }, name).slice(1) + ' ');
  const body = '<div class="form-grid">' +
      field('من مخزن', head('fromId', select('ts-from', opts, MOVE.fromId))) +
      field('إلى مخزن', head('toId', select('ts-to', opts, MOVE.toId))) +
      field('التاريخ', head('date', input('ts-date', MOVE.date, { type: 'date' }))) +
      field('ملاحظات', head('notes', input('ts-notes', ''))) +
    '</div>' +
    '<div class="row inv-sec mt-s">' + pickerHTML('transfer', { id: 'ts-pick', ph: 'اكتب الكود أو الباركود أو الاسم ثم Enter' }) + '</div>' +
    '<div class="sheet-wrap" id="ts-lines"></div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveTransferSheet') + '>تنفيذ التحويل</button>' +
    '<button class="btn" type="button"' + actHTML('exportTransferSheet') + '>تصدير Excel</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  MOVE.modal = openModal('تحويل أصناف بين المخازن', body, foot, { wide: true, cls: 'transfer-sheet' });
  renderTransferLines();
  return MOVE.modal;
}

function moveRoot() { return MOVE.modal && document.getElementById(MOVE.modal); }

function transferLineHTML(line, i) {
  const p = liveRecord('products', line.productId);
  const avail = stockOf(line.productId, MOVE.fromId);
  const over = num(line.qty) > avail ? ' t-bad' : '';
  return '<tr data-line="' + i + '"><td class="mono">' + esc(p ? p.code : '') + '</td><td>' + esc(p ? p.name : '-') + '</td>' +
    '<td class="num ts-avail' + over + '">' + esc(fmtQty(avail)) + '</td>' +
    '<td><input class="inp num ts-qty" ' + NUMBER_BOX + ' value="' + esc(line.qty) + '"' + actHTML({ input: 'setTransferLine', keydown: 'transferLineKey' }, i) + '></td>' +
    '<td class="act"><button class="btn sm d" type="button" aria-label="حذف السطر"' + actHTML('delTransferLine', i) + '>✕</button></td></tr>';
}

function renderTransferLines() {
  const el = document.getElementById('ts-lines');
  if (!el) return;
  el.innerHTML = MOVE.lines.length ? '<table class="tbl inv-tbl ts-tbl"><thead><tr><th>الكود</th><th>الصنف</th><th>المتاح</th><th>الكمية</th><th></th></tr></thead>' +
    '<tbody>' + MOVE.lines.map(transferLineHTML).join('') + '</tbody></table>' : '<div class="empty">لم يُضف صنف بعد</div>';
}

function transferLineEl(i) { const root = moveRoot(); return root && root.querySelector('#ts-lines tr[data-line="' + i + '"]'); }

function addTransferLine(productId) {
  const pick = document.getElementById('ts-pick');
  if (pick) pick.value = '';
  let i = MOVE.lines.findIndex((l) => l.productId === productId);
  if (i < 0) {
    MOVE.lines.push({ productId, qty: '1' });
    i = MOVE.lines.length - 1;
    const body = moveRoot() && moveRoot().querySelector('.ts-tbl tbody');
    if (body) body.insertAdjacentHTML('beforeend', transferLineHTML(MOVE.lines[i], i)); else renderTransferLines();
  }
  const row = transferLineEl(i);
  const box = row && row.querySelector('.ts-qty');
  if (box) { box.focus(); box.select(); row.scrollIntoView({ block: 'nearest' }); }
}

function setTransferHead(key, value) {
  MOVE[key] = value;
  if (key === 'fromId') renderTransferLines();
}

function setTransferLine(i, value) {
  const line = MOVE.lines[i];
  if (!line) return;
  line.qty = asText(value).trim();
  const cell = transferLineEl(i) && transferLineEl(i).querySelector('.ts-avail');
  if (cell) cell.className = 'num ts-avail' + (num(line.qty) > stockOf(line.productId, MOVE.fromId) ? ' t-bad' : '');
}

function transferLineKey(e) {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  const pick = document.getElementById('ts-pick');
  if (pick) pick.focus();
}

function delTransferLine(i) {
  MOVE.lines.splice(i, 1);
  renderTransferLines();
}

function saveTransferSheet() {
  let r;
  try {
    r = createTransferSheet({ fromId: MOVE.fromId, toId: MOVE.toId, date: MOVE.date, notes: MOVE.notes, lines: MOVE.lines });
  } catch (e) { toast(e.message, 'bad'); return; }
  const root = moveRoot();
  if (root) closeModal(root.id);
  MOVE.modal = null;
  render();
  toast('تم التحويل ' + r.number, 'ok');
}

// The transfer as a workbook, each quantity written as the page writes numbers (whichever digits
// it was typed in).
function exportTransferSheet() {
  if (!MOVE.lines.length) { toast('لا توجد بيانات للتصدير', 'bad'); return; }
  const from = liveRecord('warehouses', MOVE.fromId), to = liveRecord('warehouses', MOVE.toId);
  const title = 'تحويل من ' + asText(from ? from.name : '') + ' إلى ' + asText(to ? to.name : '') + ' ' + asText(MOVE.date);
  exportExcel(title, ['الكود', 'الصنف', 'المتاح', 'الكمية'], MOVE.lines.map((l) => {
    const p = liveRecord('products', l.productId) || {};
    return [p.code, p.name, fmtQty(stockOf(l.productId, MOVE.fromId)), fmtQty(num(l.qty))];
  }));
}

// The transfer's actions: the head fields and the quantity boxes store what is typed, Enter in a
// quantity box returns to the code box.
registerCalls({ openTransferSheet, delTransferLine, saveTransferSheet, exportTransferSheet });
registerActions({
  setTransferHead: (el, ev, key) => setTransferHead(key, el.value),
  setTransferLine: (el, ev, i) => setTransferLine(i, el.value),
  transferLineKey: (el, ev) => transferLineKey(ev),
});
