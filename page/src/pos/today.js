'use strict';
// "مبيعاتي اليوم": the sales invoices the current user recorded today, with their total.

import { actHTML } from '../core/actions.js';
import { esc, fmtDateTime, fmtMoney } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { savedTotals } from '../ledger/documents.js';
import { pageHeader } from '../shell/notices.js';
import { SCREENS } from '../shell/screens.js';
import { myTodaySales, myTodaySummary, posPayLabel } from './basket.js';

function mySaleHTML(inv) {
  const t = savedTotals(inv);
  const cancelled = inv.status === 'cancelled';
  const pay = posPayLabel(inv.paymentType, '-');
  return '<div class="list-row my-sale" role="button" tabindex="0"' + actHTML('viewInvoice', inv.id) + '>' +
    '<div class="lr-main">' +
      '<div class="ms-top"><b>' + esc(inv.number) + '</b> ' +
        (cancelled ? '<span class="tag bad">ملغاة</span>' : '<span class="tag ok">معتمدة</span>') +
        '<span class="ms-total">' + fmtMoney(t.total) + '</span></div>' +
      '<div class="lr-sub">' + esc(asText(inv.partyName) || 'عميل نقدي') + ' · ' + esc(pay) + ' · ' + esc(fmtDateTime(inv.createdAt)) + '</div>' +
      '<div class="lr-sub">مدفوع ' + fmtMoney(t.paid) + ' · <span class="' + (t.remaining > 0 ? 'ms-bad' : 'ms-ok') + '">متبقي ' +
        fmtMoney(t.remaining) + '</span></div>' +
    '</div></div>';
}

SCREENS.mysales = function () {
  const list = myTodaySales();
  const sum = myTodaySummary();
  const head = pageHeader('مبيعاتي اليوم', '<button class="btn p" type="button"' + actHTML('go', 'pos') + '>+ بيع جديد</button>',
    'كل فاتورة سجلتها أنت اليوم على هذا الحساب');
  const body = list.length ? list.map(mySaleHTML).join('') : '<div class="empty">لم تسجل أي بيع اليوم بعد</div>';
  return head + '<div class="card my-sales"><div class="card-b">' + body + '</div>' +
    '<div class="card-b ms-foot row"><span>' + list.length + ' فاتورة</span><div class="spacer"></div><b>' + fmtMoney(sum.total) + '</b></div></div>';
};
