'use strict';
// Warehouses and stock: the warehouse cards, the warehouse dialog and its stock, transfers,
// stock counts, and the list of stock moves with its filters.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active, coll } from '../core/collections.js';
import { MOVE_KIND_LABELS, labelOf } from '../core/labels.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDate, fmtMoney, fmtNum, fmtQty, num, r2, r4, todayISO } from '../core/values.js';
import { asText, liveRecord, sum } from '../ledger/common.js';
import { masterAccess, masterDefaults, saveMaster } from '../ledger/masters.js';
import { avgCostOf, createStockCount, createTransfer, stockOf } from '../ledger/stock.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { field, input, readForm, select } from '../shell/form-fields.js';
import { compareText, listHTML, listIndex, listMatches, recordsById } from '../shell/lists.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { fieldPickerHTML } from '../shell/picker.js';
import { printFrame } from '../shell/print.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { exportList } from './export.js';
import { productIndex } from './products.js';

const MOVE_LIST_CUT = 400;

function moveKindLabel(kind) { return kind ? labelOf(MOVE_KIND_LABELS, kind) : '-'; }

// The quantity of every live product in one warehouse, rounded; the empty ones left out.
function warehouseLines(wid) {
  const out = [];
  for (const p of active('products')) {
    const qty = stockOf(p.id, wid);
    if (qty !== 0) out.push({ p, qty, cost: avgCostOf(p.id) });
  }
  return out;
}

function warehouseCardHTML(w) {
  const lines = warehouseLines(w.id);
  const value = r2(sum(lines, (l) => l.qty * l.cost));
  const kv = (k, v) => '<div class="kv"><span>' + esc(k) + '</span><span>' + v + '</span></div>';
  return '<div class="card wh-card"><div class="card-h"><h3>' + esc(w.name) + '</h3><div class="spacer"></div>' +
      '<span class="chip">' + esc(fmtNum(lines.length, 0) + ' صنف') + '</span>' +
      '<button class="btn sm" type="button"' + actHTML('openWarehouse', w.id) + '>تعديل</button></div>' +
    '<div class="card-b">' + kv('قيمة المخزون', esc(fmtMoney(value))) + kv('الموقع', esc(w.location || '-')) + kv('المسؤول', esc(w.keeper || '-')) +
      '<button class="btn sm mt-s" type="button"' + actHTML('warehouseStock', w.id) + '>عرض أرصدة المخزن</button></div></div>';
}

SCREENS.warehouses = function () {
  const actions = '<button class="btn" type="button"' + actHTML('openTransfer') + '>تحويل بين المخازن</button>' +
    '<button class="btn" type="button"' + actHTML('openTransferSheet') + '>تحويل عدة أصناف</button>' +
    '<button class="btn" type="button"' + actHTML('openStockCount') + '>جرد فعلي</button>' +
    '<button class="btn" type="button"' + actHTML('openCountSheet') + '>ورقة جرد</button>' +
    '<button class="btn p" type="button"' + actHTML('openWarehouse') + '>+ مخزن</button>';
  return pageHeader('', actions, 'ثلاثة مخازن قابلة لإعادة التسمية، ورصيد كل صنف في كل مخزن') +
    '<div class="grid2">' + active('warehouses').map(warehouseCardHTML).join('') + '</div>';
};

function openWarehouse(id) {
  const access = masterAccess('warehouse', id);
  if (access.mode === 'refused') { toast(access.message, 'bad'); return null; }
  const w = id ? liveRecord('warehouses', id) : null;
  if (id && !w) return null;
  const v = w || masterDefaults('warehouse');
  const body = '<div class="form-grid">' + field('اسم المخزن', input('name', v.name)) + field('الموقع', input('location', v.location)) +
    field('المسؤول', input('keeper', v.keeper)) + '</div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveWarehouse', id || '') + '>حفظ</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  return openModal(w ? 'تعديل مخزن' : 'مخزن جديد', body, foot, { cls: 'wh-dlg' });
}

function saveWarehouse(btn, id) {
  const mask = btn.closest('.mask');
  try { saveMaster('warehouse', id || null, readForm(mask)); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast('تم الحفظ', 'ok');
}

function warehouseStock(id) {
  const w = liveRecord('warehouses', id);
  if (!w) return null;
  const lines = warehouseLines(w.id);
  const cols = [
    { t: 'الكود', cls: 'mono', f: (l) => esc(l.p.code) },
    { t: 'الصنف', f: (l) => esc(l.p.name) },
    { t: 'الكمية', cls: 'num', f: (l) => esc(fmtQty(l.qty)) },
    { t: 'تكلفة الوحدة', cls: 'num', f: (l) => esc(fmtNum(l.cost)) },
    { t: 'القيمة', cls: 'num', f: (l) => esc(fmtMoney(l.qty * l.cost)) },
  ];
  const title = 'أرصدة ' + asText(w.name);
  const card = (l) => '<div class="mcard"><div class="mc-top"><span class="mc-title">' + esc(l.p.name) + '</span><span class="spacer"></span>' +
      '<span class="mc-amt">' + esc(fmtMoney(l.qty * l.cost)) + '</span></div>' +
    '<div class="mc-mid">' + esc(asText(l.p.code) + ' · ' + fmtQty(l.qty) + ' × ' + fmtNum(l.cost)) + '</div></div>';
  const body = listHTML('warehouse-stock', cols, lines, { empty: 'المخزن فارغ', sig: w.id, card }) +
    '<div class="totals mt"><div class="t-big"><span>إجمالي قيمة المخزن</span><span class="num">' +
      esc(fmtMoney(r2(sum(lines, (l) => l.qty * l.cost)))) + '</span></div></div>';
  const foot = '<button class="btn" type="button"' + actHTML('printWarehouseStock', w.id) + '>طباعة / PDF</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إغلاق</button>';
  return openModal(title, body, foot, { wide: true, cls: 'wh-stock' });
}

// The printout holds every line of the warehouse, also those not drawn yet.
function printWarehouseStock(id) {
  const w = liveRecord('warehouses', id);
  if (!w) return;
  const lines = warehouseLines(w.id);
  const rows = lines.map((l) => '<tr><td class="mono">' + esc(l.p.code) + '</td><td>' + esc(l.p.name) + '</td><td class="num">' + esc(fmtQty(l.qty)) +
    '</td><td class="num">' + esc(fmtNum(l.cost)) + '</td><td class="num">' + esc(fmtMoney(l.qty * l.cost)) + '</td></tr>').join('');
  printFrame('<h3>' + esc('أرصدة ' + asText(w.name)) + '</h3><table class="tbl"><thead><tr><th>الكود</th><th>الصنف</th><th>الكمية</th><th>تكلفة الوحدة</th><th>القيمة</th></tr></thead>' +
    '<tbody>' + rows + '</tbody></table><div class="totals mt"><div class="t-big"><span>إجمالي قيمة المخزن</span><span class="num">' +
    esc(fmtMoney(r2(sum(lines, (l) => l.qty * l.cost)))) + '</span></div></div>', 'أرصدة ' + asText(w.name));
}

function warehouseOptions() { return active('warehouses').map((w) => ({ v: w.id, t: asText(w.name) })); }

function openTransfer() {
  if (!permGuard('stock_edit')) return null;
  const prods = productIndex().rows, whs = warehouseOptions();
  if (!prods.length || whs.length < 2) { toast('تحتاج صنفين ومخزنين على الأقل', 'bad'); return null; }
  const body = '<div class="form-grid">' +
    field('الصنف', fieldPickerHTML('transfer-one', 'productId', prods, prods[0].id)) +
    field('من مخزن', select('fromId', whs, whs[0].v)) +
    field('إلى مخزن', select('toId', whs, whs[1].v)) +
    field('الكمية', input('qty', 1, { type: 'number', step: '0.01', min: '0.01', num: true })) +
    field('التاريخ', input('date', todayISO(), { type: 'date' })) +
    field('ملاحظات', input('notes', '')) + '</div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveTransfer') + '>تنفيذ التحويل</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  return openModal('تحويل بين المخازن', body, foot, { cls: 'transfer-dlg' });
}

function saveTransfer(btn) {
  const mask = btn.closest('.mask');
  let r;
  try { r = createTransfer(readForm(mask)); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast('تم التحويل ' + r.number, 'ok');
}

// The count's box starts empty: an untouched box is refused, a typed 0 counts.
function openStockCount() {
  if (!permGuard('stock_edit')) return null;
  const prods = productIndex().rows, whs = warehouseOptions();
  if (!prods.length || !whs.length) { toast('أضف أصنافاً ومخازن أولاً', 'bad'); return null; }
  const body = '<div class="box info">أدخل الكمية الفعلية الموجودة. الفرق يُسجل تلقائياً كعجز أو زيادة ويظهر في حركة الصنف.</div>' +
    '<div class="form-grid mt-s"' + actHTML({ input: 'countLiveLine', change: 'countLiveLine' }) + '>' +
      field('المخزن', select('warehouseId', whs, whs[0].v)) +
      field('الصنف', fieldPickerHTML('count-one', 'productId', prods, prods[0].id)) +
      field('الكمية الفعلية', input('counted', '', { type: 'number', step: '0.01', num: true })) +
      field('التاريخ', input('date', todayISO(), { type: 'date' })) +
    '</div><div class="mini mt-s count-live"></div>';
  const foot = '<button class="btn p" type="button"' + actHTML('saveStockCount') + '>تسجيل الجرد</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  return openModal('جرد فعلي', body, foot, { cls: 'count-dlg', after: (id) => countLiveLine(document.getElementById(id)) });
}

function countLiveLine(el) {
  const mask = el && el.closest('.mask');
  const line = mask && mask.querySelector('.count-live');
  if (!line) return;
  const f = readForm(mask);
  const current = stockOf(f.productId, f.warehouseId);
  line.innerHTML = 'الرصيد الحالي: <b class="num">' + esc(fmtQty(current)) + '</b> · الفرق: <b class="num">' + esc(fmtQty(r4(num(f.counted) - current))) + '</b>';
}

function saveStockCount(btn) {
  const mask = btn.closest('.mask');
  const box = mask.querySelector('[data-field="counted"]');
  if (!box || box.value.trim() === '') { toast('أدخل الكمية الفعلية', 'bad'); return; }
  let r;
  try { r = createStockCount(readForm(mask)); } catch (e) { toast(e.message, 'bad'); return; }
  closeModal(mask.id);
  render();
  toast(r.diff === 0 ? 'لا فرق في الجرد' : 'تم تسجيل الجرد ' + r.number, 'ok');
}

// Stock moves, newest first (date, then creation instant, both as text).
function moveListIndex() {
  return listIndex('stockmoves', coll('stockmoves'), { order: 'date-desc',
    compare: (a, b) => compareText(asText(b.date), asText(a.date)) || compareText(asText(b.createdAt), asText(a.createdAt)) });
}

function moveFilter() {
  const f = S.ui.moveFilter && typeof S.ui.moveFilter === 'object' ? S.ui.moveFilter : (S.ui.moveFilter = {});
  return { warehouseId: asText(f.warehouseId), from: asText(f.from), to: asText(f.to) };
}

function filteredMoves() {
  const f = moveFilter();
  if (!f.warehouseId && !f.from && !f.to) return moveListIndex().rows;
  return listMatches(moveListIndex(), '', (m) => (!f.warehouseId || m.warehouseId === f.warehouseId) &&
    (!f.from || asText(m.date) >= f.from) && (!f.to || asText(m.date) <= f.to));
}

function setMoveFilter(key, value) {
  S.ui.moveFilter = Object.assign(moveFilter(), { [key]: value });
  render();
}

function moveColumns() {
  const products = recordsById('products'), warehouses = recordsById('warehouses');
  const prod = (m) => { const p = products.get(m.productId); return p ? asText(p.name) : '-'; };
  const wh = (m) => { const w = warehouses.get(m.warehouseId); return w ? asText(w.name) : '-'; };
  const q = (m) => num(m.qty);
  return [
    { t: 'التاريخ', w: '95px', f: (m) => esc(fmtDate(m.date)), x: (m) => fmtDate(m.date) },
    { t: 'الصنف', f: (m) => esc(prod(m)), x: prod },
    { t: 'المخزن', f: (m) => esc(wh(m)), x: wh },
    { t: 'النوع', f: (m) => '<span class="tag ' + (q(m) > 0 ? 'ok' : 'bad') + '">' + esc(moveKindLabel(m.kind)) + '</span>', x: (m) => moveKindLabel(m.kind) },
    { t: 'داخل', cls: 'num', f: (m) => esc(q(m) > 0 ? fmtQty(q(m)) : '-'), x: (m) => (q(m) > 0 ? fmtQty(q(m)) : '-') },
    { t: 'خارج', cls: 'num', f: (m) => esc(q(m) < 0 ? fmtQty(-q(m)) : '-'), x: (m) => (q(m) < 0 ? fmtQty(-q(m)) : '-') },
    { t: 'تكلفة الوحدة', cls: 'num', f: (m) => esc(fmtNum(m.unitCost)), x: (m) => fmtNum(m.unitCost) },
    { t: 'البيان', f: (m) => esc(m.note || ''), x: (m) => asText(m.note) },
  ];
}

function moveCardHTML(m) {
  const q = num(m.qty);
  const p = recordsById('products').get(m.productId), w = recordsById('warehouses').get(m.warehouseId);
  return '<div class="mcard"><div class="mc-top"><span class="mc-title">' + esc(p ? p.name : '-') + '</span><span class="spacer"></span>' +
      '<span class="mc-amt ' + (q > 0 ? 't-ok' : 't-bad') + '">' + esc((q > 0 ? '+' : '') + fmtQty(q)) + '</span></div>' +
    '<div class="mc-mid">' + esc((w ? w.name : '-') + ' · ' + moveKindLabel(m.kind) + ' · ' + fmtDate(m.date)) + '</div>' +
    '<div class="mc-bot"><span>' + esc(m.note || '') + '</span><span>' + esc('تكلفة ' + fmtNum(m.unitCost)) + '</span></div></div>';
}

SCREENS.stockmoves = function () {
  const f = moveFilter();
  const all = filteredMoves();
  const rows = all.length > MOVE_LIST_CUT ? all.slice(0, MOVE_LIST_CUT) : all;
  const whs = [{ v: '', t: 'كل المخازن' }].concat(warehouseOptions());
  const pill = all.length > rows.length ? fmtNum(rows.length, 0) + ' من ' + fmtNum(all.length, 0) : fmtNum(rows.length, 0) + ' حركة';
  return pageHeader('', '<button class="btn" type="button"' + actHTML('exportMoves') + '>تصدير Excel</button>', 'كل حركة مخزنية مسجلة بمصدرها') +
    '<div class="card"><div class="card-h move-filter">' +
      select('mf-wh', whs, f.warehouseId).replace('<select ', () => '<select' + actHTML({ change: 'setMoveFilter' }, 'warehouseId') + ' ') +
      input('mf-from', f.from, { type: 'date' }).replace('<input ', () => '<input' + actHTML({ change: 'setMoveFilter' }, 'from') + ' ') +
      input('mf-to', f.to, { type: 'date' }).replace('<input ', () => '<input' + actHTML({ change: 'setMoveFilter' }, 'to') + ' ') +
      '<div class="spacer"></div><span class="pill move-pill">' + esc(pill) + '</span></div>' +
    listHTML('stockmoves', moveColumns(), rows, { empty: 'لا توجد حركات مخزنية', card: moveCardHTML, sig: [f.warehouseId, f.from, f.to].join('|') }) + '</div>';
};

// The export holds every filtered move, also those the list leaves out.
function exportMoves() { exportList('حركة المخزون', moveColumns(), filteredMoves()); }

// The stock screens' actions. The warehouse cards and the screen's buttons open the dialogs; a
// dialog's save button hands itself to its save (which disables it while the save runs); the
// count's lines redraw their live figure on each key and change; the moves' filters store what
// was chosen.
registerCalls({ openWarehouse, warehouseStock, openTransfer, openStockCount, printWarehouseStock, exportMoves });
registerActions({
  saveWarehouse: (el, ev, id) => saveWarehouse(el, id),
  saveTransfer: (el) => saveTransfer(el),
  saveStockCount: (el) => saveStockCount(el),
  countLiveLine: (el) => countLiveLine(el),
  setMoveFilter: (el, ev, key) => setMoveFilter(key, el.value),
});
