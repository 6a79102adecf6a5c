'use strict';
// The sale's receipt: what it shows, its markup and text, the receipt dialog and its print on a
// till roll.

const RECEIPT_THANKS = 'شكراً لتعاملكم معنا';
const RECEIPT_TEXT_LINES = 12;
const NO_PHONE_HINT = 'لا يوجد رقم هاتف لهذا العميل، لذلك تعذّر إرسال الفاتورة على واتساب. أضف الرقم من شاشة العملاء.';

// A sale by id, looked for from the newest invoice back (the receipt's sale is the last one).
function posInvoice(id) {
  const list = coll('invoices');
  for (let i = list.length - 1; i >= 0; i--) if (list[i] && list[i].id === id) return list[i];
  return null;
}

// What all three forms of a receipt show, read once from the invoice and the settings.
function receiptFacts(inv) {
  const st = (S.db && S.db.settings) || {};
  const t = savedTotals(inv);
  return {
    company: asText(st.company).trim() || UI_BRAND,
    phone: asText(st.phone).trim(),
    number: asText(inv.number),
    date: fmtDate(inv.date),
    customer: asText(inv.partyName) || 'عميل نقدي',
    pay: posPayLabel(inv.paymentType, POS_PAY.cash),
    lines: (inv.lines || []).map((l) => ({ name: asText(l.name), qty: fmtQty(l.qty), price: fmtNum(l.price), total: lineNet(l) })),
    total: t.total, paid: t.paid, remaining: t.remaining,
  };
}

function receiptHTML(inv) {
  const f = receiptFacts(inv);
  const row = (label, value, cls) => '<div class="r-line' + (cls ? ' ' + cls : '') + '"><span>' + esc(label) +
    '</span><span class="r-v">' + value + '</span></div>';
  const rule = '<div class="r-rule"></div>';
  return '<div class="receipt">' +
    '<div class="r-name">' + esc(f.company) + '</div>' +
    (f.phone ? '<div class="r-sub" dir="ltr">' + esc(f.phone) + '</div>' : '') + rule +
    row('فاتورة', esc(f.number)) + row('التاريخ', esc(f.date)) + row('العميل', '<bdi>' + esc(f.customer) + '</bdi>') + rule +
    f.lines.map((l) => '<div class="r-item">' + esc(l.name) + '</div><div class="r-det"><span class="r-v">' +
      esc(l.qty) + ' × ' + esc(l.price) + '</span><span class="r-v">' + esc(fmtNum(l.total)) + '</span></div>').join('') + rule +
    row('الإجمالي', fmtMoney(f.total), 'r-total') + row('المدفوع', fmtMoney(f.paid)) +
    (f.remaining > 0 ? row('المتبقي', fmtMoney(f.remaining)) : '') + row('طريقة الدفع', esc(f.pay)) + rule +
    '<div class="r-thanks">' + RECEIPT_THANKS + '</div>' +
  '</div>';
}

function receiptText(inv) {
  const f = receiptFacts(inv);
  const out = ['فاتورة ' + f.number, f.company, f.date, ''];
  for (const l of f.lines.slice(0, RECEIPT_TEXT_LINES)) {
    out.push('• ' + l.name + ' ' + l.qty + ' × ' + l.price + ' = ' + fmtNum(l.total));
  }
  if (f.lines.length > RECEIPT_TEXT_LINES) out.push('• و' + (f.lines.length - RECEIPT_TEXT_LINES) + ' صنف آخر');
  out.push('', 'الإجمالي: ' + fmtNum(f.total) + ' ج.م', 'المدفوع: ' + fmtNum(f.paid) + ' ج.م');
  if (f.remaining > 0) out.push('المتبقي: ' + fmtNum(f.remaining) + ' ج.م');
  out.push('', RECEIPT_THANKS);
  return out.join('\n');
}

function posReceiptModal(id, change) {
  const inv = posInvoice(id);
  if (!inv) return null;
  const link = posWaUrl(inv);
  const body = (num(change) > 0 ? '<div class="box pos-change-box">الباقي للعميل: ' + fmtMoney(change) + '</div>' : '') +
    receiptHTML(inv) + (link ? '' : '<div class="box warn pos-hint">' + esc(NO_PHONE_HINT) + '</div>');
  const a = jsArg(inv.id);
  const foot = '<button class="btn p" type="button" onclick="posShareImage(' + a + ')">إرسال صورة</button>' +
    '<button class="btn" type="button" onclick="posPrint(' + a + ')">طباعة</button>' +
    '<button class="btn" type="button" onclick="posWhatsApp(' + a + ')"' + (link ? '' : ' disabled title="لا يوجد رقم هاتف للعميل"') + '>نص واتساب</button>' +
    '<button class="btn" type="button" onclick="posCopyReceipt(' + a + ')">نسخ النص</button>' +
    '<button class="btn g" type="button" onclick="closeTopModal();posEmpty()">بيع جديد</button>';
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
