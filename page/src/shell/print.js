'use strict';
// The one print path: a hidden frame carrying the application's style sheet, or the Android
// shell's bridge.

import { toast } from '../core/toast.js';
import { esc } from '../core/values.js';

const PRINT = { seq: 0 };
const PRINT_DELAY_MS = 500;      // the frame's document settles before its print dialog opens
const PRINT_CLEAR_MS = 3000;     // fallback: the frame goes and the print state ends after this
const NATIVE_PRINT_DELAY_MS = 200;
const PRINT_FRAME_CSS = 'body{background:#fff;padding:14px}.tbl-wrap{overflow:visible}table.tbl{min-width:0}' +
  'table.tbl th{position:static}.modal-b{padding:0}';

function appCSS() {
  const st = document.querySelector('style');
  return st ? st.textContent : '';
}

function printRoot(html) {
  let root = document.getElementById('print-root');
  if (!root) {
    root = document.createElement('div');
    root.id = 'print-root';
    document.body.appendChild(root);
  }
  root.innerHTML = html;
  document.body.classList.add('printing');
  return root;
}

function printDone() {
  document.body.classList.remove('printing');
  const root = document.getElementById('print-root');
  if (root) root.innerHTML = '';
}

function nativePrint() {
  const bridge = window.Android;
  if (!bridge || typeof bridge.printPage !== 'function') return false;
  document.body.classList.add('printing');
  setTimeout(() => {
    try { bridge.printPage(); } catch (e) { toast('تعذر فتح الطباعة', 'bad'); }
  }, NATIVE_PRINT_DELAY_MS);
  return true;
}

function printFrameDocument(innerHTML, title) {
  return '<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>' + esc(title) + '</title>' +
    '<style>' + appCSS() + '</style><style>' + PRINT_FRAME_CSS + '</style></head>' +
    '<body><div class="modal-b">' + innerHTML + '</div></body></html>';
}

// Prints markup (escaped by its maker) under the given title and returns the frame (null on the
// bridge's path), its document already written. Only the latest print clears the print state;
// each print removes its own frame once printing is over or, failing that event, after its timer.
export function printFrame(innerHTML, title) {
  const seq = ++PRINT.seq;
  printRoot(innerHTML);
  const finish = () => { if (PRINT.seq === seq) printDone(); };
  if (nativePrint()) { setTimeout(finish, PRINT_CLEAR_MS); return null; }
  const frame = document.createElement('iframe');
  frame.className = 'print-frame';
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:fixed;inset-inline-start:-9999px;top:0;width:820px;height:1100px;border:0';
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  doc.open();
  doc.write(printFrameDocument(innerHTML, title));
  doc.close();
  let removed = false;
  const removeFrame = () => { if (removed) return; removed = true; frame.remove(); finish(); };
  frame.contentWindow.addEventListener('afterprint', removeFrame);
  setTimeout(() => {
    if (removed) return;
    try { frame.contentWindow.focus(); frame.contentWindow.print(); } catch (e) { toast('تعذر فتح الطباعة', 'bad'); }
    setTimeout(removeFrame, PRINT_CLEAR_MS);
  }, PRINT_DELAY_MS);
  return frame;
}
