'use strict';
// The list of changes that wait on this device unsent, each with the reason the sync engine
// gives (the cloud refused it, or the member's role may not send it). Opened from the sync chip
// and the sync bar.

import { actHTML, registerCalls } from '../core/actions.js';
import { byId } from '../core/collections.js';
import { COLLECTION_LABELS, labelOf } from '../core/labels.js';
import { S } from '../core/state.js';
import { esc } from '../core/values.js';
import { unsentList } from '../cloud/push.js';
import { openModal } from './dialogs.js';
import { uiTry } from './screens.js';

// What waits unsent with a reason (none when the sync unit cannot say).
export function heldChanges() { return uiTry('unsent', unsentList) || []; }

function recordName(item) {
  if (item.coll === 'settings') return '';
  const r = byId(item.coll, item.id);
  return (r && (r.number || r.code || r.name)) || item.id;
}

function unsentRowHTML(item) {
  return '<tr data-unsent="' + esc(item.key) + '"><td>' + esc(labelOf(COLLECTION_LABELS, item.coll)) + '</td>' +
    '<td>' + esc(recordName(item)) + '</td><td>' + esc(item.message) + '</td></tr>';
}

// The button that opens the list, for the sync bar.
export function unsentButtonHTML(label) {
  return '<button class="btn sm" type="button" data-unsent-open' + actHTML('showUnsent') + '>' + esc(label) + '</button>';
}

function showUnsent() {
  const list = heldChanges();
  const body = list.length
    ? '<div class="box warn">هذه التغييرات محفوظة على الجهاز ولم تصل إلى السحابة بعد. لا يُحذف منها شيء؛ ' +
        'تُرسل تلقائياً عندما يسمح بها الحساب المسجّل.</div>' +
      '<table class="tbl mt unsent-list"><thead><tr><th>النوع</th><th>السجل</th><th>السبب</th></tr></thead><tbody>' +
        list.map(unsentRowHTML).join('') + '</tbody></table>'
    : '<div class="box ok">لا توجد تغييرات متوقفة' + (S.dirty.size ? '؛ الباقي يُرسل في المزامنة التالية.' : '.') + '</div>';
  return openModal('تغييرات لم تُرسل', body, '', { cls: 'unsent-dialog', wide: true });
}

registerCalls({ showUnsent });
