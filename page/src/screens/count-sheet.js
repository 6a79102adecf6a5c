'use strict';
// The count sheet: many products of one warehouse counted on one date, picked by typing or
// scanning their codes, each line showing the quantity on record, the counted quantity, the
// difference and its value. It is kept on the device as a draft while it is filled in, saved
// once as one count, printed with a blank counted column for counting on paper, and exported.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active } from '../core/collections.js';
import { COUNT_DRAFT_KEY } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtMoney, fmtNum, fmtQty, num, r2, r4, todayISO } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import { avgCostOf, stockOf } from '../ledger/stock.js';
import { createCountSheet } from '../ledger/stock-batches.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { NUMBER_BOX, field, input, select } from '../shell/form-fields.js';
import { permGuard } from '../shell/notices.js';
import { definePicker, pickerHTML } from '../shell/picker.js';
import { printFrame } from '../shell/print.js';
import { render } from '../shell/render.js';
import { exportExcel } from './export.js';
import { productIndex } from './products.js';

// The open sheet: its dialog, warehouse, date and lines ({ productId, counted } with the counted
// quantity as typed, empty when not counted yet).
const COUNT = { modal: null, warehouseId: '', date: '', lines: [] };

function readDraft() {
  try {
    const d = JSON.parse(localStorage.getItem(COUNT_DRAFT_KEY) || 'null');
    return d && Array.isArray(d.lines) ? d : null;
  } catch (e) { return null; }
}

function writeDraft() {
  try { localStorage.setItem(COUNT_DRAFT_KEY, JSON.stringify({ warehouseId: COUNT.warehouseId, date: COUNT.date, lines: COUNT.lines })); }
  catch (e) { toast('تعذر حفظ المسودة على الجهاز', 'bad'); }
}

function dropDraft() { try { localStorage.removeItem(COUNT_DRAFT_KEY); } catch (e) { /* no storage */ } }

function countedText(v) { return v === null || v === undefined ? '' : asText(v).trim(); }

// A line's figures: on record, and when counted the difference and its value at the average cost.
function countFigures(line) {
  const before = stockOf(line.productId, COUNT.warehouseId);
  const t = countedText(line.counted);
  if (t === '') return { before, counted: false, diff: 0, value: 0 };
  const diff = r4(num(t) - before);
  return { before, counted: true, diff, value: r2(diff * avgCostOf(line.productId)) };
}

function openCountSheet() {
  if (!permGuard('stock_edit')) return null;
  const products = productIndex().rows;
  const whs = active('warehouses');
  if (!products.length || !whs.length) { toast('أضف أصنافاً ومخازن أولاً', 'bad'); return null; }
  const draft = readDraft();
  const keep = draft && liveRecord('warehouses', draft.warehouseId);
  COUNT.warehouseId = keep ? draft.warehouseId : whs[0].id;
  COUNT.date = keep && draft.date ? draft.date : todayISO();
  COUNT.lines = keep ? draft.lines.filter((l) => liveRecord('products', l.productId)).map((l) => ({ productId: l.productId, counted: countedText(l.counted) })) : [];
  definePicker('count', products, { onPick: (p) => addCountLine(p.id) });
  const head = (name, html) => html.replace(/<(select|input) /, (m) => m + actHTML({ change: 'setCountHead' }, name).slice(1) + ' ');
  const body = (keep ? '<div class="box info cs-draft">مسودة محفوظة على هذا الجهاز</div>' : '') +
    '<div class="form-grid">' +
      field('المخزن', head('warehouseId', select('cs-wh', whs.map((w) => ({ v: w.id, t: asText(w.name) })), COUNT.warehouseId))) +
      field('التاريخ', head('date', input('cs-date', COUNT.date, { type: 'date' }))) +
    '</div>' +
    '<div class="row inv-sec mt-s">' + pickerHTML('count', { id: 'cs-pick', ph: 'اكتب الكود أو الباركود أو الاسم ثم Enter' }) +
      '<button class="btn sm" type="button"' + actHTML('addWarehouseCountLines') + '>كل أصناف المخزن</button></div>' +
    '<div class="sheet-wrap" id="cs-lines"></div><div class="totals mt" id="cs-totals"></div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveCountSheet') + '>تسجيل الجرد</button>' +
    '<button class="btn" type="button"' + actHTML('keepCountDraft') + '>حفظ كمسودة</button>' +
    '<button class="btn" type="button"' + actHTML('printCountSheet') + '>طباعة ورقة الجرد</button>' +
    '<button class="btn" type="button"' + actHTML('exportCountSheet') + '>تصدير Excel</button>' +
    '<button class="btn d" type="button"' + actHTML('dropCountSheet') + '>حذف المسودة</button>';
  COUNT.modal = openModal('ورقة جرد', body, foot, { wide: true, cls: 'count-sheet' });
  renderCountLines();
  return COUNT.modal;
}

function countRoot() { return COUNT.modal && document.getElementById(COUNT.modal); }

function countLineHTML(line, i) {
  const p = liveRecord('products', line.productId);
  const f = countFigures(line);
  const tone = !f.counted || f.diff === 0 ? '' : f.diff > 0 ? ' t-ok' : ' t-bad';
  return '<tr data-line="' + i + '"><td class="mono">' + esc(p ? p.code : '') + '</td><td>' + esc(p ? p.name : '-') + '</td>' +
    '<td class="num">' + esc(fmtQty(f.before)) + '</td>' +
    '<td><input class="inp num cs-qty" ' + NUMBER_BOX + ' value="' + esc(countedText(line.counted)) + '"' +
      actHTML({ input: 'setCountLine', keydown: 'countLineKey' }, i) + '></td>' +
    '<td class="num cs-diff' + tone + '">' + esc(f.counted ? fmtQty(f.diff) : '-') + '</td>' +
    '<td class="num cs-val' + tone + '">' + esc(f.counted ? fmtMoney(f.value) : '-') + '</td>' +
    '<td class="act"><button class="btn sm d" type="button" aria-label="حذف السطر"' + actHTML('delCountLine', i) + '>✕</button></td></tr>';
}

function renderCountLines() {
  const el = document.getElementById('cs-lines');
  if (!el) return;
  el.innerHTML = COUNT.lines.length ? '<table class="tbl inv-tbl cs-tbl"><thead><tr><th>الكود</th><th>الصنف</th><th>المسجل</th><th>الفعلي</th>' +
    '<th>الفرق</th><th>القيمة</th><th></th></tr></thead><tbody>' + COUNT.lines.map(countLineHTML).join('') + '</tbody></table>'
    : '<div class="empty">لم يُضف صنف بعد</div>';
  countTotals();
}

function countTotals() {
  const el = document.getElementById('cs-totals');
  if (!el) return;
  let counted = 0, changed = 0, value = 0;
  for (const l of COUNT.lines) {
    const f = countFigures(l);
    if (!f.counted) continue;
    counted++;
    if (f.diff !== 0) { changed++; value += f.value; }
  }
  el.innerHTML = '<div class="kv"><span>الأسطر</span><b class="num">' + esc(fmtQty(COUNT.lines.length)) + '</b></div>' +
    '<div class="kv"><span>تم عدها</span><b class="num cs-counted">' + esc(fmtQty(counted)) + '</b></div>' +
    '<div class="kv"><span>بها فرق</span><b class="num cs-changed">' + esc(fmtQty(changed)) + '</b></div>' +
    '<div class="t-big"><span>قيمة الفروق</span><span class="num cs-value">' + esc(fmtMoney(r2(value))) + '</span></div>';
}

function countLineEl(i) { const root = countRoot(); return root && root.querySelector('#cs-lines tr[data-line="' + i + '"]'); }

function focusCountQty(i) {
  const row = countLineEl(i);
  const box = row && row.querySelector('.cs-qty');
  if (box) { box.focus(); box.select(); row.scrollIntoView({ block: 'nearest' }); }
}

// A product already on the sheet is not added twice: its counted box takes the focus.
function addCountLine(productId) {
  const pick = document.getElementById('cs-pick');
  if (pick) pick.value = '';
  let i = COUNT.lines.findIndex((l) => l.productId === productId);
  if (i < 0) {
    COUNT.lines.push({ productId, counted: '' });
    i = COUNT.lines.length - 1;
    const body = countRoot() && countRoot().querySelector('.cs-tbl tbody');
    if (body) { body.insertAdjacentHTML('beforeend', countLineHTML(COUNT.lines[i], i)); countTotals(); } else renderCountLines();
    writeDraft();
  }
  focusCountQty(i);
}

// Every product with stock in the warehouse, after the lines already there.
function addWarehouseCountLines() {
  const have = new Set(COUNT.lines.map((l) => l.productId));
  for (const p of productIndex().rows) if (!have.has(p.id) && stockOf(p.id, COUNT.warehouseId) !== 0) COUNT.lines.push({ productId: p.id, counted: '' });
  renderCountLines();
  writeDraft();
}

function setCountHead(key, value) {
  COUNT[key] = value;
  if (key === 'warehouseId') renderCountLines();
  writeDraft();
}

function setCountLine(i, value) {
  const line = COUNT.lines[i];
  if (!line) return;
  line.counted = countedText(value);
  const row = countLineEl(i);
  if (row) {
    const f = countFigures(line);
    const tone = !f.counted || f.diff === 0 ? '' : f.diff > 0 ? ' t-ok' : ' t-bad';
    const d = row.querySelector('.cs-diff'), v = row.querySelector('.cs-val');
    d.className = 'num cs-diff' + tone; d.textContent = f.counted ? fmtQty(f.diff) : '-';
    v.className = 'num cs-val' + tone; v.textContent = f.counted ? fmtMoney(f.value) : '-';
  }
  countTotals();
  writeDraft();
}

// Enter in a counted box goes back to the code box for the next product.
function countLineKey(e) {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  const pick = document.getElementById('cs-pick');
  if (pick) pick.focus();
}

function delCountLine(i) {
  COUNT.lines.splice(i, 1);
  renderCountLines();
  writeDraft();
}

function closeCountSheet() {
  const root = countRoot();
  if (root) closeModal(root.id);
  COUNT.modal = null;
}

function saveCountSheet() {
  if (!COUNT.lines.some((l) => countedText(l.counted) !== '')) { toast('أدخل الكمية الفعلية', 'bad'); return; }
  let r;
  try { r = createCountSheet({ warehouseId: COUNT.warehouseId, date: COUNT.date, lines: COUNT.lines }); } catch (e) { toast(e.message, 'bad'); return; }
  dropDraft();
  closeCountSheet();
  render();
  toast(r.lines ? 'تم تسجيل الجرد ' + r.number : 'لا فرق في الجرد', 'ok');
}

function keepCountDraft() {
  writeDraft();
  closeCountSheet();
  toast('حُفظت المسودة على هذا الجهاز', 'ok');
}

function dropCountSheet() {
  dropDraft();
  closeCountSheet();
  toast('حُذفت المسودة', 'ok');
}

function sheetTitle() {
  const w = liveRecord('warehouses', COUNT.warehouseId);
  return 'جرد ' + asText(w ? w.name : '') + ' ' + asText(COUNT.date);
}

// The paper sheet: every line with its quantity on record and an empty box to write the count in.
function printCountSheet() {
  const rows = COUNT.lines.map((l) => {
    const p = liveRecord('products', l.productId) || {};
    return '<tr><td class="mono">' + esc(p.code) + '</td><td>' + esc(p.name) + '</td><td>' + esc(p.unit || '') + '</td>' +
      '<td class="num">' + esc(fmtQty(stockOf(l.productId, COUNT.warehouseId))) + '</td><td class="cs-blank"></td></tr>';
  }).join('');
  printFrame('<h3>' + esc(sheetTitle()) + '</h3><table class="tbl cs-print"><thead><tr><th>الكود</th><th>الصنف</th><th>الوحدة</th><th>المسجل</th>' +
    '<th>الفعلي</th></tr></thead><tbody>' + rows + '</tbody></table>', sheetTitle());
}

// The sheet as a workbook: every figure written as the page writes numbers (so that it is a
// number in the workbook, whichever digits it was typed in); an uncounted line's cells empty.
function exportCountSheet() {
  if (!COUNT.lines.length) { toast('لا توجد بيانات للتصدير', 'bad'); return; }
  const rows = COUNT.lines.map((l) => {
    const p = liveRecord('products', l.productId) || {};
    const f = countFigures(l);
    return [p.code, p.name, fmtQty(f.before), f.counted ? fmtQty(num(l.counted)) : '', f.counted ? fmtQty(f.diff) : '', f.counted ? fmtNum(f.value, 2) : ''];
  });
  exportExcel(sheetTitle(), ['الكود', 'الصنف', 'المسجل', 'الفعلي', 'الفرق', 'القيمة'], rows);
}

// The count sheet's actions: the head fields and the counted boxes store what is typed (and the
// draft with it), Enter in a counted box returns to the code box.
registerCalls({ openCountSheet, addWarehouseCountLines, delCountLine, saveCountSheet, keepCountDraft, dropCountSheet, printCountSheet, exportCountSheet });
registerActions({
  setCountHead: (el, ev, key) => setCountHead(key, el.value),
  setCountLine: (el, ev, i) => setCountLine(i, el.value),
  countLineKey: (el, ev) => countLineKey(ev),
});
