'use strict';
// Quick search across the records.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active, byId } from '../core/collections.js';
import { can } from '../core/profiles.js';
import { esc, fmtMoney, fmtQty, matchText } from '../core/values.js';
import { invoiceTotals } from '../ledger/documents.js';
import { customerBalance, supplierBalance } from '../ledger/figures.js';
import { totalStock } from '../ledger/stock.js';
import { closeModal, closeTopModal, openModal } from './dialogs.js';
import { routeProfileAllows } from './route-guards.js';
import { go } from './router.js';

// The dialog of a customer or supplier, by collection: filled by the screen that shows them.
export const RECORD_OPENERS = {};

const QS_GROUPS = [
  { head: 'أصناف', coll: 'products', keys: ['name', 'code', 'barcode'], limit: 6,
    main: (p) => p.name, sub: (p) => (p.code || '') + ' · متاح ' + fmtQty(totalStock(p.id)),
    open: () => go('products') },
  { head: 'عملاء', coll: 'customers', keys: ['name', 'code', 'phone'], limit: 5,
    perm: 'accounts_view', main: (c) => c.name, sub: (c) => (c.code || '') + ' · ' + fmtMoney(customerBalance(c.id)),
    open: (c) => RECORD_OPENERS.customers(c.id) },
  { head: 'موردون', coll: 'suppliers', keys: ['name', 'code', 'phone'], limit: 5,
    perm: 'accounts_view', main: (s) => s.name, sub: (s) => (s.code || '') + ' · ' + fmtMoney(supplierBalance(s.id)),
    open: (s) => RECORD_OPENERS.suppliers(s.id) },
  { head: 'فواتير', coll: 'invoices', keys: ['number', 'partyName'], limit: 6,
    shows: (i) => routeProfileAllows(i.type === 'purchase' ? 'purchases' : 'sales'),
    main: (i) => i.number, sub: (i) => (i.partyName || '') + ' · ' + fmtMoney(invoiceTotals(i).total),
    open: (i) => go(i.type === 'purchase' ? 'purchases' : 'sales') },
];

export function quickSearch() {
  closeTopModal();
  openModal('بحث سريع',
    '<input id="qs-inp" class="inp" type="text" autocomplete="off" placeholder="اكتب كود أو اسم صنف أو عميل أو رقم فاتورة"' + actHTML({ input: 'quickSearchRun', keydown: 'quickSearchKey' }) + '>' +
    '<div id="qs-res" class="qs-res mt-s"></div>', '', { cls: 'qs' });
  const inp = document.getElementById('qs-inp');
  if (inp) inp.focus();
}

function quickSearchHits(q) {
  const matches = (v) => v !== undefined && v !== null && matchText(v).includes(q);
  // A group shows what the acting profile may read: `perm` for the whole group, `shows` per record.
  return QS_GROUPS.map((g, gi) => ({ g, gi, hits: g.perm && !can(g.perm) ? [] :
    active(g.coll).filter((r) => g.keys.some((k) => matches(r[k])) && (!g.shows || g.shows(r))).slice(0, g.limit) }))
    .filter((x) => x.hits.length);
}

function quickSearchRun() {
  const inp = document.getElementById('qs-inp');
  const res = document.getElementById('qs-res');
  if (!inp || !res) return;
  const q = matchText(inp.value).trim();
  if (q.length < 2) { res.innerHTML = '<div class="mini">اكتب حرفين على الأقل</div>'; return; }
  const groups = quickSearchHits(q);
  if (!groups.length) { res.innerHTML = '<div class="empty">لا نتائج</div>'; return; }
  res.innerHTML = groups.map(({ g, gi, hits }) => '<div class="qs-g">' + esc(g.head) + '</div>' +
    hits.map((r) => '<button class="qs-hit" type="button"' + actHTML('quickSearchOpen', gi, r.id) + '>' +
      '<b>' + esc(g.main(r)) + '</b><span>' + esc(g.sub(r)) + '</span></button>').join('')).join('');
}

function quickSearchOpen(gi, id) {
  const g = QS_GROUPS[gi];
  const rec = byId(g.coll, id);
  const mask = document.getElementById('qs-inp');
  if (mask) closeModal(mask.closest('.mask').id);
  if (rec) g.open(rec);
}

// Enter in the search box opens the first result.
function quickSearchKey(e) {
  if (e.key !== 'Enter') return;
  const first = document.querySelector('#qs-res .qs-hit');
  if (!first) return;
  e.preventDefault();
  first.click();
}

registerCalls({ quickSearch, quickSearchRun, quickSearchOpen });
registerActions({ quickSearchKey: (el, ev) => quickSearchKey(ev) });
