'use strict';
// The expenses screen: the expense vouchers of a period with their reversals, the total and the
// totals per category, the expense form and the reversal. Cancelled expenses stay listed, tagged,
// without an action and out of every sum.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDate, fmtMoney, num, r2, todayISO } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { voucherAcct } from '../ledger/documents.js';
import { inPeriod } from '../ledger/key-figures.js';
import { addExpenseCategory, createVoucher, expenseCats, reverseVoucher } from '../ledger/money.js';
import { confirmBox, modalRoot, openModal } from '../shell/dialogs.js';
import { field, input, readForm, select } from '../shell/form-fields.js';
import { compareText, listHTML, listIndex, listMatches } from '../shell/lists.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { tableHTML } from '../shell/tables.js';
import { saveDialogOnce } from './dialog-save.js';

function isExpenseRow(v) { return !!v && v.deleted !== true && (v.kind === 'expense' || (v.kind === 'income' && !!v.reversalOf)); }
function expenseSign(v) { return v.kind === 'expense' ? 1 : -1; }
function expenseCounts(v) { return v.status !== 'cancelled'; }

function expenseIndex() {
  return listIndex('expenses', coll('vouchers'), { keep: isExpenseRow, order: 'date-desc',
    compare: (a, b) => compareText(asText(b.date), asText(a.date)) || compareText(asText(b.createdAt), asText(a.createdAt)) });
}

// The listed records of the period, their total and their totals per category, largest first.
function expenseFigures(from, to) {
  const rows = listMatches(expenseIndex(), '', (v) => inPeriod(v.date, from, to));
  const byCat = new Map();
  let total = 0;
  for (const v of rows) {
    if (!expenseCounts(v)) continue;
    const amount = expenseSign(v) * num(v.amount);
    total += amount;
    const cat = v.category || 'بدون فئة';
    byCat.set(cat, r2((byCat.get(cat) || 0) + amount));
  }
  const cats = Array.from(byCat, ([name, sum]) => ({ name, sum })).sort((a, b) => b.sum - a.sum);
  return { rows, total: r2(total), cats };
}

function expenseAmountHTML(v) {
  const exp = v.kind === 'expense';
  return '<b class="' + (exp ? 't-bad' : 't-ok') + '">' + (exp ? '' : '-') + esc(fmtMoney(v.amount)) + '</b>';
}
function expenseAcctTag(v) { return voucherAcct(v) === 'card' ? '<span class="tag blue">بطاقة</span>' : '<span class="tag">نقدية</span>'; }
function expenseStateHTML(v) {
  if (!expenseCounts(v)) return '<span class="tag bad">ملغى</span>';
  if (v.kind !== 'expense') return '';
  if (v.reversedBy) return '<span class="mini">معكوس</span>';
  return '<button class="btn sm d" type="button"' + actHTML('askReverseExpense', v.id) + '>عكس</button>';
}

function expenseCardHTML(v) {
  const reversible = expenseCounts(v) && v.kind === 'expense' && !v.reversedBy;
  return '<div class="mcard"><div class="mc-top"><span class="mc-title">' + esc(v.category || 'مصروف') + '</span> ' + expenseAcctTag(v) +
      '<span class="spacer"></span><span class="mc-amt">' + expenseAmountHTML(v) + '</span></div>' +
    '<div class="mc-mid">' + esc(v.number) + ' · ' + esc(fmtDate(v.date)) + (v.reversedBy ? ' · معكوس' : '') +
      (expenseCounts(v) ? '' : ' <span class="tag bad">ملغى</span>') + '</div>' +
    (reversible ? '<div class="mc-actions"><button class="btn sm d" type="button"' + actHTML('askReverseExpense', v.id) + '>عكس المصروف</button></div>' : '') +
  '</div>';
}

const EXPENSE_COLS = [
  { t: 'الرقم', f: (v) => '<b class="mono">' + esc(v.number) + '</b>' },
  { t: 'التاريخ', f: (v) => esc(fmtDate(v.date)) },
  { t: 'الفئة', f: (v) => esc(v.category || '-') + (v.kind === 'expense' ? '' : ' <span class="tag bad">عكس</span>') },
  { t: 'الحساب', f: expenseAcctTag },
  { t: 'المبلغ', f: expenseAmountHTML, cls: 'num' },
  { t: 'سجّله', f: (v) => esc(v.createdByEmail || '-') },
  { t: '', f: expenseStateHTML, cls: 'act' },
];

SCREENS.expenses = function () {
  const from = S.ui.expFrom || '', to = S.ui.expTo || '';
  const fig = expenseFigures(from, to);
  const date = (key, label, value) => '<label class="mini">' + label + '</label><input class="inp" type="date" value="' + esc(value) +
    '"' + actHTML({ change: 'setExpenseRange' }, key) + '>';
  const catCols = [{ t: 'الفئة', k: 'name' }, { t: 'الإجمالي', f: (c) => esc(fmtMoney(c.sum)), cls: 'num' }];
  const catCard = (c) => '<div class="mcard"><div class="mc-top"><span class="mc-title">' + esc(c.name) + '</span><span class="spacer"></span>' +
    '<span class="mc-amt">' + esc(fmtMoney(c.sum)) + '</span></div></div>';
  return pageHeader('', '<button class="btn p" type="button"' + actHTML('openExpense') + '>+ مصروف</button>',
      'كل مصروف يُسجل بسند على الحساب الذي خرج منه، ولا يُحذف بعد ترحيله') +
    '<div class="card"><div class="card-h flow-filter">' + date('expFrom', 'من تاريخ', from) + date('expTo', 'إلى تاريخ', to) +
      '<span class="spacer"></span><span class="chip ' + (fig.total > 0 ? 'warn' : 'ok') + '">الإجمالي: ' + esc(fmtMoney(fig.total)) + '</span></div>' +
      listHTML('expenses', EXPENSE_COLS, fig.rows, { sig: from + '|' + to, card: expenseCardHTML, empty: 'لا توجد مصروفات في هذه الفترة' }) + '</div>' +
    '<div class="card mt"><div class="card-h"><h3>المصروفات حسب الفئة</h3></div>' +
      tableHTML(catCols, fig.cats, { card: catCard, empty: 'لا توجد فئات في هذه الفترة' }) + '</div>';
};

function setExpenseRange(key, value) {
  if (key !== 'expFrom' && key !== 'expTo') return;
  S.ui[key] = value || '';
  render();
}

// The form's fields, holding `v` (what was typed so far, or the defaults).
function expenseFormHTML(v) {
  const cats = expenseCats().map((c) => ({ v: c, t: c }));
  const accts = [{ v: 'cash', t: 'النقدية' }, { v: 'bank', t: 'حساب البطاقة' }];
  return '<div class="form-grid">' +
    field('التاريخ', input('date', v.date, { type: 'date' })) +
    field('المبلغ', input('amount', v.amount, { type: 'number', step: '0.01', min: '0.01', num: true })) +
    field('الفئة', select('category', cats, v.category)) +
    field('الحساب', select('method', accts, v.method)) +
    field('ملاحظات', input('notes', v.notes)) + '</div>' +
    '<div class="exp-newcat">' + field('فئة جديدة', '<input class="inp" id="exp-newcat" type="text" placeholder="مثلاً: صيانة">') +
      '<button class="btn" type="button"' + actHTML('addCatFromExpense') + '>إضافة الفئة</button></div>';
}

function expenseFormValues(mid) {
  const root = modalRoot(mid);
  const f = root ? readForm(root.querySelector('.exp-form')) : {};
  const box = root && root.querySelector('[data-field="amount"]');
  return { date: f.date || todayISO(), amount: box ? box.value : '', category: f.category, method: f.method || 'cash', notes: f.notes || '' };
}

const EXPENSE_FORM = { mid: null };

function openExpense() {
  if (!permGuard('expenses')) return;
  const body = '<div class="exp-form">' + expenseFormHTML({ date: todayISO(), amount: '', category: expenseCats()[0], method: 'cash', notes: '' }) + '</div>';
  const foot = '<button class="btn p" type="button" id="exp-save"' + actHTML('saveExpense') + '>حفظ المصروف</button>' +
    '<button class="btn" type="button"' + actHTML('closeOwnModal') + '>إلغاء</button>';
  EXPENSE_FORM.mid = openModal('مصروف جديد', body, foot);
}

function saveExpense() {
  saveDialogOnce(EXPENSE_FORM.mid, 'exp-save', (root) => {
    const f = readForm(root.querySelector('.exp-form'));
    const v = createVoucher({ kind: 'expense', date: f.date, amount: num(f.amount), category: f.category, method: f.method, notes: f.notes });
    return 'تم تسجيل المصروف ' + v.number;
  });
}

// Adds the typed category and draws the form again with what was typed and the new category chosen.
function addCatFromExpense() {
  const root = modalRoot(EXPENSE_FORM.mid);
  if (!root) return;
  const typed = root.querySelector('#exp-newcat');
  try {
    const name = addExpenseCategory(typed ? typed.value : '');
    const kept = expenseFormValues(EXPENSE_FORM.mid);
    kept.category = name;
    root.querySelector('.exp-form').innerHTML = expenseFormHTML(kept);
    toast('أضيفت الفئة: ' + name, 'ok');
  } catch (e) {
    toast(e && e.message ? e.message : String(e), 'bad');
  }
}

function askReverseExpense(id) {
  if (!permGuard('expenses')) return;
  confirmBox('عكس مصروف', 'سيُسجل سند عكس على نفس الحساب ويظهر في القائمة. المصروف الأصلي يبقى كما هو.', () => {
    const nv = reverseVoucher(id);
    render();
    toast('تم العكس بسند ' + nv.number, 'ok');
  });
}

registerCalls({ addCatFromExpense, askReverseExpense, openExpense, saveExpense });
registerActions({ setExpenseRange: (el, ev, key) => setExpenseRange(key, el.value) });
