'use strict';
// The reports' charts, drawn above a report's table: the dated reports by day (up to 62 days)
// or by month over their range, the stock report its ten most valuable products and its ten
// slowest (no sale in the range), the party reports their ten largest balances.

import { fmtDate, fmtQty } from '../core/values.js';
import { reportSeries, slowMovers, topBalances, topStockValue } from '../ledger/chart-figures.js';
import { asText } from '../ledger/common.js';
import { totalStock } from '../ledger/stock.js';
import { hbarChartHTML } from '../shell/charts.js';
import { seriesChartHTML } from './dashboard-charts.js';

// One row per report: the chart's heading and its figures (bar and line with names and colours),
// or the top-ten lists it draws.
const REPORT_CHARTS = {
  sales: { title: 'المبيعات', bar: { name: 'المبيعات', tone: 'blue' }, line: { name: 'الربح الإجمالي', tone: 'ok' } },
  purchases: { title: 'المشتريات', bar: { name: 'المشتريات', tone: 'navy' } },
  profit: { title: 'الأرباح', bar: { name: 'الربح الإجمالي', tone: 'ok' }, line: { name: 'صافي الربح', tone: 'navy' } },
  expenses: { title: 'المصروفات والإيرادات الأخرى', bar: { name: 'المصروفات', tone: 'warn' }, line: { name: 'إيرادات أخرى', tone: 'ok' } },
  treasury: { title: 'حركة الخزينة', bar: { name: 'وارد', tone: 'ok' }, line: { name: 'صادر', tone: 'bad' } },
  stock: { lists: [
    { title: () => 'أعلى 10 أصناف في قيمة المخزون', rows: () => topStockValue(), tone: 'blue', sub: productStockNote },
    { title: (from, to) => 'الأصناف الراكدة: بدون بيع ' + rangeText(from, to) + ' (الأعلى قيمة)', rows: slowMovers, tone: 'warn',
      sub: productStockNote },
  ] },
  customers: { lists: [{ title: () => 'أكبر 10 أرصدة عملاء', rows: () => topBalances('customer'), tone: 'blue', sub: partyNote }] },
  suppliers: { lists: [{ title: () => 'أكبر 10 أرصدة موردين', rows: () => topBalances('supplier'), tone: 'bad', sub: partyNote }] },
};

function productStockNote(p) { return asText(p.code) + ' · الكمية ' + fmtQty(totalStock(p.id)) + ' ' + asText(p.unit); }
function partyNote(p) { return asText(p.code); }

function rangeText(from, to) {
  if (!from && !to) return 'في كل الفترات';
  return (from ? 'من ' + fmtDate(from) : 'حتى') + (to ? (from ? ' إلى ' : ' ') + fmtDate(to) : '');
}

// The chart of a dated report: its heading says the range and whether it goes by day or month.
function reportSeriesChartHTML(c, type, from, to) {
  const s = reportSeries(type, from, to);
  const title = c.title + (s.unit === 'month' ? ' حسب الشهر' : ' حسب اليوم') + ' · ' + rangeText(from, to);
  return seriesChartHTML(title, null, s, c.bar, c.line);
}

function reportListsHTML(c, from, to) {
  return '<div class="charts-row">' + c.lists.map((l) => hbarChartHTML({ title: l.title(from, to), tone: l.tone,
    rows: l.rows(from, to).map((e) => ({ label: asText(e.record.name), sub: l.sub(e.record), value: e.value })) })).join('') + '</div>';
}

// The charts of a report (its type, as in the report list, or the report itself) over the range
// from..to (either may be empty); nothing for a report without charts.
export function reportChartHTML(report, from, to) {
  const type = typeof report === 'string' ? report : report && (report.v || (report.meta && report.meta.v));
  const c = Object.prototype.hasOwnProperty.call(REPORT_CHARTS, type) ? REPORT_CHARTS[type] : null;
  if (!c) return '';
  const a = asText(from), b = asText(to);
  return '<div class="report-charts">' + (c.lists ? reportListsHTML(c, a, b) : reportSeriesChartHTML(c, type, a, b)) + '</div>';
}
