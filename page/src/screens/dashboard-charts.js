'use strict';
// The dashboard's charts: the sales and gross profit of the last 30 days with this month
// against the same days of last month, and the cash box and the card account over the same
// days. Right after a large dataset was loaded their places wait for the ledger's warm-up, as
// the key figures do, and are filled in once it is done.

import { LRE, PDF, fmtDate, fmtMoney, fmtNum } from '../core/values.js';
import { accountBalancesByDay, dailySales, monthToDate } from '../ledger/chart-figures.js';
import { cardBalance, cashBalance } from '../ledger/money.js';
import { barChartHTML } from '../shell/charts.js';
import { keyFiguresReady, whenKeyFigures } from '../shell/home.js';

const DASH_CHART_DAYS = 30;

// Axis and table labels of a period, by day or by month.
const PERIOD_LABELS = {
  day: { head: 'التاريخ', text: (k) => fmtDate(k).slice(0, 5), title: (k) => fmtDate(k) },
  month: { head: 'الشهر', text: (k) => fmtDate(k + '-01').slice(3), title: (k) => fmtDate(k + '-01').slice(3) },
};

// A series of the ledger (unit, keys, bar, line) with its names and colours as a bar chart.
export function seriesChartHTML(title, note, series, bar, line) {
  const L = PERIOD_LABELS[series.unit];
  return barChartHTML({ title, note, keys: series.keys, keyText: L.text, keyTitle: L.title, keyHead: L.head,
    bar: Object.assign({ values: series.bar }, bar), line: line && series.line ? Object.assign({ values: series.line }, line) : null });
}

// "+12.5%" against the earlier figure, or nothing when there is none to compare with.
function changeNote(now, before) {
  if (!(before > 0)) return [];
  const pct = 100 * (now - before) / before;
  return [{ text: LRE + (pct >= 0 ? '+' : '') + fmtNum(pct, 1) + '%' + PDF, cls: pct >= 0 ? 'up' : 'down' }];
}

function dashSalesChartHTML() {
  const m = monthToDate();
  const note = [{ text: 'هذا الشهر حتى اليوم: ' + fmtMoney(m.sales) },
    { text: 'نفس الأيام من الشهر الماضي: ' + fmtMoney(m.lastSales) }].concat(changeNote(m.sales, m.lastSales));
  return seriesChartHTML('المبيعات والربح الإجمالي · آخر ' + DASH_CHART_DAYS + ' يوماً', note, dailySales(DASH_CHART_DAYS),
    { name: 'المبيعات', tone: 'blue' }, { name: 'الربح الإجمالي', tone: 'ok' });
}

function dashMoneyChartHTML() {
  const note = [{ text: 'النقدية الآن: ' + fmtMoney(cashBalance()) }, { text: 'البطاقة / البنك الآن: ' + fmtMoney(cardBalance()) }];
  return seriesChartHTML('رصيد النقدية والبطاقة · آخر ' + DASH_CHART_DAYS + ' يوماً', note, accountBalancesByDay(DASH_CHART_DAYS),
    { name: 'النقدية', tone: 'navy' }, { name: 'البطاقة / البنك', tone: 'warn' });
}

function dashChartsInnerHTML(ready) {
  const card = (html) => '<div class="card"><div class="card-b">' + html + '</div></div>';
  if (!ready) return card('<div class="skel"></div>') + card('<div class="skel"></div>');
  return card(dashSalesChartHTML()) + card(dashMoneyChartHTML());
}

// The dashboard's two chart cards; while the figures are not ready, their places wait and are
// filled in when they are.
export function dashboardChartsHTML() {
  const ready = keyFiguresReady();
  if (!ready) {
    whenKeyFigures(() => {
      const el = document.querySelector('#dash-charts[data-waiting]');
      if (!el) return;
      el.innerHTML = dashChartsInnerHTML(true);
      el.removeAttribute('data-waiting');
    });
  }
  return '<div id="dash-charts" class="grid2 mt"' + (ready ? '' : ' data-waiting="1"') + '>' + dashChartsInnerHTML(ready) + '</div>';
}
