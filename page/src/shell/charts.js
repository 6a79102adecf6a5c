'use strict';
// Charts drawn by the page itself as inline SVG: bars over periods with an optional line for a
// second figure, and horizontal bars for top-ten lists. Time runs right to left, the value axis
// stands on the right. The plot is an SVG stretched to its box while every text (title, axes,
// the value under the pointer) is page text, so it keeps its size on a phone. Each chart carries
// its figures as a small table for screen readers, which also prints.

import { actHTML, registerActions } from '../core/actions.js';
import { clamp, esc, fmtMoney, fmtNum } from '../core/values.js';

const CHART_EMPTY = 'لا توجد بيانات في هذه الفترة';
const CHART_H = 100;           // height of the plot in its own units
const CHART_SLOT = 10;         // width of one period in the same units
const CHART_BAR = 6.4;         // width of its bar
const CHART_TICKS = 4;         // value lines, about
const CHART_X_LABELS = 8;      // period labels under the plot, at most (half of them on a phone)
const CHART_STEPS = [1, 2, 2.5, 5, 10];

// The value axis: from below the lowest to above the highest value, zero always in view, in
// round steps.
function chartScale(values) {
  let lo = Math.min(0, ...values), hi = Math.max(0, ...values);
  if (hi === lo) hi = lo + 1;
  const raw = (hi - lo) / CHART_TICKS;
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = Math.max(0.01, CHART_STEPS.find((s) => s * p >= raw - 1e-9) * p);   // money has no finer step
  lo = Math.floor(lo / step + 1e-9) * step;
  hi = Math.ceil(hi / step - 1e-9) * step;
  const ticks = [];
  for (let v = lo; v <= hi + step / 2; v += step) ticks.push(Math.abs(v) < step / 1e6 ? 0 : v);
  return { lo, hi, step, ticks, y: (v) => CHART_H * (hi - v) / (hi - lo) };
}

function chartNum(v) { return String(Math.round(v * 100) / 100); }

function chartHeadHTML(title, note) {
  return '<figcaption class="chart-t">' + esc(title) + '</figcaption>' +
    (note && note.length ? '<div class="chart-note">' + note.map((n) => '<span' + (n.cls ? ' class="' + esc(n.cls) + '"' : '') + '>' +
      esc(n.text) + '</span>').join('') + '</div>' : '');
}

function chartEmptyHTML(title, note) {
  return '<figure class="chart">' + chartHeadHTML(title, note) + '<div class="empty chart-empty">' + esc(CHART_EMPTY) + '</div></figure>';
}

// c: { title, note ([{ text, cls }], optional), keys (the periods), keyText (key -> axis label),
// keyTitle (key -> full label), keyHead (the periods' column title), bar: { name, values, tone },
// line: { name, values, tone } or none, fmt (value -> text, money by default) }.
export function barChartHTML(c) {
  const n = c.keys.length;
  const line = c.line || null;
  const all = c.bar.values.concat(line ? line.values : []);
  if (!n || all.every((v) => !v)) return chartEmptyHTML(c.title, c.note);
  const fmt = c.fmt || fmtMoney;
  const s = chartScale(all);
  const W = n * CHART_SLOT;
  const left = (i) => W - (i + 1) * CHART_SLOT;    // the first period on the right
  const mid = (i) => W - (i + 0.5) * CHART_SLOT;
  const zero = s.y(0);
  const grid = s.ticks.map((v) => '<line class="chart-grid' + (v === 0 ? ' zero' : '') + '" x1="0" x2="' + W + '" y1="' + chartNum(s.y(v)) +
    '" y2="' + chartNum(s.y(v)) + '" vector-effect="non-scaling-stroke"/>').join('');
  const bars = c.bar.values.map((v, i) => {
    const top = Math.min(zero, s.y(v)), h = Math.abs(s.y(v) - zero);
    return v ? '<rect class="chart-bar tone-' + esc(c.bar.tone) + (v < 0 ? ' neg' : '') + '" data-i="' + i + '" data-v="' + chartNum(v) + '" x="' +
      chartNum(left(i) + (CHART_SLOT - CHART_BAR) / 2) + '" y="' + chartNum(top) + '" width="' + CHART_BAR + '" height="' + chartNum(h) + '"/>' : '';
  }).join('');
  let path = '';
  if (line) {
    const pts = n === 1 ? [[left(0) + 1, line.values[0]], [left(0) + CHART_SLOT - 1, line.values[0]]] : line.values.map((v, i) => [mid(i), v]);
    path = '<polyline class="chart-line tone-' + esc(line.tone) + '" fill="none" vector-effect="non-scaling-stroke" points="' +
      pts.map(([x, v]) => chartNum(x) + ',' + chartNum(s.y(v))).join(' ') + '"/>';
  }
  const tip = (i) => c.keyTitle(c.keys[i]) + '\n' + c.bar.name + ': ' + fmt(c.bar.values[i]) + (line ? '\n' + line.name + ': ' + fmt(line.values[i]) : '');
  const hits = c.keys.map((k, i) => '<rect class="chart-hit" data-i="' + i + '" data-tip="' + esc(tip(i)) + '" x="' + chartNum(left(i)) +
    '" y="0" width="' + CHART_SLOT + '" height="' + CHART_H + '"/>').join('');
  const axisText = (v) => fmtNum(v, s.step < 1 ? 2 : 0);
  const yLabels = s.ticks.map((v) => '<span style="top:' + chartNum(100 * s.y(v) / CHART_H) + '%">' + esc(axisText(v)) + '</span>').join('');
  const yWidth = Math.max(...s.ticks.map((v) => axisText(v).length));
  const stride = Math.ceil(n / CHART_X_LABELS);
  // Counted from the newest period, which always has its label; on a phone every other one goes.
  // Over narrow periods the labels at the two ends keep inside the plot's edges.
  const xPlace = (i) => (n >= CHART_X_LABELS && i === n - 1 ? 'edge" style="left:0' : n >= CHART_X_LABELS && i === 0 ? 'edge" style="right:0' :
    '" style="right:' + chartNum(100 * (i + 0.5) / n) + '%');
  const xLabels = c.keys.map((k, i) => ((n - 1 - i) % stride ? '' : '<span class="' + ((n - 1 - i) / stride % 2 ? 'alt ' : '') + xPlace(i) + '">' +
    esc(c.keyText(k)) + '</span>')).join('');
  const legend = [c.bar].concat(line ? [line] : []).map((x, j) => '<span class="lg ' + (j ? 'line' : 'bar') + ' tone-' + esc(x.tone) + '">' +
    esc(x.name) + '</span>').join('');
  return '<figure class="chart">' + chartHeadHTML(c.title, c.note) +
    '<div class="chart-legend" aria-hidden="true">' + legend + '</div>' +
    '<div class="chart-area" aria-hidden="true">' +
      '<div class="chart-y" style="width:' + (yWidth + 1) + 'ch">' + yLabels + '</div>' +
      '<div class="chart-plot"' + actHTML({ pointermove: 'chartTip', click: 'chartTip', pointerleave: 'chartTipOff' }) + '>' +
        '<svg viewBox="0 0 ' + W + ' ' + CHART_H + '" preserveAspectRatio="none" focusable="false">' + grid + bars + path + hits + '</svg>' +
        '<div class="chart-tip" hidden></div></div>' +
      '<div class="chart-x">' + xLabels + '</div>' +
    '</div>' + chartTableHTML(c, fmt) + '</figure>';
}

// The chart's figures as a table: one row per period.
function chartTableHTML(c, fmt) {
  const series = [c.bar].concat(c.line ? [c.line] : []);
  return '<div class="chart-data"><table><caption>' + esc(c.title) + '</caption><thead><tr><th>' + esc(c.keyHead || 'الفترة') + '</th>' +
    series.map((x) => '<th>' + esc(x.name) + '</th>').join('') + '</tr></thead><tbody>' +
    c.keys.map((k, i) => '<tr><td>' + esc(c.keyTitle(k)) + '</td>' + series.map((x) => '<td class="num">' + esc(fmt(x.values[i])) + '</td>').join('') +
      '</tr>').join('') + '</tbody></table></div>';
}

// c: { title, note, rows: [{ label, sub, value }] largest first, tone, fmt }. The rows are text
// in the page, so they are their own text alternative.
export function hbarChartHTML(c) {
  const rows = c.rows || [];
  if (!rows.length) return chartEmptyHTML(c.title, c.note);
  const fmt = c.fmt || fmtMoney;
  const top = Math.max(...rows.map((r) => Math.abs(r.value))) || 1;
  return '<figure class="chart">' + chartHeadHTML(c.title, c.note) + '<ol class="hbars">' + rows.map((r) => {
    const w = 100 * Math.abs(r.value) / top;
    return '<li class="hbar" title="' + esc(r.label) + '"><span class="hb-l"><b>' + esc(r.label) + '</b>' +
      (r.sub ? '<small>' + esc(r.sub) + '</small>' : '') + '</span>' +
      '<svg class="hb-bar" viewBox="0 0 100 10" preserveAspectRatio="none" aria-hidden="true" focusable="false">' +
        '<rect class="chart-bar tone-' + esc(c.tone) + '" data-v="' + chartNum(r.value) + '" x="' + chartNum(100 - w) + '" y="0" width="' +
        chartNum(w) + '" height="10"/></svg>' +
      '<span class="hb-v">' + esc(fmt(r.value)) + '</span></li>';
  }).join('') + '</ol></figure>';
}

// The value of the period under the pointer (or tapped), above the plot.
function chartTip(ev, plot = ev.currentTarget) {
  const hit = ev.target && ev.target.closest ? ev.target.closest('.chart-hit') : null;
  if (!hit) { chartTipOff(plot); return; }
  const tip = plot.querySelector('.chart-tip');
  for (const on of plot.querySelectorAll('.chart-hit.on')) if (on !== hit) on.classList.remove('on');
  hit.classList.add('on');
  tip.textContent = hit.getAttribute('data-tip');
  tip.hidden = false;
  const pr = plot.getBoundingClientRect(), hr = hit.getBoundingClientRect();
  const x = hr.left + hr.width / 2 - pr.left;
  tip.style.left = clamp(x - tip.offsetWidth / 2, 0, Math.max(0, pr.width - tip.offsetWidth)) + 'px';
}

function chartTipOff(plot) {
  const tip = plot.querySelector('.chart-tip');
  if (tip) tip.hidden = true;
  for (const on of plot.querySelectorAll('.chart-hit.on')) on.classList.remove('on');
}

// The bar charts' tip follows the pointer over the plot (or a tap on it).
registerActions({
  chartTip: (el, ev) => chartTip(ev, el),
  chartTipOff: (el) => chartTipOff(el),
});
