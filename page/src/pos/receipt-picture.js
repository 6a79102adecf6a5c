'use strict';
// The receipt as a picture: drawn row by row on a canvas 640 pixels wide, exported as PNG, and
// shared through the native bridge or downloaded.

import { registerCalls } from '../core/actions.js';
import { toast } from '../core/toast.js';
import { fmtNum } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { downloadBlob } from '../shell/download.js';
import { RECEIPT_THANKS, posInvoice, receiptFacts } from './receipt-text.js';

const RP = { width: 640, margin: 30, left: 30, right: 610, font: 'Tahoma, Arial', baseline: 8 };

// Each kind of row: its height and how it is drawn (text, font size, colour, where it sits).
const RP_ROWS = {
  name: { h: 46, size: 30, bold: true, color: '#0b2545', at: 'center' },
  phone: { h: 26, size: 18, color: '#64748b', at: 'center' },
  rule: { h: 22 },
  pair: { h: 32, size: 20, color: '#0f172a', at: 'pair' },
  item: { h: 30, size: 20, color: '#0f172a', at: 'right' },
  detail: { h: 26, size: 18, color: '#64748b', at: 'pair' },
  thanks: { h: 34, size: 18, color: '#64748b', at: 'center' },
};

// The rows of a receipt, top to bottom, as [kind, text, value, bold].
function receiptRows(inv) {
  const f = receiptFacts(inv);
  const money = (n) => fmtNum(n) + ' ج.م';
  const rows = [['name', f.company]];
  if (f.phone) rows.push(['phone', f.phone]);
  rows.push(['rule']);
  for (const [label, value] of f.head) rows.push(['pair', label, value]);
  rows.push(['rule']);
  for (const l of f.lines) rows.push(['item', l.name], ['detail', l.qty + ' × ' + l.price, fmtNum(l.total)]);
  rows.push(['rule'], ['pair', 'الإجمالي', money(f.total), true]);
  for (const [label, amount] of f.money) rows.push(['pair', label, money(amount)]);
  rows.push(['pair', 'طريقة الدفع', f.pay], ['rule'], ['thanks', RECEIPT_THANKS]);
  return rows;
}

function receiptCanvas(inv) {
  const rows = receiptRows(inv);
  const height = 2 * RP.margin + rows.reduce((s, r) => s + RP_ROWS[r[0]].h, 0);
  const canvas = document.createElement('canvas');
  canvas.width = RP.width;
  canvas.height = height;
  const g = canvas.getContext('2d');
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, RP.width, height);
  if ('direction' in g) g.direction = 'rtl';
  let top = RP.margin;
  for (const [kind, text, value, bold] of rows) {
    const k = RP_ROWS[kind];
    if (kind === 'rule') {
      g.save();
      g.strokeStyle = '#cbd5e1'; g.lineWidth = 1; g.setLineDash([6, 5]);
      g.beginPath(); g.moveTo(RP.left, top + 11); g.lineTo(RP.right, top + 11); g.stroke();
      g.restore();
    } else {
      const y = top + k.h - RP.baseline;
      g.fillStyle = k.color;
      g.font = (k.bold || bold ? 'bold ' : '') + k.size + 'px ' + RP.font;
      if (k.at === 'center') { g.textAlign = 'center'; g.fillText(text, RP.width / 2, y); }
      else {
        g.textAlign = 'right'; g.fillText(text, RP.right, y);
        if (k.at === 'pair') { g.textAlign = 'left'; g.fillText(asText(value), RP.left, y); }
      }
    }
    top += k.h;
  }
  return canvas;
}

function receiptPng(inv) { return receiptCanvas(inv).toDataURL('image/png'); }

function canShareImage() {
  return typeof window !== 'undefined' && !!window.Android && typeof window.Android.shareImage === 'function';
}

// The bytes of a base64 data address.
function dataBytes(url) {
  const bin = atob(url.slice(url.indexOf(',') + 1));
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

function receiptFileName(inv) { return 'zelta-' + asText(inv.number).replace(/[^A-Za-z0-9-]/g, '') + '.png'; }

// Shares the picture through the native bridge, or downloads it; a failure says so.
function posShareImage(id) {
  const inv = posInvoice(id);
  if (!inv) return false;
  try {
    const png = receiptPng(inv);
    const name = receiptFileName(inv);
    if (canShareImage()) {
      window.Android.shareImage(png.slice(png.indexOf(',') + 1), name);
      toast('اختر واتساب من قائمة المشاركة', 'ok');
      return true;
    }
    downloadBlob(name, 'image/png', dataBytes(png));
    toast('تم تنزيل صورة الفاتورة، أرفقها في واتساب', 'ok');
    return true;
  } catch (e) {
    console.error('receipt picture', e);
    toast('تعذر تجهيز صورة الفاتورة', 'bad');
    return false;
  }
}

registerCalls({ posShareImage });
