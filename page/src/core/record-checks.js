'use strict';
// What the cloud's access rules refuse of any record, whatever the member's role: a document of
// too many fields, an overlong text, a revision that is no whole number from 1, a `deleted` that
// is not a yes or no, and values no honest page writes (a voucher without an amount above zero,
// an invoice without lines, with figures beyond a shop's or paid below zero or above its total,
// a return of a negative total, a stock move whose quantity has the wrong sign for its kind, an
// opening balance or price that is no sane number). The same limits as the rules, so that a
// form or the push can say what is wrong instead of sending a write that the cloud refuses.

// Properties that exist only on the device and are never written to a document.
// `syncedAt` is the service's time of the write, set by the write itself (see cloudWrite).
export const LOCAL_ONLY_FIELDS = ['dirty', '__updateTime', '__coll', 'syncedAt'];
// Collections whose records carry a `kind` of their own (the voucher's or stock move's type):
// their documents keep that field as it is and never get the collection name under `kind`.
export const OWN_KIND_COLLECTIONS = ['vouchers', 'stockmoves'];

// Fields of a record's document (the cloud adds its own sync time beside them); the settings
// record has more room.
const RECORD_FIELDS_MAX = 60;
const SETTINGS_FIELDS_MAX = 199;
const SHORT_TEXT_MAX = 300;
const LONG_TEXT_MAX = 4000;
// A number beyond this size is not a shop's figure (and NaN and infinities are none at all).
const NUMBER_MAX = 1e15;

// The bounded texts: field, longest length, and the word that names the field in a message.
const RECORD_TEXTS = [
  ['name', SHORT_TEXT_MAX, 'الاسم'], ['code', SHORT_TEXT_MAX, 'الكود'], ['phone', SHORT_TEXT_MAX, 'الهاتف'],
  ['barcode', SHORT_TEXT_MAX, 'الباركود'], ['category', SHORT_TEXT_MAX, 'التصنيف'], ['unit', SHORT_TEXT_MAX, 'الوحدة'],
  ['address', SHORT_TEXT_MAX, 'العنوان'], ['location', SHORT_TEXT_MAX, 'الموقع'], ['keeper', SHORT_TEXT_MAX, 'المسؤول'],
  ['partyName', SHORT_TEXT_MAX, 'اسم الطرف'], ['number', SHORT_TEXT_MAX, 'الرقم'],
  ['email', SHORT_TEXT_MAX, 'البريد الإلكتروني'], ['label', SHORT_TEXT_MAX, 'البيان'], ['actor', SHORT_TEXT_MAX, 'المستخدم'],
  ['company', SHORT_TEXT_MAX, 'اسم النشاط'], ['companyName', SHORT_TEXT_MAX, 'اسم الشركة'],
  ['invitedByEmail', SHORT_TEXT_MAX, 'بريد الداعي'], ['createdByEmail', SHORT_TEXT_MAX, 'بريد المنشئ'],
  ['notes', LONG_TEXT_MAX, 'الملاحظات'], ['note', LONG_TEXT_MAX, 'الوصف'], ['reason', LONG_TEXT_MAX, 'السبب'],
  ['cancelReason', LONG_TEXT_MAX, 'سبب الإلغاء'],
];

// The sign of a stock move's quantity by its kind, as the ledger writes the moves: 1 into the
// warehouse, -1 out of it. `opening` and kinds this version does not know may have either sign.
const MOVE_QTY_SIGN = {
  purchase: 1, sale_cancel: 1, sale_return: 1, purchase_return_cancel: 1, transfer_in: 1, count_gain: 1,
  sale: -1, purchase_cancel: -1, purchase_return: -1, sale_return_cancel: -1, transfer_out: -1, count_loss: -1,
};

const INVOICE_LINES_MAX = 1000;

function saneNumber(x) { return typeof x === 'number' && Math.abs(x) < NUMBER_MAX; }
// A field that is absent, null or a sane number (the rules' `numberOk`).
function numberFieldOk(r, f) { return r[f] === undefined || r[f] === null || saneNumber(r[f]); }
function numbersOk(r, fields) { return fields.every((f) => numberFieldOk(r, f)); }

// The revision of a record: a whole number from 1 (the cloud also takes at creation at most a
// million, and then at most a thousand above the version it holds).
const REV_MAX = 1e15;
// Entries of an audit row's detail.
const AUDIT_DETAIL_MAX = 20;
const PAID_ABOVE_TOTAL = 0.01;

// The checks of each collection's values: a list of [refused(record), sentence].
const RECORD_VALUE_CHECKS = {
  vouchers: [
    [(r) => !saneNumber(r.amount) || !(r.amount > 0), 'مبلغ السند يجب أن يكون رقماً أكبر من صفر'],
  ],
  invoices: [
    [(r) => !Array.isArray(r.lines) || r.lines.length === 0, 'الفاتورة يجب أن تحوي صنفاً واحداً على الأقل'],
    [(r) => r.lines.length > INVOICE_LINES_MAX, 'الفاتورة تحوي أكثر من ' + INVOICE_LINES_MAX + ' سطر'],
    [(r) => !numbersOk(r, ['total', 'extraDiscount', 'paidCash', 'paidCard']), 'أرقام الفاتورة يجب أن تكون أرقاماً صحيحة'],
    [(r) => r.paid !== undefined && r.paid !== null && (!saneNumber(r.paid) || r.paid < 0), 'المبلغ المدفوع يجب أن يكون صفراً أو أكثر'],
    [(r) => saneNumber(r.paid) && r.paid > (saneNumber(r.total) ? r.total : 0) + PAID_ABOVE_TOTAL, 'المبلغ المدفوع أكبر من إجمالي الفاتورة'],
  ],
  returns: [
    [(r) => r.total !== undefined && r.total !== null && (!saneNumber(r.total) || r.total < 0), 'إجمالي المرتجع يجب أن يكون صفراً أو أكثر'],
    [(r) => r.lines !== undefined && (!Array.isArray(r.lines) || r.lines.length > INVOICE_LINES_MAX), 'المرتجع يحوي أكثر من ' + INVOICE_LINES_MAX + ' سطر'],
    [(r) => r.sign !== undefined && r.sign !== 1 && r.sign !== -1, 'اتجاه المرتجع غير صحيح'],
  ],
  stockmoves: [
    [(r) => !saneNumber(r.qty), 'كمية حركة المخزون يجب أن تكون رقماً'],
    [(r) => MOVE_QTY_SIGN[r.kind] === 1 && !(r.qty > 0), 'كمية هذه الحركة تدخل المخزن فيجب أن تكون أكبر من صفر'],
    [(r) => MOVE_QTY_SIGN[r.kind] === -1 && !(r.qty < 0), 'كمية هذه الحركة تخرج من المخزن فيجب أن تكون أقل من صفر'],
    [(r) => !numberFieldOk(r, 'unitCost'), 'تكلفة حركة المخزون يجب أن تكون رقماً'],
  ],
  customers: [[(r) => !numberFieldOk(r, 'openingBalance'), 'الرصيد الافتتاحي يجب أن يكون رقماً']],
  suppliers: [[(r) => !numberFieldOk(r, 'openingBalance'), 'الرصيد الافتتاحي يجب أن يكون رقماً']],
  products: [[(r) => !numbersOk(r, ['purchasePrice', 'salePrice', 'minQty']), 'أسعار الصنف وحده الأدنى يجب أن تكون أرقاماً']],
  audit: [[(r) => r.detail !== undefined && r.detail !== null && (typeof r.detail !== 'object' || Array.isArray(r.detail)
    || Object.keys(r.detail).length > AUDIT_DETAIL_MAX), 'تفاصيل سجل التدقيق غير صحيحة']],
};

// The number of fields the record's document holds, as `encDoc` writes it.
function documentFieldCount(collection, record) {
  let n = 0;
  for (const k of Object.keys(record)) {
    const v = record[k];
    if (LOCAL_ONLY_FIELDS.includes(k) || v === null || v === undefined || typeof v === 'function' || (k === 'deleted' && v !== true)) continue;
    if (k !== 'kind') n++;
  }
  return n + (OWN_KIND_COLLECTIONS.includes(collection) ? ('kind' in record && record.kind !== null && record.kind !== undefined ? 1 : 0) : 1);
}

// The sentence that says why the cloud would refuse this record of the collection (`settings`
// for the settings record), or null when it would take it.
export function recordProblem(collection, record) {
  if (!record || typeof record !== 'object') return null;
  const max = collection === 'settings' ? SETTINGS_FIELDS_MAX : RECORD_FIELDS_MAX;
  if (documentFieldCount(collection, record) > max) return 'السجل يحوي أكثر من ' + max + ' حقلاً، وهذا أكثر مما تقبله السحابة';
  // (A form's fields, not stamped yet, have no revision.)
  const rev = record.rev;
  if (rev !== undefined && rev !== null && (!Number.isInteger(rev) || rev < (collection === 'settings' ? 0 : 1) || rev >= REV_MAX)) {
    return 'رقم مراجعة السجل غير صحيح';
  }
  for (const [field, longest, label] of RECORD_TEXTS) {
    const v = record[field];
    if (typeof v === 'string' ? v.length > longest : v !== null && typeof v === 'object') {
      return typeof v === 'string' ? 'النص في خانة "' + label + '" أطول من ' + longest + ' حرف' : 'خانة "' + label + '" يجب أن تكون نصاً';
    }
  }
  for (const [refused, sentence] of RECORD_VALUE_CHECKS[collection] || []) if (refused(record)) return sentence;
  return null;
}
