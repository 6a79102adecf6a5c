'use strict';
// The sale's receipt on screen: its markup, the receipt dialog and its print on a till roll
// (what it shows is pos/receipt-text.js).

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { esc, fmtMoney, fmtNum, num } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { closeTopModal, openModal } from '../shell/dialogs.js';
import { printFrame } from '../shell/print.js';
import { posEmpty } from './basket.js';
import { posFocusCode } from './cashier.js';
import { RECEIPT_THANKS, posInvoice, receiptFacts } from './receipt-text.js';
import { posWaUrl } from './share.js';

const NO_PHONE_HINT = 'لا يوجد رقم هاتف لهذا العميل، لذلك تعذّر إرسال الفاتورة على واتساب. أضف الرقم من شاشة العملاء.';

function receiptHTML(inv) {
  const f = receiptFacts(inv);
  const row = (label, value, cls) => '<div class="r-line' + (cls ? ' ' + cls : '') + '"><span>' + esc(label) +
    '</span><span class="r-v">' + value + '</span></div>';
  const rule = '<div class="r-rule"></div>';
  return '<div class="receipt">' +
    '<div class="r-name">' + esc(f.company) + '</div>' +
    (f.phone ? '<div class="r-sub" dir="ltr">' + esc(f.phone) + '</div>' : '') + rule +
    f.head.map(([label, value]) => row(label, '<bdi>' + esc(value) + '</bdi>')).join('') + rule +
    f.lines.map((l) => '<div class="r-item">' + esc(l.name) + '</div><div class="r-det"><span class="r-v">' +
      esc(l.qty) + ' × ' + esc(l.price) + '</span><span class="r-v">' + esc(fmtNum(l.total)) + '</span></div>').join('') + rule +
    row('الإجمالي', fmtMoney(f.total), 'r-total') + f.money.map(([label, amount]) => row(label, fmtMoney(amount))).join('') +
    row('طريقة الدفع', esc(f.pay)) + rule +
    '<div class="r-thanks">' + RECEIPT_THANKS + '</div>' +
  '</div>';
}

export function posReceiptModal(id, change) {
  const inv = posInvoice(id);
  if (!inv) return null;
  const link = posWaUrl(inv);
  const body = (num(change) > 0 ? '<div class="box pos-change-box">الباقي للعميل: ' + fmtMoney(change) + '</div>' : '') +
    receiptHTML(inv) + (link ? '' : '<div class="box warn pos-hint">' + esc(NO_PHONE_HINT) + '</div>');
  const a = inv.id;
  const foot = '<button class="btn p" type="button"' + actHTML('posShareImage', a) + '>إرسال صورة</button>' +
    '<button class="btn" type="button"' + actHTML('posPrint', a) + '>طباعة</button>' +
    '<button class="btn" type="button"' + actHTML('posWhatsApp', a) + (link ? '' : ' disabled title="لا يوجد رقم هاتف للعميل"') + '>نص واتساب</button>' +
    '<button class="btn" type="button"' + actHTML('posCopyReceipt', a) + '>نسخ النص</button>' +
    '<button class="btn g" type="button" data-key="Esc"' + actHTML('posNewSale') + '>بيع جديد</button>';
  return openModal('تم البيع · ' + asText(inv.number), body, foot, { cls: 'pos-receipt-modal', onClose: () => posFocusCode() });
}

// The receipt printed on an 80 mm till roll through the page's one print path: the frame's page
// is as long as the receipt, which loses its frame and width limit on paper.
const RECEIPT_PRINT_CSS = '<style>@page{size:80mm 200mm;margin:3mm}body{padding:0}' +
  '@media print{.receipt{border:0;max-width:none;margin:0;border-radius:0}}</style>';
const MM_PER_PX = 25.4 / 96;

function posPrint(id) {
  const inv = posInvoice(id);
  if (!inv) return null;
  const frame = printFrame(RECEIPT_PRINT_CSS + receiptHTML(inv), 'فاتورة ' + asText(inv.number));
  const doc = frame && frame.contentDocument;
  const receipt = doc && doc.querySelector('.receipt');
  if (receipt) {
    const page = doc.createElement('style');
    page.textContent = '@page{size:80mm ' + (Math.ceil(receipt.getBoundingClientRect().height * MM_PER_PX) + 8) + 'mm;margin:3mm}';
    doc.body.appendChild(page);
  }
  return frame;
}

// The receipt dialog's actions; "new sale" closes the receipt and empties the basket.
registerCalls({ posPrint });
registerActions({
  posNewSale: () => { closeTopModal(); posEmpty(); },
});
