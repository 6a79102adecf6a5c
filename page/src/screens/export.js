'use strict';
// The spreadsheet export, handed to the user through the shell's download path: a real .xlsx
// workbook (a zip of a few XML parts, the container made by the built-in fflate library).
// Text cells are inline strings, so nothing a person typed is ever read as a formula; only texts
// shaped like the page's own number format become numeric cells.

import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { fmtDate, todayISO } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { downloadBlob } from '../shell/download.js';

const XLSX_MIME = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

// A file name without the characters file systems refuse.
function safeFileName(s) { return asText(s).replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '-').trim() || 'zelta'; }

// The number a cell text stands for when it is written the way fmtNum / fmtMoney / fmtQty write
// numbers (grouped thousands, no leading zero, an optional currency; the direction marks around
// the number and its sign dropped), else null. "01001234567",
// "2026" and "1+1" stay text.
const NUMBER_TEXT_RE = /^-?(0|[1-9]\d{0,2}(,\d{3})*)(\.\d+)?$/;
function cellNumber(text) {
  const t = asText(text).replace(/[\u200E\u200F\u061C\u202A-\u202E\u2066-\u2069]/g, '').replace(/\u00A0?ج\.م$/, '').trim();
  if (!NUMBER_TEXT_RE.test(t)) return null;
  const n = Number(t.replace(/,/g, ''));
  return Number.isFinite(n) ? n : null;
}

// Text as XML character data: markup characters escaped, characters XML cannot carry dropped.
function xmlText(s) {
  return asText(s).replace(/[^\u0009\u000A\u000D\u0020-\uD7FF\uE000-\uFFFD\uD800-\uDFFF]/g, '')
    .replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

function colName(i) {
  let s = '';
  for (let n = i + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

// Cell styles of styles.xml, by position: plain, bold header, number with two decimals, muted note,
// the title.
const XLSX_STYLE = { text: 0, head: 1, number: 2, note: 3, title: 4 };

function xlsxCell(ref, value, style) {
  const n = style === XLSX_STYLE.text ? cellNumber(value) : null;
  if (n !== null) return '<c r="' + ref + '" s="' + XLSX_STYLE.number + '"><v>' + n + '</v></c>';
  const s = style ? ' s="' + style + '"' : '';
  return '<c r="' + ref + '"' + s + ' t="inlineStr"><is><t xml:space="preserve">' + xmlText(value) + '</t></is></c>';
}

function xlsxRow(r, cells, style) {
  return '<row r="' + r + '">' + cells.map((v, i) => xlsxCell(colName(i) + r, v, style)).join('') + '</row>';
}

// Column widths in characters that fit the longest text of each column.
function xlsxWidths(headers, rows) {
  const w = headers.map((h) => asText(h).length);
  for (const row of rows) row.forEach((v, i) => { w[i] = Math.max(w[i] || 0, asText(v).length); });
  return w.map((n) => Math.min(60, Math.max(8, n + 2)));
}

function companyLine() {
  return ((S.db && S.db.settings && S.db.settings.company) || 'زلتا') + ' · ' + fmtDate(todayISO());
}

// The sheet: the title on top, the bold header row, the rows, and the company line under them.
function sheetXML(title, headers, rows) {
  const widths = xlsxWidths(headers, rows);
  const out = [xlsxRow(1, [title], XLSX_STYLE.title), xlsxRow(2, headers, XLSX_STYLE.head)];
  rows.forEach((row, i) => out.push(xlsxRow(i + 3, row, XLSX_STYLE.text)));
  out.push(xlsxRow(rows.length + 4, [companyLine()], XLSX_STYLE.note));
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
    '<sheetViews><sheetView rightToLeft="1" workbookViewId="0"><pane ySplit="2" topLeftCell="A3" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>' +
    '<cols>' + widths.map((w, i) => '<col min="' + (i + 1) + '" max="' + (i + 1) + '" width="' + w + '" customWidth="1"/>').join('') + '</cols>' +
    '<sheetData>' + out.join('') + '</sheetData></worksheet>';
}

// A sheet name Excel accepts: at most 31 characters, none of : \ / ? * [ ].
function sheetName(title) { return asText(title).replace(/[:\\/?*[\]]/g, '-').slice(0, 31) || 'Sheet1'; }

const XLSX_PARTS = {
  '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' +
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
    '</Types>',
  '_rels/.rels': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>' +
    '</Relationships>',
  'xl/_rels/workbook.xml.rels': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>' +
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>' +
    '</Relationships>',
  'xl/styles.xml': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
    '<fonts count="4"><font><sz val="11"/><name val="Tahoma"/></font><font><b/><sz val="11"/><name val="Tahoma"/></font>' +
    '<font><sz val="9"/><color rgb="FF666666"/><name val="Tahoma"/></font><font><b/><sz val="13"/><name val="Tahoma"/></font></fonts>' +
    '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
    '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
    '<cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
    '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>' +
    '<xf numFmtId="4" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>' +
    '<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1"/>' +
    '<xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>' +
    '</styleSheet>',
};

function workbookXML(title) {
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
    '<bookViews><workbookView/></bookViews>' +
    '<sheets><sheet name="' + xmlText(sheetName(title)) + '" sheetId="1" r:id="rId1"/></sheets></workbook>';
}

// The workbook's bytes: headers a list of texts, rows a list of lists of texts.
function xlsxBytes(title, headers, rows) {
  const files = {};
  for (const [name, xml] of Object.entries(XLSX_PARTS)) files[name] = fflate.strToU8(xml);
  files['xl/workbook.xml'] = fflate.strToU8(workbookXML(title));
  files['xl/worksheets/sheet1.xml'] = fflate.strToU8(sheetXML(asText(title), headers.map(asText), rows.map((r) => r.map(asText))));
  return fflate.zipSync(files, { level: 1 }); // level 1: a year of invoices packs in well under half the time of level 6, a quarter larger
}

export function exportExcel(title, headers, rows, filename) {
  downloadBlob(safeFileName(filename || title) + '.xlsx', XLSX_MIME, xlsxBytes(title, headers || [], rows || []));
  toast('تم تصدير الملف', 'ok');
}

// The plain text of a piece of markup, read in an inert template (nothing in it loads or runs).
function markupText(html) {
  const t = document.createElement('template');
  t.innerHTML = asText(html);
  return t.content.textContent.trim();
}

// Exports a list from its data with the columns a screen gives tableHTML: every row, whatever
// part of the list is drawn, also on a phone. A column's export text is its `x(row)`, else its
// field `k`, else the text of its markup `f(row)`; action columns are left out.
export function exportList(title, cols, rows, filename) {
  const shown = cols.filter((c) => c.cls !== 'act' && c.t);
  if (!rows || !rows.length) { toast('لا توجد بيانات للتصدير', 'bad'); return; }
  const text = (c, r) => (c.x ? asText(c.x(r)) : c.k ? asText(r[c.k]) : markupText(c.f ? c.f(r) : ''));
  exportExcel(title, shown.map((c) => c.t), rows.map((r) => shown.map((c) => text(c, r))), filename || 'zelta-' + todayISO());
}
