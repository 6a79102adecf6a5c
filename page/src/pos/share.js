'use strict';
// A receipt's ways out as text: the customer's chat number and link, sending the text through
// the chat service, and copying it.

import { registerCalls } from '../core/actions.js';
import { byId } from '../core/collections.js';
import { toast } from '../core/toast.js';
import { westernDigits } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { posInvoice, receiptText } from './receipt-text.js';

const WA_HOST = 'https://wa.me';
const NO_PHONE_TOAST = 'لا يوجد رقم هاتف لهذا العميل. أضف الرقم من شاشة العملاء ثم أعد المحاولة';

// The chat number of a phone as written: Western and Arabic-Indic digits alike, an international
// 00 dropped, an Egyptian mobile number given its country code; '' when no digit is left.
function waPhone(raw) {
  let d = westernDigits(asText(raw)).replace(/[^0-9]/g, '');
  if (!d) return '';
  if (d.startsWith('00')) d = d.slice(2);
  if (d.length === 11 && d[0] === '0') return '20' + d.slice(1);
  if (d.length === 10 && d[0] === '1') return '20' + d;
  return d;
}

// A text made well-formed (a lone surrogate becomes U+FFFD), so that it can be percent-encoded.
function wellFormed(s) {
  const t = asText(s);
  return typeof t.toWellFormed === 'function' ? t.toWellFormed()
    : t.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/g, (m) => m.slice(0, -1) + '\uFFFD');
}

// Only an address of the chat service, a number and a text query is ever opened.
function isWaLink(url) {
  try {
    const u = new URL(url);
    return u.origin === WA_HOST && /^\/\d+$/.test(u.pathname) && u.searchParams.has('text') && u.hash === '';
  } catch (e) { return false; }
}

export function posWaUrl(inv) {
  try {
    if (!inv || !inv.partyId) return '';
    const c = byId('customers', inv.partyId);
    const phone = c ? waPhone(c.phone) : '';
    if (!phone) return '';
    const url = WA_HOST + '/' + phone + '?text=' + encodeURIComponent(wellFormed(receiptText(inv)));
    return isWaLink(url) ? url : '';
  } catch (e) {
    console.warn('chat link', e);
    return '';
  }
}

function posWhatsApp(id) {
  const inv = posInvoice(id);
  if (!inv) return;
  const link = posWaUrl(inv);
  if (!link) { toast(NO_PHONE_TOAST, 'bad'); return; }
  window.open(link, '_blank');
}

// The copy command on a temporary text area; true when the document says it copied.
function copyByCommand(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.cssText = 'position:fixed;top:-1000px;opacity:0;';
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand('copy') === true;
  } finally {
    area.remove();
  }
}

// Copies the receipt text and says what really happened: the clipboard's answer is waited for,
// the copy command is tried when the clipboard refuses or is missing.
async function posCopyReceipt(id) {
  const inv = posInvoice(id);
  if (!inv) return false;
  const text = receiptText(inv);
  let ok = false;
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      await navigator.clipboard.writeText(text);
      ok = true;
    }
  } catch (e) { ok = false; }
  if (!ok) {
    try { ok = copyByCommand(text); } catch (e) { ok = false; }
  }
  toast(ok ? 'تم نسخ نص الفاتورة' : 'لم يتم النسخ', ok ? 'ok' : 'bad');
  return ok;
}

registerCalls({ posWhatsApp, posCopyReceipt });
