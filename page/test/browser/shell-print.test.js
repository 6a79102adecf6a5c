// The print rules of the style sheet: the printing state on screen, and what paper shows.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');

let server;
let app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
});
after(async () => { await app.close(); await server.close(); });

const shown = (page, sels) => page.evaluate((list) => Object.fromEntries(list.map((s) => {
  const el = document.querySelector(s);
  return [s, !!el && getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0];
})), sels);

test('the printing state flattens dialogs on screen; paper shows only the print root at A4', async () => {
  const { page } = app;
  await page.evaluate(() => {
    openModal('فاتورة', '<div class="receipt">إيصال</div>', '<button class="btn p">طباعة</button>');
    toast('رسالة');
    const root = document.createElement('div');
    root.id = 'print-root';
    root.innerHTML = '<div class="modal-b"><div class="receipt" id="pr">للطباعة</div></div>';
    document.body.appendChild(root);
  });
  const sels = ['.side', '.topbar', '#sync-bar', '#view', '.mask', '.mask .modal-f', '.mask .x', '#print-root', '#toasts', '.menu-btn'];
  assert.deepEqual(await shown(page, sels), {
    '.side': true, '.topbar': true, '#sync-bar': true, '#view': true, '.mask': true, '.mask .modal-f': true, '.mask .x': true,
    '#print-root': false, '#toasts': true, '.menu-btn': false });

  await page.evaluate(() => document.body.classList.add('printing'));
  assert.deepEqual(await shown(page, sels), {
    '.side': false, '.topbar': false, '#sync-bar': false, '#view': true, '.mask': true, '.mask .modal-f': false, '.mask .x': false,
    '#print-root': false, '#toasts': true, '.menu-btn': false });
  const flat = await page.evaluate(() => {
    const m = getComputedStyle(document.querySelector('.mask'));
    const d = getComputedStyle(document.querySelector('.mask .modal'));
    return [m.position, m.backgroundColor, d.boxShadow, d.maxWidth, d.borderTopLeftRadius];
  });
  assert.deepEqual(flat, ['static', 'rgb(255, 255, 255)', 'none', 'none', '0px']);

  await page.emulateMedia({ media: 'print' });
  assert.deepEqual(await shown(page, ['#root', '.mask', '#toasts', '#print-root', '#pr']),
    { '#root': false, '.mask': false, '#toasts': false, '#print-root': true, '#pr': true });
  const receipt = await page.$eval('#pr', (r) => { const c = getComputedStyle(r); return [c.borderTopStyle, c.maxWidth, c.marginTop]; });
  assert.deepEqual(receipt, ['none', 'none', '0px']);

  // Printing outside the printing state: the page without its panels and buttons.
  await page.evaluate(() => { document.body.classList.remove('printing'); document.querySelectorAll('.mask').forEach((m) => m.remove()); MODALS.length = 0; });
  assert.deepEqual(await shown(page, ['.side', '.topbar', '#view', '#toasts', '#print-root']),
    { '.side': false, '.topbar': false, '#view': true, '#toasts': false, '#print-root': false });
  assert.equal(await page.$eval('#view', (v) => getComputedStyle(v).paddingTop), '0px');
  const pdf = await page.pdf({ preferCSSPageSize: true });
  const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf.toString('latin1'));
  assert.ok(box, 'the printout has a page box');
  assert.deepEqual([Math.round(box[1]), Math.round(box[2])], [595, 842]); // A4 in points
  await page.emulateMedia({ media: 'screen' });
});
