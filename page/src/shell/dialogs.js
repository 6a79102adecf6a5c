'use strict';
// Dialogs: opening, closing, the confirmation box, and the element of an open dialog.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { DRAWING } from '../core/drawing.js';
import { toast } from '../core/toast.js';
import { $$, esc } from '../core/values.js';

// The element of an open dialog, found by the identifier openModal returned.
export function modalRoot(mid) {
  if (typeof document === 'undefined') return null;
  return document.getElementById(String(mid)) || document.querySelector('[data-modal="' + String(mid) + '"]') ||
    $$('.mask').pop() || null;
}

export const MODALS = [];             // ids of the open dialogs, the top one last
const CONFIRM_ACTIONS = {};    // dialog id -> the confirm box's action
const CLOSE_HOOKS = {};        // dialog id -> what runs once the dialog is closed, by any means
const CHANGED = {};            // dialog id -> whether its form holds typed changes (asked before closing)

// While a dialog is open the page behind it, and every dialog under the top one, takes no keys
// or clicks: a barcode scanner typing under a dialog reaches nothing.
function syncInert() {
  const root = document.getElementById('root');
  if (root) root.inert = MODALS.length > 0;
  MODALS.forEach((id, i) => { const el = document.getElementById(id); if (el) el.inert = i < MODALS.length - 1; });
}

export function openModal(title, bodyHTML, footerHTML, opts) {
  opts = opts || {};
  let t = Date.now();
  while (MODALS.includes('modal-' + t) || document.getElementById('modal-' + t)) t++;
  const id = 'modal-' + t;
  const mask = document.createElement('div');
  mask.className = 'mask';
  mask.id = id;
  const cls = 'modal' + (opts.wide ? ' wide' : '') + (opts.cls ? ' ' + esc(opts.cls) : '');
  mask.innerHTML = '<div class="' + cls + '" role="dialog" aria-modal="true">' +
    '<div class="modal-h"><h3>' + esc(title) + '</h3>' +
      '<button class="x" type="button" aria-label="إغلاق"' + actHTML('askCloseModal', id) + '>✕</button></div>' +
    '<div class="modal-b">' + (bodyHTML || '') + '</div>' +
    (footerHTML ? '<div class="modal-f">' + footerHTML + '</div>' : '') +
  '</div>';
  document.body.appendChild(mask);
  MODALS.push(id);
  if (typeof opts.onClose === 'function') CLOSE_HOOKS[id] = opts.onClose;
  if (typeof opts.changed === 'function') CHANGED[id] = opts.changed;
  syncInert();
  if (typeof opts.after === 'function') {
    setTimeout(() => { try { opts.after(id); } catch (e) { console.error('dialog after', e); } }, 30);
  }
  return id;
}

export function closeModal(id) {
  const el = document.getElementById(id);
  if (el) el.remove();
  const i = MODALS.indexOf(id);
  if (i >= 0) MODALS.splice(i, 1);
  delete CONFIRM_ACTIONS[id];
  delete CHANGED[id];
  syncInert();
  runCloseHook(id);
}
Object.assign(DRAWING, {
  openModal: (title, bodyHTML, footerHTML, opts) => openModal(title, bodyHTML, footerHTML, opts),
  closeModal: (id) => closeModal(id),
});

function runCloseHook(id) {
  const hook = CLOSE_HOOKS[id];
  if (!hook) return;
  delete CLOSE_HOOKS[id];
  try { hook(id); } catch (e) { console.error('dialog close', e); }
}

export function closeTopModal() {
  // A dialog removed from the document by other code no longer counts as the top one.
  while (MODALS.length && !document.getElementById(MODALS[MODALS.length - 1])) runCloseHook(MODALS.pop());
  if (MODALS.length) closeModal(MODALS[MODALS.length - 1]);
  else syncInert();
}

// Closing a dialog by Escape, its ✕ or its cancel button: a form holding typed changes asks first.
function askCloseModal(id) {
  const changed = CHANGED[id];
  let dirty = false;
  try { dirty = !!(changed && changed()); } catch (e) { dirty = false; }
  if (!dirty) { closeModal(id); return; }
  confirmBox('إغلاق دون حفظ', 'في النموذج تغييرات لم تُحفظ، وإغلاقه يتجاهلها.', () => closeModal(id), 'إغلاق دون حفظ', true);
}

// The values of a dialog's fields, to tell later whether anything was typed.
export function formValues(id) {
  const el = document.getElementById(id);
  return el ? Array.from(el.querySelectorAll('input, select, textarea'), (f) => (f.type === 'checkbox' ? String(f.checked) : f.value)).join('\u0001') : '';
}

document.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape' || !MODALS.length) return;
  const top = MODALS[MODALS.length - 1];
  if (CHANGED[top] && document.getElementById(top)) askCloseModal(top); else closeTopModal();
});

export function confirmBox(title, message, onYes, yesLabel, danger) {
  const body = '<div class="box ' + (danger ? 'warn' : 'info') + '">' + esc(message) + '</div>';
  const foot = '<button class="btn ' + (danger ? 'd' : 'p') + '" type="button"' + actHTML('confirmYes') + '>' +
      esc(yesLabel || 'تأكيد') + '</button>' +
    '<button class="btn" type="button"' + actHTML('closeOwnModal') + '>رجوع</button>';
  const id = openModal(title, body, foot, { cls: 'confirm' });
  CONFIRM_ACTIONS[id] = onYes;
  return id;
}

function confirmYes(btn) {
  const id = btn.closest('.mask').id;
  const action = CONFIRM_ACTIONS[id];
  closeModal(id);
  if (typeof action !== 'function') return;
  try {
    const p = action();
    if (p && typeof p.catch === 'function') p.catch((e) => toast(e && e.message ? e.message : String(e), 'bad'));
  } catch (e) { toast(e && e.message ? e.message : String(e), 'bad'); }
}

// The dialogs' actions. `closeOwnModal`: the button's own dialog, whichever is on top.
registerCalls({ closeModal, closeTopModal });
registerActions({
  confirmYes: (el) => confirmYes(el),
  closeOwnModal: (el) => closeModal(el.closest('.mask').id),
  askCloseModal: (el, ev, id) => askCloseModal(id),
  askCloseOwnModal: (el) => askCloseModal(el.closest('.mask').id),
});
