'use strict';
// Bounded lists: a list screen draws one batch of its filtered, ordered matches and appends the
// next batch as the person scrolls, so a list of 55,000 invoices costs what 150 rows cost.
//
//   listIndex(name, list, opts) -> { rows, hay }
//       The records of `list` in order, memoised under `name` (one name per kind of list) until
//       the list, its length, the sum of its records' revisions or `opts.order` change (a sort
//       per dataset change or order change, never per key). opts: keep(r) (which records belong, default: not deleted), compare(a, b)
//       (default: as stored), order (a text naming the order; a new text sorts again),
//       text(r) (the searchable text of a record; `hay[i]` holds it lower-cased for rows[i]).
//       Records appended since the last call are placed into the order without sorting again;
//       the new index then names its `prev` and its `splices` ([position, record] in the order
//       made) for memos kept by position.
//   listMatches(index, q, pred) -> the rows whose text contains q (lower-cased, trimmed; all
//       when empty) and for which pred(r), when given, holds. Counters, chips, totals and
//       exports are worked out from these rows, never from the drawn ones.
//   listHTML(id, cols, rows, opts) -> markup: the first batch of `rows` as tableHTML draws it
//       (cards on a phone, opts.card / opts.empty / opts.foot as there), then the muted line
//       "يعرض 150 من 55,000" and a "عرض المزيد" button while rows remain. opts.batch (default
//       LIST_BATCH); opts.sig: a text naming the filter; a redraw with the same id and sig keeps
//       the rows already shown, another sig starts from the first batch again. opts.item(r):
//       draw each row as this markup, in one column on every width, instead of a table.
//       The first LIST_FIRST_PAINT rows come with the markup, the rest of the batch is appended
//       just after that frame (LIST_FILLS.pending counts the appends still to come).
//   listMore(id) -> appends the next batch of a drawn list (the scroll watcher calls it).
//   listSearchHTML(id, value, placeholder, key) -> a search box whose text goes to S.ui[key];
//       each key redraws the screen's elements marked data-region="name" (the drawn lists are
//       marked already; mark counters and chips that follow the search), or the whole screen
//       keeping the focus and caret when it has none (setListQuery).
//   searchText(r, keys) -> the fields of a record joined for listIndex's opts.text.
//   recordsById(name) -> Map id -> record of a collection, memoised until it changes.
//   compareText(a, b) -> the order of two texts by code point (ISO dates, numbers, codes).

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { esc, fmtNum, matchText, num, ownEntry } from '../core/values.js';
import { renderKeepFocus } from './render.js';
import { SCREENS } from './screens.js';
import { defaultCardFor, isPhone, tableHTML, tableRowsHTML } from './tables.js';

const LIST_BATCH = 150;
const LIST_FIRST_PAINT = 40;  // rows of a batch drawn with the screen itself
const LIST_NEAR = 600;     // pixels below the visible part at which the next batch is appended
const LISTS = {};          // id -> { cols, rows, opts, shown, sig }
const LIST_INDEXES = {};   // name -> memoised order and search texts

export function compareText(a, b) { return a < b ? -1 : a > b ? 1 : 0; }

function revSum(list) {
  let t = 0;
  for (let i = 0; i < list.length; i++) { const r = list[i]; if (r) t += num(r.rev) + (r.deleted === true ? 0.5 : 0); }
  return t;
}

// The records of a collection by id (the first stored with an id), memoised like listIndex.
const RECORD_MAPS = {};
export function recordsById(name) {
  const list = coll(name);
  const revs = revSum(list);
  const hit = RECORD_MAPS[name];
  if (hit && hit.list === list && hit.n === list.length && hit.revs === revs) return hit.map;
  const map = new Map();
  for (const r of list) if (r && !map.has(r.id)) map.set(r.id, r);
  RECORD_MAPS[name] = { list, n: list.length, revs, map };
  return map;
}

export function listIndex(name, list, opts) {
  opts = opts || {};
  list = list || [];
  const order = opts.order || '';
  const revs = revSum(list);
  const hit = LIST_INDEXES[name];
  if (hit && hit.list === list && hit.order === order) {
    if (hit.n === list.length && hit.revs === revs) return hit.index;
    // Records only appended since (a new invoice, a new move): each is placed into the order.
    if (list.length > hit.n && revs - revSum(list.slice(hit.n)) === hit.revs) {
      const index = listIndexAppended(hit.index, list.slice(hit.n), opts);
      LIST_INDEXES[name] = { list, n: list.length, revs, order, index };
      return index;
    }
  }
  const keep = opts.keep || listKeep;
  const rows = [];
  for (const r of list) if (keep(r)) rows.push(r);
  if (opts.compare) {
    // A stable sort: equal keys keep the stored order.
    const at = new Map(rows.map((r, i) => [r, i]));
    rows.sort((a, b) => opts.compare(a, b) || at.get(a) - at.get(b));
  }
  const hay = opts.text ? rows.map((r) => listHay(opts, r)) : null;
  const index = { rows, hay, prev: null, splices: null };
  LIST_INDEXES[name] = { list, n: list.length, revs, order, index };
  return index;
}

function listKeep(r) { return r && r.deleted !== true; }
function listHay(opts, r) { return matchText(opts.text(r)); }

// A new index: the rows of `prev` with the appended records placed after every row that does not
// come later than them (as a stable sort of the whole list would place them). `splices` names
// each insertion ([position, record], in the order made), for memos built on `prev`.
function listIndexAppended(prev, added, opts) {
  const keep = opts.keep || listKeep;
  const rows = prev.rows.slice();
  const hay = prev.hay ? prev.hay.slice() : null;
  const splices = [];
  for (const r of added) {
    if (!keep(r)) continue;
    let lo = 0, hi = rows.length;
    if (opts.compare) {
      while (lo < hi) { const mid = (lo + hi) >> 1; if (opts.compare(rows[mid], r) <= 0) lo = mid + 1; else hi = mid; }
    } else lo = rows.length;
    rows.splice(lo, 0, r);
    if (hay) hay.splice(lo, 0, listHay(opts, r));
    splices.push([lo, r]);
  }
  return { rows, hay, prev, splices };
}

// The searchable text of a record from its fields, absent ones left out.
export function searchText(r, keys) {
  let s = '';
  for (const k of keys) { const v = r[k]; if (v !== undefined && v !== null && v !== '') s += v + '\u0001'; }
  return s;
}

export function listMatches(index, q, pred) {
  const needle = matchText(q).trim();
  const { rows, hay } = index;
  if (!needle && !pred) return rows;
  const out = [];
  for (let i = 0; i < rows.length; i++) {
    if (needle && hay && hay[i].indexOf(needle) < 0) continue;
    if (pred && !pred(rows[i])) continue;
    out.push(rows[i]);
  }
  return out;
}

function listCountText(shown, total) {
  return 'يعرض ' + fmtNum(shown, 0) + ' من ' + fmtNum(total, 0);
}

function listFootHTML(id, l) {
  if (l.shown >= l.rows.length) return '';
  return '<div class="list-more" data-list="' + esc(id) + '"><span class="mini">' + listCountText(l.shown, l.rows.length) + '</span>' +
    '<button class="btn sm" type="button"' + actHTML('listMore', id) + '>عرض المزيد</button></div>';
}

export function listHTML(id, cols, rows, opts) {
  opts = opts || {};
  rows = rows || [];
  const batch = opts.batch || LIST_BATCH;
  const sig = opts.sig === undefined ? '' : String(opts.sig);
  const before = LISTS[id];
  const keepShown = before && before.sig === sig ? before.shown : 0;
  const shown = Math.min(rows.length, Math.max(batch, keepShown));
  const drawn = Math.min(shown, LIST_FIRST_PAINT);
  const l = { cols, rows, opts, shown, drawn, sig, batch, phone: isPhone() };
  LISTS[id] = l;
  if (drawn < shown) scheduleListFill(id, l);
  return '<div class="blist" data-region="list-' + esc(id) + '" data-list-id="' + esc(id) + '">' + listBodyHTML(l, rows.slice(0, drawn)) + listFootHTML(id, l) + '</div>';
}

// The first rows of a batch are drawn with the screen; the rest of the batch follows right after
// that frame, below the visible part, so a screen or a key never waits for rows out of sight.
const LIST_FILLS = { pending: 0 };
function scheduleListFill(id, l) {
  LIST_FILLS.pending++;
  requestAnimationFrame(() => setTimeout(() => {
    LIST_FILLS.pending--;
    if (LISTS[id] === l) listFill(id, l);
  }, 0));
}

function listHost(id) { return document.querySelector('.blist[data-list-id="' + CSS.escape(id) + '"]'); }

// Appends rows [from, to) of a drawn list to its table, cards or items.
function listAppend(l, host, from, to) {
  const next = l.rows.slice(from, to);
  const o = l.opts;
  const cardFn = o.item || o.card || defaultCardFor(l.cols);
  const target = o.item ? host.querySelector('.blist-items') : l.phone ? host.querySelector('.mob-list') : host.querySelector('table.tbl > tbody');
  if (!target || !next.length) return false;
  target.insertAdjacentHTML('beforeend', o.item || l.phone ? next.map((r) => cardFn(r)).join('') : tableRowsHTML(l.cols, next));
  return true;
}

function listFill(id, l) {
  const host = listHost(id);
  if (!host || l.drawn >= l.shown) return;
  listAppend(l, host, l.drawn, l.shown);
  l.drawn = l.shown;
}

// A list of items (opts.item) is the same on a phone and a computer; otherwise a table or cards.
function listBodyHTML(l, rows) {
  const o = l.opts;
  if (!o.item) return tableHTML(l.cols, rows, o);
  if (!rows.length) return '<div class="empty">' + esc(o.empty || 'لا توجد بيانات') + '</div>';
  return '<div class="blist-items">' + rows.map((r) => o.item(r)).join('') + '</div>';
}

// The search box of a list: typing stores the text, as typed, in S.ui[key] and redraws the
// screen keeping the focus and caret in the box.
export function listSearchHTML(id, value, placeholder, key) {
  return '<div class="search"><input class="inp" id="' + esc(id) + '" type="search" autocomplete="off" value="' + esc(value) +
    '" placeholder="' + esc(placeholder) + '"' + actHTML({ input: 'setListQuery' }, key) + '></div>';
}

// A key typed in a search box redraws only the parts of the screen that depend on the search
// (the elements marked data-region: the list, its counters and chips), so the box keeps its
// focus, caret and text; a screen without regions is redrawn whole, keeping the focus.
function setListQuery(key, value) {
  S.ui[key] = value;
  if (!redrawRegions()) renderKeepFocus();
}

function redrawRegions() {
  const view = document.getElementById('view');
  const fn = view && ownEntry(SCREENS, S.route);
  const live = view ? view.querySelectorAll('[data-region]') : [];
  if (!live.length || typeof fn !== 'function') return false;
  const t = document.createElement('template');
  t.innerHTML = fn();
  const fresh = new Map([...t.content.querySelectorAll('[data-region]')].map((el) => [el.getAttribute('data-region'), el]));
  for (const el of live) {
    const next = fresh.get(el.getAttribute('data-region'));
    if (!next) return false;
    el.replaceWith(next);
  }
  return true;
}

function listMore(id) {
  const l = LISTS[id];
  const host = l && listHost(id);
  if (!host) return false;
  listFill(id, l);
  if (l.shown >= l.rows.length) return false;
  const to = Math.min(l.rows.length, l.shown + l.batch);
  if (!listAppend(l, host, l.shown, to)) return false;
  l.shown = l.drawn = to;
  const foot = host.querySelector('.list-more');
  if (foot) foot.remove();
  host.insertAdjacentHTML('beforeend', listFootHTML(id, l));
  return true;
}

// Appends a batch to every drawn list whose end comes near the visible part of its scroller.
function listsNearEnd() {
  for (const foot of document.querySelectorAll('.list-more')) {
    const r = foot.getBoundingClientRect();
    if (!r.height) continue;
    const box = scrollerOf(foot);
    const bottom = box ? box.getBoundingClientRect().bottom : window.innerHeight;
    if (r.top < bottom + LIST_NEAR) listMore(foot.getAttribute('data-list'));
  }
}

// The nearest element around el that scrolls its content (a dialog's list), if any.
function scrollerOf(el) {
  for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
    const oy = getComputedStyle(p).overflowY;
    if ((oy === 'auto' || oy === 'scroll') && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

let listWatchQueued = false;
function watchListScroll() {
  if (listWatchQueued) return;
  listWatchQueued = true;
  requestAnimationFrame(() => { listWatchQueued = false; listsNearEnd(); });
}

if (typeof document !== 'undefined') document.addEventListener('scroll', watchListScroll, true);

registerCalls({ listMore });
registerActions({ setListQuery: (el, ev, key) => setListQuery(key, el.value) });
