'use strict';
// Master records (customers, suppliers, products, warehouses): their defaults, saving rules,
// validation messages and permission tests.

import { active, byId } from '../core/collections.js';
import { roleAllows } from '../core/member-roles.js';
import { can } from '../core/profiles.js';
import { recordProblem } from '../core/record-checks.js';
import { insert, nextCode, update } from '../core/records.js';
import { matchText, num, uid } from '../core/values.js';
import { asText } from './common.js';

const MASTER_KINDS = {
  customer: { coll: 'customers', idPrefix: 'c_', counter: 'customer', codePrefix: 'C-', perm: 'masters_edit',
    nameMissing: 'اسم العميل مطلوب', numeric: ['openingBalance'], phoneOf: 'للعميل' },
  supplier: { coll: 'suppliers', idPrefix: 's_', counter: 'supplier', codePrefix: 'S-', perm: 'masters_edit',
    nameMissing: 'اسم المورد مطلوب', numeric: ['openingBalance'], phoneOf: 'للمورد' },
  product: { coll: 'products', idPrefix: 'p_', counter: 'product', codePrefix: 'IT-', perm: 'masters_edit',
    nameMissing: 'اسم الصنف مطلوب', numeric: ['purchasePrice', 'salePrice', 'minQty'],
    notBelowZero: { purchasePrice: 'سعر الشراء لا يمكن أن يكون أقل من صفر', salePrice: 'سعر البيع لا يمكن أن يكون أقل من صفر' } },
  warehouse: { coll: 'warehouses', idPrefix: 'w_', counter: 'warehouse', codePrefix: 'W-', perm: 'stock_edit',
    nameMissing: 'اسم المخزن مطلوب', numeric: [] },
};

const NO_PERMISSION = 'لا تملك صلاحية لهذه العملية';
const NEW_PRODUCT_OWNER_ONLY = 'إضافة الأصناف من صلاحية مالك الشركة';
export const AUTO_CODE = '(تلقائي)';

// The fields of a new record's dialog before anything is typed.
const MASTER_DEFAULTS = {
  customer: () => ({ code: AUTO_CODE, name: '', phone: '', address: '', openingBalance: 0, notes: '' }),
  supplier: () => ({ code: AUTO_CODE, name: '', phone: '', address: '', openingBalance: 0, notes: '' }),
  product: () => ({ code: AUTO_CODE, name: '', barcode: '', category: '', unit: 'قطعة', purchasePrice: 0, salePrice: 0,
    minQty: 0, image: '' }),
  warehouse: () => ({ name: '', location: '', keeper: '' }),
};

function masterMeta(kind) {
  const m = MASTER_KINDS[kind];
  if (!m) throw new Error('unknown master kind ' + kind);
  return m;
}

export function masterDefaults(kind) { masterMeta(kind); return MASTER_DEFAULTS[kind](); }

// Whether the dialog of a master record may open, tested before it opens:
// { mode: 'edit' } or { mode: 'view' } (an existing product the company role may not edit), or
// { mode: 'refused', message }.
export function masterAccess(kind, id) {
  const meta = masterMeta(kind);
  const isNew = id === undefined || id === null || id === '';
  if (kind === 'product' && !roleAllows('masters_edit')) {
    return isNew ? { mode: 'refused', message: NEW_PRODUCT_OWNER_ONLY } : { mode: 'view' };
  }
  if (!can(meta.perm)) return { mode: 'refused', message: NO_PERMISSION };
  return { mode: 'edit' };
}

// The distinct categories of the products in use, for the category field's suggestions.
export function productCategories() {
  const seen = new Set();
  for (const p of active('products')) {
    const c = p.category === undefined || p.category === null ? '' : String(p.category);
    if (c !== '') seen.add(c);
  }
  return Array.from(seen);
}

// A phone number as duplicates are found: its digits alone, in Western form, so that
// "0100 123-4567" and "٠١٠٠١٢٣٤٥٦٧" are one number. Empty when it holds no digit.
function phoneKey(phone) { return matchText(phone).replace(/[^0-9]/g, ''); }

// The other live party of the same kind whose phone is the same number, or null. An edit that
// leaves the phone's digits as they were is not refused: records saved before the check (or
// taken in from another device) that share a number can still be edited in their other fields.
function phoneTaken(meta, id, phone) {
  const key = phoneKey(phone);
  if (!key) return null;
  const existing = id ? byId(meta.coll, id) : null;
  if (existing && phoneKey(existing.phone) === key) return null;
  return active(meta.coll).find((o) => o.id !== id && phoneKey(o.phone) === key) || null;
}

function phoneTakenMessage(meta, other) {
  const code = asText(other.code);
  return 'رقم الهاتف مسجل ' + meta.phoneOf + ' "' + asText(other.name) + '"' + (code ? ' (' + code + ')' : '');
}

// Saves the fields read from a master record's dialog: an edit when id names a record, else a
// new record with a new id and the next code. Raises an error with the message to show when
// the name is missing, or when a party's phone was changed to another party's number. Products take the dialog's picture as `image`.
export function saveMaster(kind, id, fields, image) {
  const meta = masterMeta(kind);
  const f = Object.assign({}, fields);
  const name = f.name === undefined || f.name === null ? '' : String(f.name);
  if (name.trim() === '') throw new Error(meta.nameMissing);
  for (const k of meta.numeric) if (k in f) f[k] = num(f[k]);
  for (const [k, message] of Object.entries(meta.notBelowZero || {})) if (k in f && f[k] < 0) throw new Error(message);
  if (kind === 'product') f.image = image || '';
  if (meta.phoneOf && 'phone' in f) {
    const other = phoneTaken(meta, id, f.phone);
    if (other) throw new Error(phoneTakenMessage(meta, other));
  }
  // What the cloud would refuse (an overlong text) is said here, on the form.
  const problem = recordProblem(meta.coll, Object.assign({}, id ? byId(meta.coll, id) : null, f));
  if (problem) throw new Error(problem);
  delete f.id;
  if (id) {
    const existing = byId(meta.coll, id);
    if (!existing) return null;
    // The code shown read-only on the dialog never changes.
    if (existing.code !== undefined) f.code = existing.code; else delete f.code;
    return update(meta.coll, id, f);
  }
  f.id = uid(meta.idPrefix);
  f.code = nextCode(meta.counter, meta.codePrefix);
  return insert(meta.coll, f);
}
