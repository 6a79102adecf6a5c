'use strict';
// Products: the list with the stock of every warehouse, the add and edit dialog with its
// picture, the read-only view, and the movement card of one product.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active, coll } from '../core/collections.js';
import { roleAllows } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDate, fmtMoney, fmtNum, fmtQty, matchText, num, r4 } from '../core/values.js';
import { asText, liveRecord } from '../ledger/common.js';
import {
  AUTO_CODE, masterAccess, masterDefaults, productCategories, saveMaster,
} from '../ledger/masters.js';
import { avgCostOf, productLedger, stockOf, totalStock } from '../ledger/stock.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { field, input, readForm } from '../shell/form-fields.js';
import {
  compareText, listHTML, listIndex, listMatches, listSearchHTML, recordsById, searchText,
} from '../shell/lists.js';
import { kpiCard, pageHeader } from '../shell/notices.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';

const PRODUCT_SEARCH_KEYS = ['name', 'code', 'barcode', 'category'];
const PICTURE_SIDE = 220;
const PICTURE_QUALITY = 0.72;

// The picture chosen in the open product dialog: which dialog it belongs to and its data address.
const PRODUCT_PIC = { dialog: null, image: '' };

// One object address per product picture and revision, so a list never repeats data addresses
// in its markup. Only JPEG, PNG, GIF and WebP data addresses are shown.
const PICTURE_URLS = new Map(); // product id -> { image, url }
const PICTURE_RE = /^data:image\/(jpeg|png|gif|webp);base64,([A-Za-z0-9+/=]+)$/;

function pictureURL(p) {
  const image = p && typeof p.image === 'string' ? p.image : '';
  const hit = PICTURE_URLS.get(p.id);
  if (hit && hit.image === image) return hit.url;
  if (hit && hit.url) URL.revokeObjectURL(hit.url);
  let url = '';
  const m = PICTURE_RE.exec(image);
  if (m) {
    try {
      const bin = atob(m[2]);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      url = URL.createObjectURL(new Blob([bytes], { type: 'image/' + m[1] }));
    } catch (e) { url = ''; }
  }
  PICTURE_URLS.set(p.id, { image, url });
  return url;
}

export function productIndex() {
  return listIndex('products', coll('products'), { compare: (a, b) => compareText(asText(a.code), asText(b.code)), order: 'code',
    text: (r) => searchText(r, PRODUCT_SEARCH_KEYS) });
}

function liveWarehouses() { return active('warehouses'); }

function productCost(p) { return avgCostOf(p.id); }

function isLow(p, total) { return num(p.minQty) > 0 && total <= num(p.minQty); }

function productTotalHTML(p) {
  const total = totalStock(p.id);
  return '<b' + (isLow(p, total) ? ' class="t-bad"' : '') + '>' + esc(fmtQty(total)) + '</b>';
}

function productNameHTML(p) {
  const url = pictureURL(p);
  return '<div class="prod-name">' + (url ? '<img class="thumb" alt="" src="' + esc(url) + '">' : '') +
    '<div><b>' + esc(p.name) + '</b><div class="mini">' + esc((p.category || 'بدون تصنيف') + ' · ' + asText(p.unit)) + '</div></div></div>';
}

function productCardHTML(p) {
  return '<div class="mcard"' + actHTML('openProduct', p.id) + '><div class="mc-top"><span class="mc-title">' + esc(p.name) + '</span>' +
      '<span class="spacer"></span><span class="mc-amt">' + productTotalHTML(p) + '</span></div>' +
    '<div class="mc-mid">' + esc(asText(p.code) + ' · المتاح ' + fmtQty(totalStock(p.id)) + ' ' + asText(p.unit) + ' · بيع ' + fmtNum(p.salePrice)) + '</div>' +
    '<div class="mc-actions"><button class="btn sm" type="button"' + actHTML('productCardOnly', p.id) + '>حركة الصنف</button></div></div>';
}

SCREENS.products = function () {
  const q = asText(S.ui.prodQuery);
  const rows = listMatches(productIndex(), q);
  const edit = roleAllows('masters_edit');
  const whCols = liveWarehouses().map((w) => ({ t: asText(w.name), cls: 'num', f: (p) => {
    const qty = stockOf(p.id, w.id);
    return qty <= 0 ? '<span class="mini">' + esc(fmtQty(qty)) + '</span>' : esc(fmtQty(qty));
  } }));
  const cols = [
    { t: 'الكود', k: 'code', w: '88px', cls: 'mono' },
    { t: 'الصنف', f: productNameHTML },
    { t: 'الباركود', f: (p) => (p.barcode ? '<span class="mono">' + esc(p.barcode) + '</span>' : '-') },
    ...whCols,
    { t: 'الإجمالي', f: productTotalHTML, cls: 'num' },
    { t: 'التكلفة (م.مرجح)', f: (p) => esc(fmtNum(productCost(p))), cls: 'num' },
    { t: 'سعر البيع', f: (p) => esc(fmtNum(p.salePrice)), cls: 'num' },
    { t: '', cls: 'act', f: (p) => '<button class="btn sm" type="button"' + actHTML('openProduct', p.id) + '>' + (edit ? 'تعديل' : 'عرض') + '</button>' +
      '<button class="btn sm" type="button"' + actHTML('productCard', p.id) + '>حركة الصنف</button>' },
  ];
  return pageHeader('', edit ? '<button class="btn p" type="button"' + actHTML('openProduct') + '>+ صنف جديد</button>' : '',
    edit ? 'البحث يعمل بالكود أو الاسم أو الباركود' : 'عرض فقط: إضافة الأصناف وتعديلها من صلاحية مالك الشركة') +
    '<div class="card"><div class="card-h">' + listSearchHTML('q-products', q, 'كود / اسم / باركود', 'prodQuery') +
      '<div class="spacer"></div><span class="pill" data-region="prod-count">' + esc(fmtNum(rows.length, 0) + ' صنف') + '</span></div>' +
    listHTML('products', cols, rows, { sig: q, card: productCardHTML,
      empty: 'لا توجد أصناف بعد. أضف أول صنف ثم اشتره من فاتورة مشتريات ليظهر رصيده.' }) + '</div>';
};

function openProduct(id) {
  const access = masterAccess('product', id);
  if (access.mode === 'view') return openProductView(id);
  if (access.mode === 'refused') { toast(access.message, 'bad'); return null; }
  const p = id ? liveRecord('products', id) : null;
  if (id && !p) return null;
  const v = p || masterDefaults('product');
  const cats = productCategories();
  const n = (name, val) => input(name, num(val), { type: 'number', step: '0.01', num: true });
  const body = '<div class="form-grid">' +
    field('الكود', input('code', v.code || AUTO_CODE, { readonly: true })) +
    field('اسم الصنف', input('name', v.name)) +
    field('الباركود', input('barcode', v.barcode, { dir: 'ltr' })) +
    field('التصنيف', input('category', v.category).replace('<input ', '<input list="prod-cats" autocomplete="off" ') +
      '<datalist id="prod-cats">' + cats.map((c) => '<option value="' + esc(c) + '">').join('') + '</datalist>') +
    field('الوحدة', input('unit', v.unit || 'قطعة', { ph: 'قطعة / كرتونة / كجم' })) +
    field('سعر الشراء', n('purchasePrice', v.purchasePrice)) +
    field('سعر البيع', n('salePrice', v.salePrice)) +
    field('الحد الأدنى للمخزون', n('minQty', v.minQty)) +
  '</div>' +
  field('صورة الصنف (اختياري)', '<div class="pic-row"><input type="file" accept="image/*" id="prod-pic"' + actHTML({ change: 'pickProductImage' }) + '>' +
    '<img id="prod-pic-preview" class="pic-preview" alt=""' + (v.image && PICTURE_RE.test(v.image) ? ' src="' + esc(pictureURL(v.id ? v : { id: '', image: v.image })) + '"' : ' hidden') + '></div>',
  'الصورة تُصغّر تلقائياً وتُحفظ مع الصنف.');
  const foot = '<button class="btn p" type="button"' + actHTML('saveProduct', id || '') + '>حفظ</button>' +
    '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إلغاء</button>';
  const mid = openModal(p ? 'تعديل صنف' : 'صنف جديد', body, foot, { cls: 'product-dlg' });
  PRODUCT_PIC.dialog = mid;
  PRODUCT_PIC.image = (p && p.image) || '';
  return mid;
}

// The barcode, trimmed and kept as typed; another product holding it, in whatever digits, refuses
// the save.
function productBarcode(text, id) {
  const code = asText(text).trim();
  const key = matchText(code).trim();
  if (code && active('products').some((o) => o.id !== id && matchText(o.barcode).trim() === key)) {
    throw new Error('الباركود مستخدم لصنف آخر');
  }
  return code;
}

function saveProduct(btn, id) {
  const mask = btn.closest('.mask');
  const f = readForm(mask);
  delete f.code;
  try {
    f.barcode = productBarcode(f.barcode, id || null);
    saveMaster('product', id || null, f, PRODUCT_PIC.dialog === mask.id ? PRODUCT_PIC.image : '');
  } catch (e) { toast(e.message, 'bad'); return; }
  PRODUCT_PIC.dialog = null;
  closeModal(mask.id);
  render();
  toast('تم الحفظ', 'ok');
}

// Reduces the chosen picture to at most 220 pixels on its longer side, as JPEG. A result that
// arrives after its dialog closed is dropped.
function pickProductImage(el) {
  const file = el && el.files && el.files[0];
  if (!file) return;
  const mask = el.closest('.mask');
  const dialog = mask && mask.id;
  const reader = new FileReader();
  reader.onload = () => {
    const img = new Image();
    img.onload = () => {
      if (PRODUCT_PIC.dialog !== dialog || !document.getElementById(dialog)) return;
      const w = img.naturalWidth, h = img.naturalHeight;
      if (!w || !h) return;
      const scale = Math.min(1, PICTURE_SIDE / Math.max(w, h));
      const c = document.createElement('canvas');
      c.width = Math.max(1, Math.round(w * scale));
      c.height = Math.max(1, Math.round(h * scale));
      c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
      PRODUCT_PIC.image = c.toDataURL('image/jpeg', PICTURE_QUALITY);
      const pv = document.getElementById('prod-pic-preview');
      if (pv) { pv.src = PRODUCT_PIC.image; pv.hidden = false; }
    };
    img.onerror = () => {};
    img.src = String(reader.result || '');
  };
  reader.readAsDataURL(file);
}

function openProductView(id) {
  const p = liveRecord('products', id);
  if (!p) return null;
  const kv = (k, v) => '<div class="kv"><span>' + esc(k) + '</span><span>' + esc(v) + '</span></div>';
  const body = kv('الكود', asText(p.code)) + kv('التصنيف', p.category || '-') + kv('الوحدة', p.unit || '-') +
    kv('سعر البيع', fmtNum(p.salePrice)) + kv('سعر الشراء', fmtNum(p.purchasePrice)) + kv('المتاح', fmtQty(totalStock(p.id))) +
    liveWarehouses().map((w) => kv(asText(w.name), fmtQty(stockOf(p.id, w.id)))).join('') +
    '<div class="box info mt">تعديل الأصناف من صلاحية مالك الشركة.</div>';
  return openModal('صنف · ' + asText(p.name), body, '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إغلاق</button>', { cls: 'product-view' });
}

// The movement card: every move of the product, newest first, with the running total after it.
function productCard(id) {
  const p = liveRecord('products', id);
  if (!p) return null;
  const led = productLedger(p.id);
  const after = new Map(led.steps.map((s) => [s.move, s.qty]));
  const moves = led.moves.slice().reverse();
  const whs = recordsById('warehouses');
  const cols = [
    { t: 'التاريخ', w: '95px', f: (m) => esc(fmtDate(m.date)) },
    { t: 'المخزن', f: (m) => esc((whs.get(m.warehouseId) || {}).name || '-') },
    { t: 'الحركة', f: (m) => (num(m.qty) > 0 ? '<span class="tag ok">إضافة</span>' : '<span class="tag bad">صرف</span>') },
    { t: 'الكمية', cls: 'num', f: (m) => esc(fmtQty(Math.abs(num(m.qty)))) },
    { t: 'تكلفة الوحدة', cls: 'num', f: (m) => esc(fmtNum(m.unitCost)) },
    { t: 'الرصيد بعد', cls: 'num', f: (m) => esc(fmtQty(r4(after.get(m) || 0))) },
    { t: 'البيان', f: (m) => esc(m.note || m.kind) },
  ];
  const body = '<div class="kpis">' +
      kpiCard('الرصيد الحالي', esc(fmtQty(led.qty)), asText(p.unit)) +
      kpiCard('المتوسط المرجح', esc(fmtNum(led.avg)), 'تكلفة الوحدة') +
      kpiCard('قيمة المخزون', esc(fmtMoney(led.qty * led.avg))) +
      kpiCard('سعر البيع', esc(fmtNum(p.salePrice))) +
    '</div><div class="mt">' + listHTML('product-card', cols, moves, { empty: 'لا توجد حركات', sig: p.id }) + '</div>';
  return openModal('حركة الصنف: ' + asText(p.name), body, '<button class="btn" type="button"' + actHTML('closeTopModal') + '>إغلاق</button>',
    { wide: true, cls: 'product-card' });
}

// A product card opens the product; its movement button shows the movements alone.
registerCalls({ openProduct, productCard });
registerActions({
  productCardOnly: (el, ev, id) => { ev.stopPropagation(); productCard(id); },
  saveProduct: (el, ev, id) => saveProduct(el, id),
  pickProductImage: (el) => pickProductImage(el),
});
