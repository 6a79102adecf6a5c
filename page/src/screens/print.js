'use strict';
// Printing: the one print path (a hidden frame carrying the application's style sheet, or the
// Android shell's bridge), the printable area of a dialog, and the printed party statement.

const PRINT = { seq: 0 };
const PRINT_DELAY_MS = 500;      // the frame's document settles before its print dialog opens
const PRINT_CLEAR_MS = 3000;     // fallback: the frame goes and the print state ends after this
const NATIVE_PRINT_DELAY_MS = 200;
const PRINT_FRAME_CSS = 'body{background:#fff;padding:14px}.tbl-wrap{overflow:visible}table.tbl{min-width:0}' +
  'table.tbl th{position:static}.modal-b{padding:0}';

function appCSS() {
  const st = document.querySelector('style');
  return st ? st.textContent : '';
}

function printRoot(html) {
  let root = document.getElementById('print-root');
  if (!root) {
    root = document.createElement('div');
    root.id = 'print-root';
    document.body.appendChild(root);
  }
  root.innerHTML = html;
  document.body.classList.add('printing');
  return root;
}

function printDone() {
  document.body.classList.remove('printing');
  const root = document.getElementById('print-root');
  if (root) root.innerHTML = '';
}

function nativePrint() {
  const bridge = window.Android;
  if (!bridge || typeof bridge.printPage !== 'function') return false;
  document.body.classList.add('printing');
  setTimeout(() => {
    try { bridge.printPage(); } catch (e) { toast('تعذر فتح الطباعة', 'bad'); }
  }, NATIVE_PRINT_DELAY_MS);
  return true;
}

function printFrameDocument(innerHTML, title) {
  return '<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>' + esc(title) + '</title>' +
    '<style>' + appCSS() + '</style><style>' + PRINT_FRAME_CSS + '</style></head>' +
    '<body><div class="modal-b">' + innerHTML + '</div></body></html>';
}

// Prints markup (escaped by its maker) under the given title and returns the frame (null on the
// bridge's path), its document already written. Only the latest print clears the print state;
// each print removes its own frame once printing is over or, failing that event, after its timer.
function printFrame(innerHTML, title) {
  const seq = ++PRINT.seq;
  printRoot(innerHTML);
  const finish = () => { if (PRINT.seq === seq) printDone(); };
  if (nativePrint()) { setTimeout(finish, PRINT_CLEAR_MS); return null; }
  const frame = document.createElement('iframe');
  frame.className = 'print-frame';
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;inset-inline-start:-9999px;top:0;width:820px;height:1100px;border:0';
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  doc.open();
  doc.write(printFrameDocument(innerHTML, title));
  doc.close();
  let removed = false;
  const removeFrame = () => { if (removed) return; removed = true; frame.remove(); finish(); };
  frame.contentWindow.addEventListener('afterprint', removeFrame);
  setTimeout(() => {
    if (removed) return;
    try { frame.contentWindow.focus(); frame.contentWindow.print(); } catch (e) { toast('تعذر فتح الطباعة', 'bad'); }
    setTimeout(removeFrame, PRINT_CLEAR_MS);
  }, PRINT_DELAY_MS);
  return frame;
}

function printArea(title) {
  const el = document.getElementById('inv-print') || document.querySelector('.modal-b');
  if (!el) { toast('لا يوجد محتوى للطباعة', 'bad'); return; }
  printFrame(el.innerHTML, title);
}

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
