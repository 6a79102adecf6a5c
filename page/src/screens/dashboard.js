'use strict';
// The dashboard: eight key figures over all time, the latest operations and the products at or
// below their minimum stock. Right after a large dataset was loaded the figures are drawn as
// soon as the ledger's warm-up has built them (see whenKeyFigures), the rest at once.

import { actHTML } from '../core/actions.js';
import { S } from '../core/state.js';
import { esc, fmtDateTime, fmtMoney, fmtQty } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { kpis, recentActivity } from '../ledger/key-figures.js';
import { lowStockList } from '../ledger/stock.js';
import { keyFiguresReady, whenKeyFigures } from '../shell/home.js';
import { kpiCard, pageHeader } from '../shell/notices.js';
import { SCREENS } from '../shell/screens.js';
import { dashboardChartsHTML } from './dashboard-charts.js';

const DASH_ROWS = 8;

// The key-figure cards, one row each: label, value, small lines and colour from the figures.
const DASH_CARDS = [
  { label: 'صافي المبيعات', value: (k) => k.netSales, sub: (k) => k.salesCount + ' فاتورة',
    sub2: (k) => (k.salesReturns ? 'مرتجعات ' + fmtMoney(k.salesReturns) : ''), kind: () => 'g' },
  { label: 'صافي المشتريات', value: (k) => k.netPurchases, sub: (k) => k.purchaseCount + ' فاتورة',
    sub2: (k) => (k.purchaseReturns ? 'مرتجعات ' + fmtMoney(k.purchaseReturns) : ''), kind: () => '' },
  { label: 'صافي الأرباح', value: (k) => k.netProfit, sub: () => 'بعد التكلفة والمصروفات', kind: (k) => (k.netProfit >= 0 ? 'g' : 'r') },
  { label: 'رصيد الخزينة', value: (k) => k.treasury, sub: (k) => (k.treasury < 0 ? 'على المكشوف · راجع حركة الخزينة' : 'نقدية متاحة'),
    kind: (k) => (k.treasury < 0 ? 'r' : 'w') },
  { label: 'مديونيات العملاء', value: (k) => k.receivables, sub: (k) => 'مقدم ' + fmtMoney(k.prepaidCustomers),
    sub2: (k) => 'الصافي ' + fmtMoney(k.customerNet), kind: () => '' },
  { label: 'مستحقات الموردين', value: (k) => k.payables, sub: (k) => 'مقدم لهم ' + fmtMoney(k.prepaidSuppliers),
    sub2: (k) => 'الصافي ' + fmtMoney(k.supplierNet), kind: () => '' },
  { label: 'قيمة المخزون', value: (k) => k.stockValue, sub: () => 'بالمتوسط المرجح', kind: () => '' },
  { label: 'العدد', text: (k) => [k.customers, k.suppliers, k.products].join(' / '), sub: () => 'عملاء / موردين / أصناف', kind: () => 'g' },
];

function dashCardsHTML(k) {
  // The counts read in the order of their Arabic labels, right to left.
  const value = (c) => (c.text ? '<span dir="rtl">' + esc(c.text(k)) + '</span>' : esc(fmtMoney(c.value(k))));
  return DASH_CARDS.map((c) => kpiCard(c.label, value(c), c.sub(k), c.kind(k), c.sub2 ? c.sub2(k) : '')).join('');
}

function dashWaitingHTML() {
  return DASH_CARDS.map((c) => '<div class="kpi"><div class="kpi-l">' + esc(c.label) + '</div><div class="skel mt-s"></div></div>').join('');
}

function recentHTML() {
  const ops = recentActivity(DASH_ROWS);
  if (!ops.length) return '<div class="empty">لا توجد عمليات بعد. ابدأ بفاتورة مبيعات أو مشتريات.</div>';
  return ops.map((o) => '<div class="list-row"><div class="lr-main"><b>' + esc(o.kind + ' ' + asText(o.label)) + '</b>' +
    '<div class="lr-sub">' + esc(fmtDateTime(o.ts) + (o.status === 'cancelled' ? ' · ملغاة' : '')) + '</div></div>' +
    '<b class="num">' + esc(fmtMoney(o.amount)) + '</b></div>').join('');
}

function lowStockHTML(low) {
  if (!low.length) return '<div class="empty">لا توجد أصناف تحت الحد الأدنى</div>';
  return low.slice(0, DASH_ROWS).map((e) => '<div class="list-row"><div class="lr-main"><b>' + esc(e.product.name) + '</b>' +
    '<div class="lr-sub">' + esc(asText(e.product.code) + ' · الحد الأدنى ' + fmtQty(e.min)) + '</div></div>' +
    '<span class="tag ' + (e.qty <= 0 ? 'bad' : 'warn') + '">' + esc(fmtQty(e.qty)) + '</span></div>').join('');
}

// The figures and the two lists; while the figures are not ready, their places wait.
function dashFiguresHTML(ready) {
  const low = ready ? lowStockList() : null;
  const wait = '<div class="skel"></div>';
  return '<div class="kpis">' + (ready ? dashCardsHTML(kpis()) : dashWaitingHTML()) + '</div>' +
    '<div class="grid2 mt">' +
      '<div class="card"><div class="card-h"><h3>آخر العمليات</h3><div class="spacer"></div><a class="mini" href="#/reports">التقارير</a></div>' +
        '<div class="card-b dash-list">' + (ready ? recentHTML() : wait) + '</div></div>' +
      '<div class="card"><div class="card-h"><h3>تنبيهات المخزون</h3><div class="spacer"></div><span class="pill">' + (low ? low.length : '') + '</span></div>' +
        '<div class="card-b dash-list">' + (low ? lowStockHTML(low) : wait) + '</div></div>' +
    '</div>';
}

SCREENS.dashboard = function () {
  const ready = keyFiguresReady();
  return (S.db.settings.setupDone ? '' : '<div class="box info dash-welcome">مرحباً بك في زلتا. ابدأ بضبط اسم النشاط والمخازن من ' +
      '<a href="#/settings">الإعدادات</a>، ثم أضف العملاء والأصناف.</div>') +
    pageHeader('', '<button class="btn p" type="button"' + actHTML('openSaleInvoice') + '>فاتورة مبيعات</button>' +
      '<button class="btn" type="button"' + actHTML('openPurchaseInvoice') + '>فاتورة مشتريات</button>') +
    '<div id="dash-figs"' + (ready ? '' : ' data-waiting="1"') + '>' + dashFiguresHTML(ready) + '</div>' +
    dashboardChartsHTML();
};

SCREENS.dashboard_after = function () {
  if (!document.querySelector('#dash-figs[data-waiting]')) return;
  whenKeyFigures(() => {
    const el = document.getElementById('dash-figs');
    if (!el || S.route !== 'dashboard') return;
    el.innerHTML = dashFiguresHTML(true);
    el.removeAttribute('data-waiting');
  });
};
