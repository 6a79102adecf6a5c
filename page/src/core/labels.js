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

export const AUDIT_ACTION_LABELS = {
  create: 'إضافة', update: 'تعديل', delete: 'حذف', approve: 'اعتماد', cancel: 'إلغاء', transfer: 'تحويل', count: 'جرد',
  switch: 'تبديل المستخدم', switch_refused: 'تبديل مرفوض', lock: 'قفل الجهاز', rights: 'تغيير الصلاحيات',
  return: 'تسجيل', reverse: 'عكس', restore: 'استعادة نسخة', sale_credit: 'بيع بباقٍ آجل', fix_kind: 'تصحيح نوع السند',
  repair_ids: 'إصلاح المعرفات',
};

export const MOVE_KIND_LABELS = {
  purchase: 'شراء', sale: 'بيع', sale_cancel: 'إلغاء بيع', purchase_cancel: 'إلغاء شراء',
  transfer_in: 'تحويل داخل', transfer_out: 'تحويل خارج', count_gain: 'زيادة جرد', count_loss: 'عجز جرد',
  sale_return: 'مرتجع مبيعات', purchase_return: 'مرتجع مشتريات', sale_return_cancel: 'عكس مرتجع مبيعات',
  purchase_return_cancel: 'عكس مرتجع مشتريات', opening: 'رصيد افتتاحي',
};
