'use strict';
// Value helpers and formats: escaping for markup and handlers, reading numbers, rounding,
// money and date formats, today's date, ids and the collator.

export const APP_VERSION = '1.2.17';
export const APP_VERSION_CODE = 25;


function $(sel, root) { return (root || document).querySelector(sel); }
export function $$(sel, root) { return Array.from((root || document).querySelectorAll(sel)); }

const ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export function esc(s) {
  if (s === null || s === undefined) return '';
  return String(s).replace(/[&<>"']/g, (c) => ESC_MAP[c]);
}

// A string literal for an inline handler inside a double-quoted attribute.
function jsArg(v) {
  const s = (v === null || v === undefined) ? '' : String(v);
  return esc("'" + s.replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/[\r\n]/g, ' ') + "'");
}

export function uid(p) {
  return (p || '') + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

export function nowISO() { return new Date().toISOString(); }

export function pad2(n) { return String(n).padStart(2, '0'); }
export function localISODate(d) { return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()); }
export function todayISO() { return localISODate(new Date()); }
export function monthStart() { const d = new Date(); return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-01'; }

const NUM_RE = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;
// Arabic-Indic (U+0660..) and Persian (U+06F0..) digits as Western ones, the Arabic decimal
// separator as a point and the Arabic thousands separator dropped, as typed on Arabic keyboards.
const EASTERN_DIGIT_RE = /[\u0660-\u0669\u06F0-\u06F9\u066B\u066C]/g;
export function westernDigits(s) {
  return String(s).replace(EASTERN_DIGIT_RE, (c) => {
    const k = c.charCodeAt(0);
    if (k === 0x066B) return '.';
    if (k === 0x066C) return '';
    return String(k >= 0x06F0 ? k - 0x06F0 : k - 0x0660);
  });
}

// A text as searches and duplicate checks compare it: digits in one form, letters in lower case,
// so that a code typed in Arabic-Indic digits is the same code scanned in Western ones.
export function matchText(v) { return westernDigits(v === null || v === undefined ? '' : String(v)).toLowerCase(); }

// The number a text starts with, or null when it starts with none (or with no finite one).
export function numOrNull(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? (v === 0 ? 0 : v) : null;
  if (v === null || v === undefined) return null;
  const m = NUM_RE.exec(westernDigits(v).replace(/,/g, ''));
  if (!m) return null;
  const n = Number(m[0]);
  return Number.isFinite(n) ? n : null;
}

export function num(v) {
  // A finite number reads as itself (its text form reads back to the same value); -0 reads as 0.
  if (typeof v === 'number') return Number.isFinite(v) && v !== 0 ? v : 0;
  if (v === null || v === undefined) return 0;
  const n = numOrNull(v);
  return n === null ? 0 : n;
}

function roundTo(n, scale) { return Math.round((num(n) + Number.EPSILON) * scale) / scale; }
export function r2(n) { return roundTo(n, 100); }
export function r4(n) { return roundTo(n, 10000); }
export function clamp(n, a, b) { return Math.min(b, Math.max(a, n)); }

// The shortest decimal form of a non-negative double as [integer digits, fraction digits].
function decimalParts(x) {
  let s = String(x);
  const e = s.indexOf('e');
  if (e < 0) { const [i, f = ''] = s.split('.'); return [i, f]; }
  const exp = Number(s.slice(e + 1));
  const [i, f = ''] = s.slice(0, e).split('.');
  const digits = i + f;
  const point = i.length + exp;
  if (point <= 0) return ['0', '0'.repeat(-point) + digits];
  if (point >= digits.length) return [digits + '0'.repeat(point - digits.length), ''];
  return [digits.slice(0, point), digits.slice(point)];
}

// Adds one to a string of decimal digits.
function incDigits(s) {
  const a = s.split('');
  let i = a.length - 1;
  while (i >= 0) {
    if (a[i] === '9') { a[i] = '0'; i--; } else { a[i] = String(Number(a[i]) + 1); return a.join(''); }
  }
  return '1' + a.join('');
}

function groupDigits(s) { return s.replace(/\B(?=(\d{3})+(?!\d))/g, ','); }

// The sign of a negative number: a left-to-right mark, then the hyphen-minus, as Arabic locales
// write Western digits ("-86.50"). The mark keeps the sign on the left of the digits wherever the
// number stands: a bare "-" beside Arabic words or in a right-to-left cell takes the direction
// of the text around it and is drawn after the digits ("86.50-").
const MINUS = '\u200E-';

export function fmtNum(n, d) {
  const dec = (d === undefined || d === null) ? 2 : d;
  const x = num(n);
  let [ip, fp] = decimalParts(Math.abs(x));
  if (fp.length > dec) {
    const up = fp.charCodeAt(dec) >= 53; // the first dropped digit is 5 or more: half away from zero
    fp = fp.slice(0, dec);
    if (up) {
      const joined = incDigits(ip + fp);
      ip = joined.slice(0, joined.length - dec) || '0';
      fp = joined.slice(joined.length - dec);
    }
  } else {
    fp = fp.padEnd(dec, '0');
  }
  const body = groupDigits(ip.replace(/^0+(?=\d)/, '')) + (dec > 0 ? '.' + fp : '');
  const zero = /^[0.,]*$/.test(body);
  return (x < 0 && !zero ? MINUS : '') + body;
}

export const LRE = '\u202A';
export const PDF = '\u202C';
export function fmtMoney(n) { return LRE + fmtNum(n, 2) + '\u00A0' + 'ج.م' + PDF; }
export function fmtQty(n) { const x = num(n); return fmtNum(x, Number.isInteger(x) ? 0 : 2); }

export function fmtDate(iso) {
  if (iso === null || iso === undefined || iso === '') return '-';
  const ten = String(iso).slice(0, 10);
  const [y, m, d] = ten.split('-');
  return (y && m && d) ? d + '/' + m + '/' + y : ten;
}

export function fmtDateTime(iso) {
  if (iso === null || iso === undefined || iso === '') return '-';
  const t = new Date(iso);
  if (Number.isNaN(t.getTime())) return fmtDate(iso);
  return fmtDate(localISODate(t)) + ' ' + LRE + pad2(t.getHours()) + ':' + pad2(t.getMinutes()) + PDF;
}

let arabicCollator = null;
export function collator() {
  if (!arabicCollator) arabicCollator = new Intl.Collator('ar', { numeric: false });
  return arabicCollator;
}

export function escapeRe(s) { return String(s).replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&'); }

// A table's own entry (an address such as #/constructor must not reach the object's prototype).
export function ownEntry(table, key) { return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined; }
