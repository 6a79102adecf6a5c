'use strict';
// The profile dialogs: switching to a profile (with its code) and the profile form.

import { registerCalls } from '../core/actions.js';
import { byId } from '../core/collections.js';
import { isOwnerRole } from '../core/member-roles.js';
import { PERMISSIONS, actAs, hasPin, hashPin, verifyPin } from '../core/profiles.js';
import { insert, update } from '../core/records.js';
import { toast } from '../core/toast.js';
import { $, esc, uid } from '../core/values.js';
import { closeModal, modalRoot, openModal } from './dialogs.js';
import { field, input, readForm, select } from './form-fields.js';
import { permGuard } from './notices.js';
import { render } from './render.js';

function switchActor(id) {
  const profile = byId('appusers', id);
  if (!profile) return;
  if (!hasPin(profile)) { actAs(profile); return; }
  const body = field('أدخل رمز ' + (profile.name || ''),
    '<input class="inp" id="f-pin" data-field="pin" type="password" dir="ltr" maxlength="4" autocomplete="off" inputmode="numeric">');
  const foot = '<button class="btn p" data-btn="enter">دخول</button> <button class="btn" data-btn="cancel">إلغاء</button>';
  const mid = openModal('رمز الدخول', body, foot, { cls: 'pin-modal', after: () => { const el = $('#f-pin'); if (el) el.focus(); } });
  const root = modalRoot(mid);
  if (!root) return;
  let busy = false;
  const tryEnter = async () => {
    if (busy) return;
    busy = true;
    try {
      const typed = readForm(root).pin;
      if (await verifyPin(profile, typed)) {
        closeModal(mid);
        actAs(profile);
      } else {
        toast('رمز غير صحيح', 'bad');
      }
    } finally { busy = false; }
  };
  root.querySelector('[data-btn="enter"]').addEventListener('click', tryEnter);
  root.querySelector('[data-btn="cancel"]').addEventListener('click', () => closeModal(mid));
  const pinBox = root.querySelector('#f-pin');
  if (pinBox) pinBox.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); tryEnter(); } });
}

function openUser(id) {
  if (!isOwnerRole() && !permGuard('users')) return;
  try { openUserForm(id); } catch (e) { toast('تعذر فتح نافذة المستخدم: ' + (e && e.message), 'bad'); }
}

function openUserForm(id) {
  const u = id ? byId('appusers', id) : null;
  const role = (u && u.role) || 'user';
  const perms = (u && u.perms) || {};
  const coded = hasPin(u);
  const checks = PERMISSIONS.map((p) =>
    '<label class="chk"><input type="checkbox" data-perm="' + esc(p.key) + '"' + (perms[p.key] === true ? ' checked' : '') +
    '> ' + esc(p.label) + '</label>').join('');
  const body =
    field('الاسم', input('name', u ? u.name : '')) +
    field('المسمى الوظيفي', input('jobTitle', u ? u.jobTitle : '')) +
    field('الدور', select('role', [{ v: 'user', t: 'مستخدم' }, { v: 'admin', t: 'مدير النظام' }], role)) +
    field('البريد الإلكتروني (للدخول)', input('email', u ? u.email : '', { dir: 'ltr', ph: 'name@example.com' })) +
    field('رمز الدخول السريع (4 أرقام)', input('pin', '', { dir: 'ltr', ph: coded ? '••••' : '1234' }),
      coded ? 'اتركه فارغاً للإبقاء على الرمز الحالي' : '') +
    (coded ? '<label class="chk"><input type="checkbox" data-clear-pin> إزالة الرمز</label>' : '') +
    '<div class="perm-head">الصلاحيات</div><div class="perm-grid">' + checks + '</div>';
  const foot = '<button class="btn p" data-btn="save">حفظ</button> <button class="btn" data-btn="cancel">إلغاء</button>';
  const mid = openModal(u ? 'تعديل مستخدم' : 'مستخدم جديد', body, foot, { wide: true });
  const root = modalRoot(mid);
  if (!root) return;
  const pinBox = root.querySelector('#f-pin');
  if (pinBox) pinBox.setAttribute('maxlength', '4');
  root.querySelector('[data-btn="cancel"]').addEventListener('click', () => closeModal(mid));
  root.querySelector('[data-btn="save"]').addEventListener('click', async () => {
    const f = readForm(root);
    const permsOut = {};
    for (const p of PERMISSIONS) {
      const box = root.querySelector('[data-perm="' + p.key + '"]');
      permsOut[p.key] = !!(box && box.checked);
    }
    const clear = root.querySelector('[data-clear-pin]');
    const patch = { name: f.name, jobTitle: f.jobTitle, role: f.role, email: f.email, perms: permsOut, active: true };
    // An empty box keeps an existing code; a typed one, or the remove box, replaces it.
    if (!coded || String(f.pin || '') !== '' || (clear && clear.checked)) Object.assign(patch, await hashPin(f.pin));
    else if (u && u.pin && !u.pinHash) Object.assign(patch, await hashPin(u.pin));
    if (u) update('appusers', u.id, patch);
    else insert('appusers', Object.assign({ id: uid('u_') }, patch));
    closeModal(mid);
    render();
    toast('تم الحفظ', 'ok');
  });
}

registerCalls({ switchActor, openUser });
