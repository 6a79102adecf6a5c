'use strict';
// The reports: nine tables, each built from the documents through the ledger on the spot. A
// report is its columns (a heading and the text of a record), its records and its summary; the
// screen draws a batch of the records, while the export and the printout take all of them.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active, byId, coll } from '../core/collections.js';
import { AUDIT_ACTION_LABELS, COLLECTION_LABELS, labelOf } from '../core/labels.js';
import { can } from '../core/profiles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import {
  esc, fmtDate, fmtDateTime, fmtMoney, fmtNum, fmtQty, monthStart, r2, r4, todayISO,
} from '../core/values.js';
import { asText, isApproved, sum } from '../ledger/common.js';
import { savedTotals, voucherLabel } from '../ledger/documents.js';
import { customerBalance, partyTotals, supplierBalance } from '../ledger/figures.js';
import { inPeriod, kpis } from '../ledger/key-figures.js';
import { sameStamp } from '../ledger/memo.js';
import { accountMoves, accountMovesKey, treasuryBalance } from '../ledger/money.js';
import { productFigures, stockValue } from '../ledger/stock.js';
import { listHTML, listIndex, listMatches } from '../shell/lists.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { printFrame } from '../shell/print.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { exportExcel } from './export.js';
import { reportChartHTML } from './report-charts.js';

const REPORT_AUDIT_ROWS = 500;

function reportRange() {
  if (!S.ui.report) S.ui.report = { type: 'sales', from: monthStart(), to: todayISO() };
  return S.ui.report;
}

const money2 = (n) => fmtNum(n, 2);
const invoiceState = (inv) => (inv.status === 'cancelled' ? 'ملغاة' : 'معتمدة');

function warehouseName(id) { const w = byId('warehouses', id); return w ? asText(w.name) : ''; }

// A report's records and summary are kept while what they were built from is the same: the
// memoised list index (a new one after any change of its records), the range, the ledger's memo.
const REPORT_MEMO = new Map();
function memoReport(name, deps, build) {
  const hit = REPORT_MEMO.get(name);
  if (hit && sameStamp(hit.deps, deps)) return hit.value;
  const value = build();
  REPORT_MEMO.set(name, { deps, value });
  return value;
}

function invoiceReport(type, from, to) {
  const index = listIndex('report-' + type, coll('invoices'), { keep: (r) => r && r.deleted !== true && r.type === type });
  return memoReport('invoices-' + type, [index, from, to], () => invoiceReportOf(index, from, to));
}

function invoiceReportOf(index, from, to) {
  const rows = listMatches(index, '', (r) => inPeriod(r.date, from, to));
  let approved = 0, open = 0;
  for (const inv of rows) {
    if (!isApproved(inv)) continue;
    const t = savedTotals(inv);
    approved += t.total; open += t.remaining;
  }
  return {
    cols: [
      { t: 'الرقم', x: (r) => r.number }, { t: 'التاريخ', x: (r) => fmtDate(r.date) }, { t: 'الجهة', x: (r) => r.partyName || (r.type === 'sale' ? 'عميل نقدي' : '') },
      { t: 'المخزن', x: (r) => warehouseName(r.warehouseId) },
      { t: 'الإجمالي', x: (r) => money2(savedTotals(r).total) }, { t: 'المدفوع', x: (r) => money2(savedTotals(r).paid) },
      { t: 'المتبقي', x: (r) => money2(savedTotals(r).remaining) }, { t: 'الحالة', x: invoiceState },
    ],
    rows,
    summary: [['عدد الفواتير', fmtNum(rows.length, 0)], ['إجمالي معتمد', fmtMoney(approved)], ['غير مسدد', fmtMoney(open)]],
  };
}

// An amount taken off the line above it (never a negative zero).
const less = (x) => (x ? -x : 0);

function profitReport(from, to) {
  const k = kpis(from, to);
  const rows = [['إجمالي المبيعات', k.salesTotal], ['مرتجعات المبيعات', less(k.salesReturns)], ['صافي المبيعات', k.netSales],
    ['تكلفة المبيعات (متوسط مرجح)', k.salesCost], ['تكلفة البضاعة المرتجعة', less(k.returnsCost)],
    ['تكلفة البضاعة المباعة (صافي)', k.cogs], ['الربح الإجمالي', k.grossProfit],
    ['المصروفات', k.expenses], ['إيرادات أخرى', k.otherIncome], ['صافي الربح', k.netProfit]];
  return { cols: [{ t: 'البند', x: (r) => r[0] }, { t: 'القيمة', x: (r) => money2(r[1]) }], rows, summary: [['صافي الربح', fmtMoney(k.netProfit)]] };
}

function stockReport() {
  const houses = active('warehouses');
  const figs = (p) => productFigures(p.id);
  return {
    cols: [{ t: 'الكود', x: (p) => p.code }, { t: 'الصنف', x: (p) => p.name }, { t: 'الوحدة', x: (p) => p.unit }]
      .concat(houses.map((w) => ({ t: asText(w.name), x: (p) => fmtQty(r4(figs(p).byWarehouse[w.id] || 0)) })))
      .concat([{ t: 'الإجمالي', x: (p) => fmtQty(figs(p).qty) }, { t: 'المتوسط المرجح', x: (p) => money2(figs(p).avg) },
        { t: 'القيمة', x: (p) => money2(r2(figs(p).qty * figs(p).avg)) }]),
    rows: listIndex('report-products', coll('products')).rows,
    summary: [['قيمة المخزون', fmtMoney(stockValue())]],
  };
}

const PARTY_REPORT_WORDS = {
  customer: { coll: 'customers', owed: 'المستحق لك', prepaid: 'مقدم للعملاء', balance: customerBalance },
  supplier: { coll: 'suppliers', owed: 'المستحق للموردين', prepaid: 'مقدم لهم', balance: supplierBalance },
};

function partyReport(kind) {
  const w = PARTY_REPORT_WORDS[kind];
  const t = partyTotals(kind);
  return {
    cols: [{ t: 'الكود', x: (p) => p.code }, { t: 'الاسم', x: (p) => p.name }, { t: 'الهاتف', x: (p) => p.phone || '' },
      { t: 'الرصيد', x: (p) => money2(w.balance(p.id)) }],
    rows: listIndex('report-' + w.coll, coll(w.coll)).rows,
    summary: [[w.owed, fmtMoney(t.owed)], [w.prepaid, fmtMoney(t.prepaid)], ['الصافي (يساوي مجموع الأرصدة)', fmtMoney(t.net)]],
  };
}

function expensesReport(from, to) {
  const index = listIndex('report-expenses', coll('vouchers'), { keep: (v) => isApproved(v) && (v.kind === 'expense' || v.kind === 'income') });
  return memoReport('expenses', [index, from, to], () => expensesReportOf(index, from, to));
}

function expensesReportOf(index, from, to) {
  const rows = listMatches(index, '', (v) => inPeriod(v.date, from, to));
  const total = (kind) => r2(sum(rows.filter((v) => v.kind === kind), (v) => v.amount));
  return {
    cols: [{ t: 'الرقم', x: (v) => v.number }, { t: 'التاريخ', x: (v) => fmtDate(v.date) }, { t: 'النوع', x: (v) => voucherLabel(v.kind) },
      { t: 'البند', x: (v) => v.category || '' }, { t: 'المبلغ', x: (v) => money2(v.amount) }],
    rows,
    summary: [['المصروفات', fmtMoney(total('expense'))], ['إيرادات أخرى', fmtMoney(total('income'))]],
  };
}

// The account movements, newest first, turned oldest first; the parts of one document (the cash
// and card parts of a mixed payment) keep their order.
function oldestFirst(moves) {
  const out = moves.slice().reverse();
  for (let i = 0; i < out.length;) {
    let j = i + 1;
    while (j < out.length && out[j].date === out[i].date && out[j].at === out[i].at) j++;
    if (j - i > 1) { const run = out.slice(i, j).reverse(); for (let k = 0; k < run.length; k++) out[i + k] = run[k]; }
    i = j;
  }
  return out;
}

// The money accounts' own movements (invoice payments by part, refunds of returns, vouchers),
// oldest first, so the rows add up to the balances.
function treasuryReport(from, to) {
  const moves = accountMoves();
  return memoReport('treasury', [accountMovesKey(), from, to, treasuryBalance()], () => treasuryReportOf(moves, from, to));
}

function treasuryReportOf(moves, from, to) {
  const rows = oldestFirst(moves).filter((m) => inPeriod(m.date, from, to));
  let inSum = 0, outSum = 0;
  for (const m of rows) { if (m.dir === 1) inSum += m.amount; else if (m.dir === -1) outSum += m.amount; }
  return {
    cols: [{ t: 'التاريخ', x: (m) => fmtDate(m.date) }, { t: 'البيان', x: (m) => m.label },
      { t: 'الحساب', x: (m) => (m.acct === 'card' ? 'بطاقة' : 'نقدية') },
      { t: 'وارد', x: (m) => (m.dir === 1 ? money2(m.amount) : '') }, { t: 'صادر', x: (m) => (m.dir === -1 ? money2(m.amount) : '') }],
    rows,
    summary: [['إجمالي الوارد', fmtMoney(inSum)], ['إجمالي الصادر', fmtMoney(outSum)], ['رصيد الخزينة الآن', fmtMoney(treasuryBalance())]],
  };
}

export function newestAudit(n) { return coll('audit').slice(-n).reverse(); }

// An audit row's action in words.
export function auditActionText(a) {
  const key = asText(a.action);
  return key ? labelOf(AUDIT_ACTION_LABELS, key) : '-';
}

// The collection of an audit row in words, and who did it: a profile by its name, anyone else
// (a member's address, an old row) as written.
export function auditCollText(a) { return a.coll ? labelOf(COLLECTION_LABELS, a.coll) : ''; }
export function auditActorText(a) {
  const p = a.actor ? byId('appusers', a.actor) : null;
  return p && asText(p.name) ? asText(p.name) : asText(a.actor);
}


function auditReport() {
  return {
    cols: [{ t: 'التاريخ', x: (a) => fmtDateTime(a.ts) }, { t: 'المستخدم', x: auditActorText }, { t: 'العملية', x: (a) => auditActionText(a) + ' ' + auditCollText(a) },
      { t: 'المرجع', x: (a) => a.label }],
    rows: newestAudit(REPORT_AUDIT_ROWS),
    summary: [],
  };
}

const REPORTS = [
  { v: 'sales', t: 'تقرير المبيعات', range: true, build: (f, t) => invoiceReport('sale', f, t) },
  { v: 'purchases', t: 'تقرير المشتريات', range: true, build: (f, t) => invoiceReport('purchase', f, t) },
  { v: 'profit', t: 'تقرير الأرباح', range: true, build: profitReport },
  { v: 'stock', t: 'تقرير المخزون', range: false, build: stockReport },
  { v: 'customers', t: 'تقرير العملاء', range: false, build: () => partyReport('customer') },
  { v: 'suppliers', t: 'تقرير الموردين', range: false, build: () => partyReport('supplier') },
  { v: 'expenses', t: 'تقرير المصروفات', range: true, build: expensesReport },
  { v: 'treasury', t: 'تقرير الخزينة', range: true, build: treasuryReport },
  { v: 'audit', t: 'سجل العمليات', range: false, build: auditReport, perm: 'users' }, // as the audit screen
];

// The reports the acting profile may read; a report it may not falls back to the first.
function reportsAllowed() { return REPORTS.filter((r) => !r.perm || can(r.perm)); }
function reportMeta(type) { const list = reportsAllowed(); return list.find((r) => r.v === type) || list[0]; }

function currentReport() {
  const st = reportRange();
  const meta = reportMeta(st.type);
  return Object.assign({ meta }, meta.build(meta.range ? st.from : '', meta.range ? st.to : ''));
}

// The report's name with its period, for the export and the printout.
function reportTitle(meta) {
  const st = reportRange();
  if (!meta.range) return meta.t + ' · ' + fmtDate(todayISO());
  if (!st.from && !st.to) return meta.t + ' · كل الفترات';
  return meta.t + ' · ' + (st.from ? 'من ' + fmtDate(st.from) : 'حتى') + (st.to ? (st.from ? ' إلى ' : ' ') + fmtDate(st.to) : '');
}

function reportTableCols(cols) {
  return cols.map((c, i) => ({ t: c.t, cls: i >= 3 ? 'num' : '', f: (r) => (i === 0 ? '<b>' + esc(c.x(r)) + '</b>' : esc(c.x(r))) }));
}

// A report row on a phone: the first column on top with the fourth (the first figure), the
// second and third beneath, then every further column with its heading.
function reportCardFor(cols) {
  return (r) => {
    const text = (i) => (cols[i] ? esc(cols[i].x(r)) : '');
    const more = cols.slice(4).map((c) => esc(c.t) + ' ' + esc(c.x(r))).join(' · ');
    return '<div class="mcard"><div class="mc-top"><span class="mc-title">' + text(0) + '</span><span class="spacer"></span>' +
        '<span class="mc-amt">' + text(3) + '</span></div>' +
      '<div class="mc-mid">' + [text(1), text(2)].filter(Boolean).join(' · ') + '</div>' +
      (more ? '<div class="mc-bot">' + more + '</div>' : '') + '</div>';
  };
}

SCREENS.reports = function () {
  const st = reportRange();
  const rep = currentReport();
  const pick = '<select class="inp"' + actHTML({ change: 'setReport' }, 'type') + '>' + reportsAllowed().map((r) => '<option value="' + r.v + '"' +
    (r.v === rep.meta.v ? ' selected' : '') + '>' + esc(r.t) + '</option>').join('') + '</select>';
  const date = (key) => '<input class="inp" type="date" value="' + esc(st[key]) + '"' + (rep.meta.range ? '' : ' disabled') +
    actHTML({ change: 'setReport' }, key) + '>';
  const chips = rep.summary.map(([label, value]) => '<span class="chip">' + esc(label) + ': ' + esc(value) + '</span>').join('');
  return pageHeader('', '<button class="btn" type="button"' + actHTML('exportReport') + '>تصدير Excel</button>' +
      '<button class="btn" type="button"' + actHTML('printReport') + '>طباعة / PDF</button>', 'كل تقرير يقبل تحديد فترة زمنية') +
    '<div class="card"><div class="card-h flow-filter">' + pick + date('from') + date('to') + '<span class="spacer"></span>' + chips + '</div>' +
      reportChartHTML(rep, st.from, st.to) +
      '<div id="report-body">' + listHTML('report', reportTableCols(rep.cols), rep.rows,
        { sig: rep.meta.v + '|' + st.from + '|' + st.to, card: reportCardFor(rep.cols), empty: 'لا توجد بيانات في هذه الفترة' }) + '</div></div>';
};

function setReport(key, value) {
  const st = reportRange();
  if (key === 'type') st.type = reportMeta(value).v;
  else if (key === 'from' || key === 'to') st[key] = value || '';
  render();
}

function exportReport() {
  if (!permGuard('accounts_view')) return;
  const rep = currentReport();
  if (!rep.rows.length) { toast('لا توجد بيانات للتصدير', 'bad'); return; }
  exportExcel(reportTitle(rep.meta), rep.cols.map((c) => c.t), rep.rows.map((r) => rep.cols.map((c) => asText(c.x(r)))),
    'zelta-report-' + rep.meta.v + '-' + todayISO());
}

// The whole report as a table for paper, every record included.
function reportPrintHTML(rep) {
  if (!rep.rows.length) return '<div class="empty">لا توجد بيانات في هذه الفترة</div>';
  const head = '<tr>' + rep.cols.map((c) => '<th>' + esc(c.t) + '</th>').join('') + '</tr>';
  const body = rep.rows.map((r) => '<tr>' + rep.cols.map((c, i) => '<td' + (i >= 3 ? ' class="num"' : '') + '>' +
    (i === 0 ? '<b>' + esc(c.x(r)) + '</b>' : esc(c.x(r))) + '</td>').join('') + '</tr>').join('');
  return '<div class="tbl-wrap"><table class="tbl"><thead>' + head + '</thead><tbody>' + body + '</tbody></table></div>';
}

// The printout: the company, the report's title and range, its charts and every row.
function printReport() {
  if (!permGuard('accounts_view')) return;
  const rep = currentReport();
  const st = reportRange();
  const company = (S.db.settings && S.db.settings.company) || 'زلتا';
  printFrame('<div class="rep-print"><div style="font-size:17px;font-weight:700">' + esc(company) + '</div>' +
    '<div class="mini">' + esc(reportTitle(rep.meta)) + '</div>' + reportChartHTML(rep, st.from, st.to) + reportPrintHTML(rep) +
    '<div class="mini mt">' + esc(fmtDate(todayISO())) + '</div></div>', reportTitle(rep.meta));
}

registerCalls({ exportReport, printReport });
registerActions({ setReport: (el, ev, key) => setReport(key, el.value) });
