'use strict';
// The notice of a second window: the program is open in another window, which keeps writing
// the shop's data; this one takes over once that one is closed.

import { DRAWING } from '../core/drawing.js';

// Draws the notice in place of the page; settles when the person asks to take over.
function otherWindowNotice() {
  const root = document.getElementById('root');
  root.innerHTML = '<div class="other-window"><div class="card"><div class="card-h"><h2>البرنامج مفتوح في نافذة أخرى</h2></div>' +
    '<div class="card-b"><p>لا تحفظ هذه النافذة شيئاً حتى لا تضيع بيانات النافذة الأخرى. أغلق النافذة الأخرى ثم تابع هنا.</p>' +
    '<button class="btn p" id="take-over" type="button">المتابعة في هذه النافذة</button></div></div></div>';
  return new Promise((resolve) => {
    const button = document.getElementById('take-over');
    button.addEventListener('click', () => { button.disabled = true; resolve(); }, { once: true });
  });
}
DRAWING.otherWindowNotice = () => otherWindowNotice();
