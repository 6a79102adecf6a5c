'use strict';
// Notices and small pieces: the sync chip and bar (drawn from the state the sync engine
// reports), page headers, figure cards and permission guards.

import { actHTML, registerCalls } from '../core/actions.js';
import { can } from '../core/profiles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc } from '../core/values.js';
import { onSyncState, pendingCount, syncChip, syncNow } from '../cloud/sync.js';
import { fitHomeGrid } from './home.js';
import { uiTry } from './screens.js';
import { heldChanges, unsentButtonHTML } from './unsent-list.js';

function pendingChanges() { return uiTry('pending', pendingCount) || 0; }

function runSyncNow() { syncNow(false); }

// The sync chip of the top bar and the sync bar, drawn from the state the sync engine reports.
function drawSyncState(state) {
  const chip = document.getElementById('sync-chip');
  if (chip) {
    const [style, text] = syncChip(state);
    chip.className = 'chip' + (style ? ' ' + style : '');
    chip.textContent = '● ' + text;
    chip.title = S.syncMsg;
  }
  renderSyncBar();
  if (S.route === 'home') fitHomeGrid();
}
onSyncState((state) => drawSyncState(state));

export function renderSyncBar() {
  const el = document.getElementById('sync-bar');
  if (!el) return;
  const note = (kind, html) => '<div class="box ' + kind + ' sync-note">' + html + '</div>';
  const pending = pendingChanges();
  const held = heldChanges();
  const retry = (label) => '<button class="btn sm" type="button"' + actHTML('runSyncNow') + '>' + label + '</button>';
  let html = '';
  if (!S.session) {
    html = note('warn', 'أنت تعمل على هذا الجهاز فقط. البيانات محفوظة محلياً، وسجّل الدخول من ' +
      '<a href="#/settings">الإعدادات والمزامنة</a> لمزامنتها بين الموبايل والكمبيوتر.');
  } else if (S.conflicts && S.conflicts.length) {
    html = note('warn', 'يوجد ' + S.conflicts.length + ' تعارض بين نسخة الجهاز والنسخة السحابية. ' +
      '<a href="#/settings">راجع التعارض</a>.');
  } else if (S.syncState === 'error') {
    html = note('bad', 'تعذرت المزامنة: ' + esc(S.syncMsg) + ' ' + retry('إعادة المحاولة'));
  } else if (held.length) {
    html = note('warn', held.length + ' تغيير على الجهاز لم يُرسل: ' + esc(held[0].message) + ' ' +
      unsentButtonHTML('عرض ما لم يُرسل'));
  } else if (pending > 0 && S.online) {
    html = note('warn', 'عندك ' + pending + ' تعديل على الجهاز لم يُرفع للسحابة بعد. ' + retry('إرسال الآن'));
  } else if (!S.online) {
    html = note('warn', 'لا يوجد اتصال بالإنترنت.' + (pending > 0 ? ' عندك ' + pending + ' تعديل غير مُرسل،' : '') +
      ' التعديلات محفوظة وسترفع تلقائياً عند رجوع الاتصال.');
  }
  el.innerHTML = html;
}

export function pageHeader(title, actionsHTML, sub) {
  return '<div class="row page-head">' + (sub ? '<div class="mini">' + esc(sub) + '</div>' : '') +
    '<div class="spacer"></div>' + (actionsHTML || '') + '</div>';
}

export function kpiCard(label, value, sub, kind, sub2) {
  return '<div class="kpi' + (kind ? ' ' + esc(kind) : '') + '"><div class="kpi-l">' + esc(label) + '</div>' +
    '<div class="kpi-v">' + (value ?? '') + '</div>' +
    (sub ? '<div class="kpi-s">' + esc(sub) + '</div>' : '') +
    (sub2 ? '<div class="kpi-s">' + esc(sub2) + '</div>' : '') + '</div>';
}

export function permGuard(perm, msg) {
  if (can(perm)) return true;
  toast(msg || 'لا تملك صلاحية لهذه العملية', 'bad');
  return false;
}


registerCalls({ runSyncNow });
