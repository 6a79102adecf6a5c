'use strict';
// The toast: a short message at the foot of the page.

export function toast(msg, kind) {
  if (typeof document === 'undefined' || !document.body || !document.createElement) return;
  let box = document.getElementById('toasts');
  if (!box) {
    box = document.createElement('div');
    box.id = 'toasts';
    document.body.appendChild(box);
  }
  const el = document.createElement('div');
  el.className = 'toast' + (kind ? ' ' + kind : '');
  el.textContent = msg === null || msg === undefined ? '' : String(msg);
  box.appendChild(el);
  setTimeout(() => { el.style.opacity = '0'; el.style.transform = 'translateY(6px)'; }, 2600);
  setTimeout(() => { if (el.remove) el.remove(); }, 3000);
}
