// The download path and the spreadsheet export: a real .xlsx workbook read back by LibreOffice,
// exports built from the data (every row, also on a phone), and the refusals.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const fflate = require('fflate');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');
const { sheetCells, officeMissing } = require('./screens-files.js');

let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
});
after(async () => { await app.close(); await server.close(); });

// Runs `script` in the page and returns the file it downloads: its name and bytes.
async function downloaded(page, script, arg) {
  const [dl] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), page.evaluate(script, arg)]);
  const file = await dl.path();
  return { name: dl.suggestedFilename(), bytes: fs.readFileSync(file) };
}

const HEADERS = ['الاسم', 'الهاتف', 'الرصيد', 'الكمية', 'ملاحظة', 'الرقم'];
const ROWS = [
  ['محمود حسن', '01001234567', '1,250.50', '5', '=1+1', 'S-2026-00042'],
  ['<img src=x onerror=alert(1)> & شركة', '0223456789', '-20.00', '2.50', '=HYPERLINK("http://x","y")', '2026'],
  ['رصيد بعملة', '', '\u202A3,000.00\u00A0ج.م\u202C', '0', '+1', '1e5'],
];

describe('spreadsheet export', () => {
  test('exportExcel writes a right-to-left workbook with a bold header, inline text and numeric cells', async (t) => {
    const { page } = app;
    const file = await downloaded(page, ([h, r]) => exportExcel('أرصدة العملاء', h, r, 'zelta-customers'), [HEADERS, ROWS]);
    assert.equal(file.name, 'zelta-customers.xlsx');
    assert.deepEqual([...file.bytes.subarray(0, 2)], [0x50, 0x4b], 'a zip container, no byte-order mark');
    const parts = fflate.unzipSync(new Uint8Array(file.bytes));
    const sheet = fflate.strFromU8(parts['xl/worksheets/sheet1.xml']);
    assert.match(sheet, /<sheetView rightToLeft="1"/);
    assert.match(sheet, /<c r="A1" s="4" t="inlineStr"><is><t xml:space="preserve">أرصدة العملاء<\/t>/, 'the title on top');
    assert.match(sheet, /<c r="A2" s="1" t="inlineStr">/, 'the header row carries the bold style');
    assert.doesNotMatch(sheet, /<f>/, 'no formula anywhere');
    assert.match(sheet, /<c r="C3" s="2"><v>1250.5<\/v><\/c>/);
    assert.match(sheet, /<c r="B3" t="inlineStr"><is><t xml:space="preserve">01001234567<\/t>/);
    assert.match(sheet, /&lt;img src=x onerror=alert\(1\)&gt; &amp; شركة/);
    assert.match(fflate.strFromU8(parts['xl/workbook.xml']), /<sheet name="أرصدة العملاء"/);
    assert.ok(await page.$eval('#toasts', (b) => b.textContent.includes('تم تصدير الملف')));

    if (officeMissing()) { t.skip('LibreOffice (soffice) is not installed: the workbook was not read back'); return; }
    const cells = sheetCells(file.bytes, 'xlsx');
    assert.deepEqual(cells.slice(0, 5), [
      ['أرصدة العملاء'],
      HEADERS,
      ['محمود حسن', '01001234567', '1250.5', '5', '=1+1', 'S-2026-00042'],
      ['<img src=x onerror=alert(1)> & شركة', '0223456789', '-20', '2.5', '=HYPERLINK("http://x","y")', '2026'],
      ['رصيد بعملة', '', '3000', '0', '+1', '1e5'],
    ]);
    assert.match(cells[6][0], /^متجر الأمل · \d\d\/\d\d\/\d{4}$/, 'the company line under the table');
    // As shown on screen, numbers keep two decimals.
    const shown = sheetCells(file.bytes, 'xlsx', { asShown: true });
    assert.deepEqual(shown[2].slice(2, 4), ['1,250.50', '5.00']);
  });

  test('exportList exports every row of the data with the text of each column, also on a phone', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      const file = await downloaded(page, () => {
        const rows = Array.from({ length: 1200 }, (_, i) => ({ code: 'C-' + String(i + 1).padStart(4, '0'), name: 'عميل ' + i, bal: i ? i * 10 : -86.5 }));
        const cols = [
          { t: 'الكود', k: 'code' },
          { t: 'الاسم', f: (r) => '<b>' + esc(r.name) + '</b>' },
          { t: 'الرصيد', f: (r) => fmtMoney(r.bal), x: (r) => fmtNum(r.bal, 2) },
          { t: '', cls: 'act', f: () => '<button>تعديل</button>' },
        ];
        exportList('العملاء', cols, rows);
      });
      assert.match(file.name, /^zelta-\d{4}-\d\d-\d\d\.xlsx$/);
      const sheet = fflate.strFromU8(fflate.unzipSync(new Uint8Array(file.bytes))['xl/worksheets/sheet1.xml']);
      assert.equal((sheet.match(/<row /g) || []).length, 2 + 1200 + 1);
      assert.match(sheet, /<c r="A1202" t="inlineStr"><is><t xml:space="preserve">C-1200<\/t><\/is><\/c><c r="B1202" t="inlineStr"><is><t xml:space="preserve">عميل 1199<\/t>/);
      assert.match(sheet, /<c r="C1202" s="2"><v>11990<\/v>/);
      assert.match(sheet, /<c r="C3" s="2"><v>-86.5<\/v>/, 'a negative amount, its sign as shown, is a number too');
      assert.doesNotMatch(sheet, /تعديل/, 'action columns stay out');
    } finally { await page.setViewportSize({ width: 1400, height: 880 }); }
  });

  test('nothing to export: a toast and no download', async () => {
    const { page } = app;
    let downloads = 0;
    const count = () => { downloads++; };
    page.on('download', count);
    const toasts = await page.evaluate(() => {
      const v = document.getElementById('view');
      const seen = [];
      v.innerHTML = '';
      exportTable('حركة المخزون'); seen.push($$('#toasts .toast').pop().textContent);
      v.innerHTML = '<table class="tbl"><thead><tr><th>أ</th></tr></thead><tbody></tbody></table>';
      exportTable('حركة المخزون'); seen.push($$('#toasts .toast').pop().textContent);
      exportList('العملاء', [{ t: 'الكود', k: 'code' }], []); seen.push($$('#toasts .toast').pop().textContent);
      return seen;
    });
    await page.waitForTimeout(300);
    page.off('download', count);
    assert.deepEqual(toasts, ['لا يوجد جدول للتصدير', 'لا توجد بيانات للتصدير', 'لا توجد بيانات للتصدير']);
    assert.equal(downloads, 0);
  });

  test('exportTable takes the drawn table, foot left out, and names the file by the date', async () => {
    const { page } = app;
    const file = await downloaded(page, () => {
      document.getElementById('view').innerHTML = '<table class="tbl"><thead><tr><th> الصنف </th><th>الكمية</th></tr></thead>' +
        '<tbody><tr><td>شاي</td><td>12</td></tr><tr><td>سكر &lt;ناعم&gt;</td><td>1,500.25</td></tr></tbody>' +
        '<tfoot><tr><td>الإجمالي</td><td>1,512.25</td></tr></tfoot></table>';
      exportTable('حركة المخزون');
    });
    assert.equal(file.name, 'zelta-' + await page.evaluate(() => todayISO()) + '.xlsx');
    const sheet = fflate.strFromU8(fflate.unzipSync(new Uint8Array(file.bytes))['xl/worksheets/sheet1.xml']);
    assert.match(sheet, /الصنف<\/t>/);
    assert.match(sheet, /سكر &lt;ناعم&gt;/);
    assert.match(sheet, /<v>1500.25<\/v>/);
    assert.doesNotMatch(sheet, /الإجمالي/);
  });

  test('downloadBlob writes text behind the UTF-8 byte-order mark', async () => {
    const file = await downloaded(app.page, () => downloadBlob('a.json', 'application/json', '{"ا":1}'));
    assert.equal(file.name, 'a.json');
    assert.deepEqual([...file.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(file.bytes.subarray(3).toString('utf8'), '{"ا":1}');
  });
});
