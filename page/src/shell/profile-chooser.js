'use strict';
// Who is acting: the chooser drawn in place of the shell while nobody acts (at a new start when
// the owner profile has a code, or after locking), and the acting-profile indicator in the top
// bar with its switch and lock buttons.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active } from '../core/collections.js';
import { OWNER_ID, currentActor, hasPin } from '../core/profiles.js';
import { S } from '../core/state.js';
import { esc } from '../core/values.js';
import { closeTopModal, openModal } from './dialogs.js';
import { switchActor } from './profile-dialogs.js';
import { UI_BRAND } from './screens.js';

// The profiles offered: not deleted, not suspended; the owner profile first.
function choosableProfiles() {
  const list = active('appusers').filter((u) => u.active !== false);
  return list.filter((u) => u.id === OWNER_ID).concat(list.filter((u) => u.id !== OWNER_ID));
}

function profileButtonHTML(u, act) {
  return '<button class="pc-item" type="button"' + actHTML(act, u.id) + '>' +
    '<span class="pc-mark">' + esc(String(u.name || '؟').trim().charAt(0) || '؟') + '</span>' +
    '<span class="pc-text"><b dir="auto">' + esc(u.name || '') + '</b><span class="mini">' + esc(u.jobTitle || '') + '</span></span>' +
    (hasPin(u) ? '<span class="tag blue">برمز</span>' : '<span class="tag">بدون رمز</span>') + '</button>';
}

export function chooserHTML() {
  const company = (S.db.settings && S.db.settings.company) || UI_BRAND;
  return '<div class="chooser"><div class="pc-box">' +
    '<div class="auth-head"><div class="auth-mark">' + UI_BRAND[0] + '</div><div>' +
      '<div class="auth-title">من يعمل الآن؟</div><div class="auth-sub">' + esc(company) + ' · اختر اسمك وأدخل رمزك</div></div></div>' +
    '<div class="pc-list">' + choosableProfiles().map((u) => profileButtonHTML(u, 'switchActor')).join('') + '</div>' +
  '</div></div>';
}

// The indicator shows once the device has more than the owner profile, or someone else acts.
function actorShown() {
  const actor = currentActor();
  return active('appusers').length > 1 || !!(actor && actor.id !== OWNER_ID);
}

export function actorBarHTML() {
  if (!actorShown()) return '';
  const actor = currentActor();
  return '<span class="actor-bar" title="المستخدم الحالي على هذا الجهاز">' +
    '<span class="ab-who"><span class="ab-lbl">يعمل الآن: </span><b dir="auto">' + esc(actor ? actor.name || '' : '') + '</b></span>' +
    '<button class="btn sm" type="button"' + actHTML('openSwitchDialog') + '>تبديل</button>' +
    '<button class="btn sm" type="button" aria-label="قفل"' + actHTML('lockProfile') + '>قفل</button></span>';
}

// The other profiles, each switched to with its code (or without one when the acting profile
// holds all its rights).
function openSwitchDialog() {
  const actor = currentActor();
  const others = choosableProfiles().filter((u) => !actor || u.id !== actor.id);
  openModal('تبديل المستخدم', '<div class="pc-list">' + others.map((u) => profileButtonHTML(u, 'switchFromDialog')).join('') + '</div>', '');
}

registerCalls({ openSwitchDialog });
registerActions({
  switchFromDialog: (el, ev, id) => { closeTopModal(); switchActor(id); },
});
