'use strict';
// The Arabic words for the system's own keys, one table each: collections, audit actions and
// stock move kinds. A key without a word is shown as it is.

export const COLLECTION_LABELS = {
  customers: 'العملاء', suppliers: 'الموردون', products: 'الأصناف', warehouses: 'المخازن', invoices: 'الفواتير',
  vouchers: 'السندات', stockmoves: 'حركات المخزون', returns: 'المرتجعات', appusers: 'المستخدمون', audit: 'سجل العمليات',
  categories: 'التصنيفات', settings: 'الإعدادات',
};

export function labelOf(table, key) {
  const k = key === null || key === undefined ? '' : String(key);
  return Object.prototype.hasOwnProperty.call(table, k) ? table[k] : k;
}
