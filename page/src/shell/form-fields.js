'use strict';
// Form fields and reading a form.

import { esc, num } from '../core/values.js';

export function field(label, inner, hint) {
  const m = /\bid="([^"]+)"/.exec(inner || '');
  return '<div class="field"><label class="lbl"' + (m ? ' for="' + m[1] + '"' : '') + '>' + esc(label) + '</label>' +
    (inner || '') + (hint ? '<div class="hint">' + esc(hint) + '</div>' : '') + '</div>';
}

// A number box is a text box with the decimal keypad (NUMBER_BOX): the browser's own number
// box drops Arabic-Indic digits as they are typed, and `num` reads both kinds.
export const NUMBER_BOX = 'type="text" inputmode="decimal" autocomplete="off" data-num';

export function input(name, value, opts) {
  opts = opts || {};
  const a = ['class="inp' + (opts.num ? ' num' : '') + '"', 'id="f-' + esc(name) + '"', 'data-field="' + esc(name) + '"',
    opts.type === 'number' ? NUMBER_BOX : 'type="' + esc(opts.type || 'text') + '"', 'value="' + esc(value) + '"'];
  if (opts.readonly) a.push('readonly');
  if (opts.dir) a.push('dir="' + esc(opts.dir) + '"');
  if (opts.ph) a.push('placeholder="' + esc(opts.ph) + '"');
  if (opts.min !== undefined && opts.min !== null) a.push('min="' + esc(opts.min) + '"');
  if (opts.step !== undefined && opts.step !== null) a.push('step="' + esc(opts.step) + '"');
  return '<input ' + a.join(' ') + '>';
}

export function select(name, options, value) {
  const want = value === undefined || value === null ? '' : String(value);
  return '<select class="inp" id="f-' + esc(name) + '" data-field="' + esc(name) + '">' +
    (options || []).map((o) => '<option value="' + esc(o.v) + '"' + (String(o.v ?? '') === want ? ' selected' : '') + '>' +
      esc(o.t) + '</option>').join('') + '</select>';
}

// Every [data-field] under root: numbers for number boxes, ticks for check boxes, text as typed
// otherwise. A later element with the same key wins.
export function readForm(root) {
  const out = {};
  (root || document).querySelectorAll('[data-field]').forEach((el) => {
    const k = el.getAttribute('data-field');
    if (el.type === 'number' || el.hasAttribute('data-num')) out[k] = num(el.value);
    else if (el.type === 'checkbox') out[k] = el.checked;
    else out[k] = el.value;
  });
  return out;
}

// The trimmed text of a field of the page by its id; empty when the field is absent.
export function fieldText(id) {
  const el = document.getElementById(id);
  return el ? String(el.value || '').trim() : '';
}
