'use strict';
// Tables, and their cards on a phone.

import { esc } from '../core/values.js';
import { PHONE_MAX } from './screens.js';

export function isPhone() { return window.innerWidth <= PHONE_MAX; }

function tableCell(c, row) { return c.f ? String(c.f(row) ?? '') : esc(row == null ? '' : row[c.k]); }

// opts: empty (text without rows), card (row -> phone card), foot ({label, cells}, cells indexed
// by column position; the first cell holds the label).
export function tableHTML(cols, rows, opts) {
  opts = opts || {};
  rows = rows || [];
  if (isPhone()) return mobList(rows, opts.card || defaultCardFor(cols), opts.empty);
  if (!rows.length) return '<div class="empty">' + esc(opts.empty || 'لا توجد بيانات بعد') + '</div>';
  const cls = cellClass;
  const head = '<tr>' + cols.map((c) => '<th' + (c.w ? ' style="width:' + esc(c.w) + '"' : '') + '>' + esc(c.t) + '</th>').join('') + '</tr>';
  const body = tableRowsHTML(cols, rows);
  let foot = '';
  if (opts.foot) {
    const cells = opts.foot.cells || [];
    foot = '<tfoot><tr><td>' + esc(opts.foot.label || 'الإجمالي') + '</td>' +
      cols.slice(1).map((c, i) => '<td' + cls(c) + '>' + (cells[i + 1] ?? '') + '</td>').join('') + '</tr></tfoot>';
  }
  return '<div class="tbl-wrap"><table class="tbl"><thead>' + head + '</thead><tbody>' + body + '</tbody>' + foot + '</table></div>';
}

function cellClass(c) { return c.cls ? ' class="' + esc(c.cls) + '"' : ''; }

// The body rows of a table, for a list that appends rows to a table already drawn.
export function tableRowsHTML(cols, rows) {
  return rows.map((r) => '<tr>' + cols.map((c) => '<td' + cellClass(c) + '>' + tableCell(c, r) + '</td>').join('') + '</tr>').join('');
}

function mobList(rows, cardFn, empty) {
  rows = rows || [];
  if (!rows.length) return '<div class="empty">' + esc(empty || 'لا توجد بيانات') + '</div>';
  return '<div class="mob-list">' + rows.map((r) => cardFn(r)).join('') + '</div>';
}

// The card of a row when the screen gives none: first column on top with the last-but-one as
// the amount, the middle columns on the second line, the row's buttons below.
export function defaultCardFor(cols) {
  const act = cols.find((c) => c.cls === 'act');
  const others = cols.filter((c) => c !== act);
  const n = others.length;
  return (row) => {
    const top = n ? tableCell(others[0], row) : '';
    const amtCol = n > 2 && others[n - 2].f ? others[n - 2] : null;
    const mid = n <= 3 ? (n >= 2 ? [others[1]] : []) : others.slice(1, n - 2);
    return '<div class="mcard">' +
      '<div class="mc-top"><span class="mc-title">' + top + '</span><span class="spacer"></span>' +
        '<span class="mc-amt">' + (amtCol ? tableCell(amtCol, row) : '') + '</span></div>' +
      '<div class="mc-mid">' + mid.map((c) => tableCell(c, row)).join(' · ') + '</div>' +
      (act ? '<div class="mc-actions">' + tableCell(act, row) + '</div>' : '') +
    '</div>';
  };
}
