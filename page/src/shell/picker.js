'use strict';
// The type-ahead picker: a text box over a list of records built once per dialog, matching
// code, barcode or name (Arabic-Indic digits read as Western ones), the first few matches shown
// under the box, the arrow keys moving the mark and Enter taking it. A dialog defines its picker
// by a key and says what a choice does.

import { actHTML, registerActions } from '../core/actions.js';
import { clamp, esc, westernDigits } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { searchText } from './lists.js';

const PICKER_HITS = 8;

// The fields a party is found by, and those whose exact match comes first.
export const PARTY_PICK = { fields: ['code', 'name', 'phone'], exactFields: ['code', 'phone'] };

// The pickers of the open dialogs by key: { items, fields, hay, exactFields, onPick(item, el),
// onClear(el), shown(el) }.
const PICKERS = new Map();

function norm(s) { return westernDigits(asText(s)).trim().toLowerCase(); }

// Sets up a picker over `items`: `fields` are the searched fields, an exact match of one of
// `exactFields` comes first; `onPick(item, box)` runs on a choice; `onClear(box)`, when given,
// runs when the box is emptied and left or Enter is pressed in it empty; `shown(box)` is the text
// the box goes back to when it is left without a choice (empty by default). A dialog opened again
// over the same list (a memoized index's rows) keeps the search texts built the first time.
export function definePicker(key, items, opts) {
  const fields = opts.fields || ['code', 'barcode', 'name'];
  const exactFields = opts.exactFields || ['code', 'barcode'];
  const prev = PICKERS.get(key);
  const same = prev && prev.items === items && prev.items.length === prev.hay.length && prev.fields.join() === fields.join();
  PICKERS.set(key, { items, fields, hay: same ? prev.hay : items.map((r) => norm(searchText(r, fields))), exactFields,
    onPick: opts.onPick, onClear: opts.onClear || null, shown: opts.shown || (() => '') });
}

// The first matches of a text in a picker's list, exact codes first.
function pickerMatches(key, q) {
  const pk = PICKERS.get(key);
  if (!pk) return [];
  const needle = norm(q);
  if (!needle) return pk.items.slice(0, PICKER_HITS);
  const exact = [], rest = [];
  for (let i = 0; i < pk.items.length && rest.length < PICKER_HITS; i++) {
    if (pk.hay[i].indexOf(needle) < 0) continue;
    const r = pk.items[i];
    if (pk.exactFields.some((f) => norm(r[f]) === needle)) exact.push(r); else rest.push(r);
  }
  return exact.concat(rest).slice(0, PICKER_HITS);
}

// The record whose code or barcode is exactly the text, or null.
function pickerExact(key, q) {
  const hits = pickerMatches(key, q);
  const pk = PICKERS.get(key);
  const needle = norm(q);
  return hits.find((r) => pk.exactFields.some((f) => norm(r[f]) === needle)) || null;
}

// The picker's box and its hidden match list, to put into a dialog's markup (a field's picker
// names its list apart from those of a dialog's lines).
export function pickerHTML(key, opts) {
  opts = opts || {};
  return '<div class="prod-pick"><input class="inp pp-inp" type="text" autocomplete="off"' + (opts.id ? ' id="' + esc(opts.id) + '"' : '') +
      ' value="' + esc(opts.value || '') + '"' + (opts.ph ? ' placeholder="' + esc(opts.ph) + '"' : '') +
      actHTML({ focus: 'pickerFocus', input: 'pickerSearch', keydown: 'pickerKey', blur: 'pickerBlur' }, key) + '>' +
    '<div class="' + (opts.field ? 'fp-hits' : 'pp-hits') + '" data-hits hidden></div></div>';
}

function hitsBox(el) { return el.parentElement.querySelector('[data-hits]'); }

function pickerSearch(key, el) {
  const box = hitsBox(el);
  const hits = pickerMatches(key, el.value);
  box.hidden = false;
  box.innerHTML = hits.length ? hits.map((r) => '<button type="button" class="pp-hit" data-id="' + esc(r.id) + '"' + actHTML({ mousedown: 'pickerChoose' }, key, r.id) + '>' +
    '<b>' + esc(r.name) + '</b><span class="mini mono">' + esc(asText(r.code) + (r.barcode ? ' · ' + r.barcode : r.phone ? ' · ' + r.phone : '')) + '</span></button>').join('')
    : '<div class="mini pp-none">لا نتائج</div>';
  // The list hangs under its box over the dialog, not cut by the scrolling lines around it.
  const rect = el.getBoundingClientRect();
  Object.assign(box.style, { top: rect.bottom + 2 + 'px', left: rect.left + 'px', width: rect.width + 'px' });
}

function choose(key, id, el) {
  const pk = PICKERS.get(key);
  const item = pk && pk.items.find((r) => r.id === id);
  const box = hitsBox(el);
  if (box) box.hidden = true;
  if (item) pk.onPick(item, el);
}

// The matches a list box shows (none while it is hidden), and the one the arrows marked.
export function shownHits(box) { return box && !box.hidden ? Array.from(box.querySelectorAll('.pp-hit')) : []; }
export function markedHit(hits) { return hits.find((h) => h.classList.contains('on')); }

// The arrow keys move the mark of a match list by one, staying inside the list.
export function moveHitMark(hits, step) {
  const at = hits.indexOf(markedHit(hits));
  const next = clamp(at + step, 0, hits.length - 1);
  hits.forEach((h, k) => h.classList.toggle('on', k === next));
  hits[next].scrollIntoView({ block: 'nearest' });
}

// Whether a picker's box shows its match list (Enter and the arrow keys are the picker's then).
export function pickerListShown(el) {
  const box = el && el.classList && el.classList.contains('pp-inp') ? hitsBox(el) : null;
  return !!box && !box.hidden;
}

// Enter takes the marked match, else an exact code or barcode, else the first match (in an empty
// box it clears the choice of a picker that may be left empty); Escape gives up the typing and
// hides the list.
function pickerKey(e, key, el) {
  const box = hitsBox(el);
  const hits = shownHits(box);
  if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && hits.length) {
    e.preventDefault();
    moveHitMark(hits, e.key === 'ArrowDown' ? 1 : -1);
  } else if (e.key === 'Enter') {
    e.preventDefault();
    const marked = markedHit(hits);
    const hit = marked ? { id: marked.dataset.id } : pickerExact(key, el.value) || pickerMatches(key, el.value)[0];
    if (marked || (hit && el.value.trim() !== '')) choose(key, hit.id, el);
    else if (el.value.trim() === '' && PICKERS.get(key) && PICKERS.get(key).onClear) pickerLeave(key, el, false);
  } else if (e.key === 'Escape') {
    // the list first; with none shown the key is the dialog's, as on a drop-down
    if (pickerListShown(el)) e.stopPropagation();
    pickerLeave(key, el, true);
  }
}

// The box left (or given up with Escape, which keeps the choice as it was): the list hidden and
// the box showing the choice again.
function pickerLeave(key, el, giveUp) {
  const pk = PICKERS.get(key);
  const box = hitsBox(el);
  if (box) box.hidden = true;
  if (!pk) return;
  if (!giveUp && pk.onClear && el.value.trim() === '') pk.onClear(el);
  el.value = pk.shown(el);
}

function recordText(r) { return r ? asText(r.code) + ' - ' + asText(r.name) : ''; }

// A form field that holds a record's id, chosen through a picker in place of a drop-down of every
// record: a hidden box named `name` (read by readForm; its first `<input ` is the hidden one, for
// callers that add an action to it) whose change is announced as a drop-down's would be.
export function fieldPickerHTML(key, name, items, value, opts) {
  opts = opts || {};
  const byId = new Map(items.map((r) => [r.id, r]));
  const hidden = (box) => box.closest('.prod-pick').querySelector('input[type="hidden"]');
  definePicker(key, items, { fields: opts.fields, exactFields: opts.exactFields,
    shown: (box) => recordText(byId.get(hidden(box).value)),
    onPick: (r, box) => {
      const h = hidden(box);
      h.value = r.id;
      box.value = recordText(r);
      h.dispatchEvent(new Event('change', { bubbles: true }));
    } });
  return pickerHTML(key, { value: recordText(byId.get(value)), id: 'pick-' + name, field: true })
    .replace('<div class="prod-pick">', () => '<div class="prod-pick"><input type="hidden" id="f-' + esc(name) + '" data-field="' + esc(name) + '" value="' + esc(value) + '">');
}

// The picker's actions: its box selects its text when focused, searches as it is typed into and
// takes a match on the press of the pointer, before the box loses the focus.
registerActions({
  pickerFocus: (el) => el.select(),
  pickerSearch: (el, ev, key) => pickerSearch(key, el),
  pickerKey: (el, ev, key) => pickerKey(ev, key, el),
  pickerBlur: (el, ev, key) => pickerLeave(key, el, false),
  pickerChoose: (el, ev, key, id) => { ev.preventDefault(); choose(key, id, el.closest('.prod-pick').querySelector('.pp-inp')); },
});
