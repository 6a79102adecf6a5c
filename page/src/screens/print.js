'use strict';
// Printing from the screens: the printable area of a dialog and the printed party statement
// (the print path itself is the shell's, shell/print.js).

import { registerCalls } from '../core/actions.js';
import { byId } from '../core/collections.js';
import { S } from '../core/state.js';
import { esc, fmtDate, fmtNum, num, todayISO } from '../core/values.js';
import { partyColl } from '../ledger/figures.js';
import { partyStatement, statementDirection } from '../ledger/statements.js';
import { permGuard } from '../shell/notices.js';
import { printFrame } from '../shell/print.js';

// The statement's number cells: empty for a zero debit or credit, always shown for a balance.
function stmtNum(n, keepZero) { return !keepZero && Math.abs(num(n)) < 0.005 ? '' : esc(fmtNum(n, 2)); }

function statementRowHTML(r) {
  return '<tr' + (r.opening ? ' class="open"' : '') + '>' +
    '<td class="c">' + esc(r.date ? fmtDate(r.date) : '-') + '</td>' +
    '<td>' + esc(r.type) + (r.note ? '<div class="note">' + esc(r.note) + '</div>' : '') + '</td>' +
    '<td class="n doc">' + esc(r.ref || '-') + '</td>' +
    '<td class="n db">' + stmtNum(r.debit) + '</td>' +
    '<td class="n cr">' + stmtNum(r.credit) + '</td>' +
    '<td class="n bal">' + stmtNum(r.balance, true) + '</td></tr>';
}

// The party statement as printed: heading, movements with running balance, direction, foot.
function statementHTML(kind, id) {
  const k = kind === 'supplier' ? 'supplier' : 'customer';
  const st = partyStatement(k, id);
  const party = st.party || (id ? byId(partyColl(k), id) : null) || {};
  const dir = statementDirection(k, st.balance);
  const set = S.db.settings || {};
  const company = set.company || 'زلتا';
  const today = fmtDate(todayISO());
  const body = st.rows.length ? st.rows.map(statementRowHTML).join('')
    : '<tr><td colspan="6" class="c">لا توجد حركات</td></tr>';
  return '<div class="pst">' +
    '<div class="pst-head"><div><div class="pst-name">' + esc(company) + '</div>' +
      '<div class="pst-sub">كشف حساب ' + (k === 'supplier' ? 'مورد' : 'عميل') + '</div></div>' +
      '<div class="pst-det"><div><b>' + esc(party.name || '') + '</b></div>' +
        '<div dir="ltr">' + esc(party.code || '') + (party.phone ? ' · ' + esc(party.phone) : '') + '</div>' +
        '<div>' + esc(today) + '</div></div></div>' +
    '<table><colgroup><col class="c-date"><col><col class="c-doc"><col class="c-db"><col class="c-cr"><col class="c-bal"></colgroup>' +
      '<thead><tr><th>التاريخ</th><th>النوع</th><th>المستند</th><th>مدين</th><th>دائن</th><th>الرصيد</th></tr></thead>' +
      '<tbody>' + body + '</tbody>' +
      '<tfoot><tr><td colspan="3">الإجمالي · الرصيد الختامي (' + esc(dir.word) + ')</td>' +
        '<td class="n db">' + esc(fmtNum(st.debitTotal, 2)) + '</td><td class="n cr">' + esc(fmtNum(st.creditTotal, 2)) + '</td>' +
        '<td class="n bal">' + esc(fmtNum(st.balance, 2)) + '</td></tr></tfoot></table>' +
    '<div class="pst-dir"><b>' + esc(dir.word) + '</b> — ' + esc(dir.text) + '</div>' +
    '<div class="pst-foot">' + esc(company) + (set.phone ? ' · ' + esc(set.phone) : '') + ' · طُبع في ' + esc(today) + '</div>' +
  '</div>';
}

function printStatement(kind, id) {
  if (!permGuard('accounts_view')) return;
  printFrame(statementHTML(kind, id), 'كشف حساب');
}

registerCalls({ printStatement });
