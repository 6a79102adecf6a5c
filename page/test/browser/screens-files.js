// Reading back what the page hands out: a workbook opened by LibreOffice and turned into CSV
// cells, or read from its own zip container; a PDF turned into PNG pages by pdftoppm.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function has(program) {
  try { execFileSync('sh', ['-c', 'command -v ' + program], { stdio: 'ignore' }); return true; } catch (e) { return false; }
}
function officeMissing() { return !has('soffice'); }
function pdftoppmMissing() { return !has('pdftoppm'); }

// One CSV line into its fields (double quotes around fields, "" inside them).
function csvFields(line) {
  const out = [];
  let cur = '', quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') { cur += '"'; i++; } else if (c === '"') quoted = false; else cur += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { out.push(cur); cur = ''; } else cur += c;
  }
  out.push(cur);
  return out;
}

// The cells of a workbook's first sheet as LibreOffice reads them: numeric cells as their raw
// value, or as shown with their format when asShown; trailing empty cells dropped.
function sheetCells(bytes, ext, opts = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-sheet-'));
  try {
    const file = path.join(dir, 'book.' + ext);
    fs.writeFileSync(file, bytes);
    const filter = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,' + (opts.asShown ? 'true' : 'false');
    execFileSync('soffice', ['-env:UserInstallation=file://' + path.join(dir, 'profile'), '--headless', '--convert-to', filter,
      '--outdir', dir, file], { stdio: 'ignore', timeout: 60000 });
    const text = fs.readFileSync(path.join(dir, 'book.csv'), 'utf8').replace(/^\uFEFF/, '');
    return text.split(/\r?\n/).filter((l, i, all) => i < all.length - 1 || l !== '').map((l) => {
      const f = csvFields(l);
      while (f.length && f[f.length - 1] === '') f.pop();
      return f;
    });
  } finally { fs.rmSync(dir, { recursive: true, force: true }); }
}

// The rows of a workbook's first sheet read from its zip container: a numeric cell as a number,
// a text cell as its text (with the XML escapes undone), cells placed by their references; every
// row from the first to the last, a missing one as an empty list.
function workbookRows(bytes) {
  const fflate = require('fflate');
  const xml = fflate.strFromU8(fflate.unzipSync(new Uint8Array(bytes))['xl/worksheets/sheet1.xml']);
  const unescape = (t) => t.replace(/&(lt|gt|quot|amp);/g, (m, e) => ({ lt: '<', gt: '>', quot: '"', amp: '&' })[e]);
  const col = (ref) => Array.from(ref.replace(/\d+$/, '')).reduce((n, c) => n * 26 + c.charCodeAt(0) - 64, 0) - 1;
  const rows = [];
  for (const [, r, body] of xml.matchAll(/<row r="(\d+)">(.*?)<\/row>/g)) {
    const row = [];
    for (const [, ref, attrs, inner] of body.matchAll(/<c r="([A-Z]+\d+)"([^>]*)>(.*?)<\/c>/g)) {
      row[col(ref)] = /t="inlineStr"/.test(attrs) ? unescape((/<t[^>]*>(.*?)<\/t>/.exec(inner) || [, ''])[1]) : Number(/<v>(.*?)<\/v>/.exec(inner)[1]);
    }
    rows[Number(r) - 1] = Array.from(row, (v) => (v === undefined ? '' : v));
  }
  return Array.from(rows, (r) => r || []);
}

// PNG files of every page of a PDF, written under `outDir` as `<name>-<n>.png`.
function pdfPages(pdf, outDir, name) {
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, name + '.pdf');
  fs.writeFileSync(file, pdf);
  execFileSync('pdftoppm', ['-png', '-r', '60', file, path.join(outDir, name)], { timeout: 60000 });
  return fs.readdirSync(outDir).filter((f) => f.startsWith(name + '-') && f.endsWith('.png')).sort().map((f) => path.join(outDir, f));
}

module.exports = { sheetCells, workbookRows, pdfPages, officeMissing, pdftoppmMissing };
