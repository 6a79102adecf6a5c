'use strict';
// The profile dialogs: switching to a profile (with its code), the owner's code, and the
// profile form.

import { registerActions, registerCalls } from '../core/actions.js';
import { byId } from '../core/collections.js';
import { DRAWING } from '../core/drawing.js';
import {
  OWNER_ID, PERMISSIONS, actAs, auditSwitch, codeText, currentActor, hasPin, hashPin,
  holdsAllRights, isLimitedProfile, limitedProfiles, lockActor, ownerCodeMissing, profileRightKeys,
  rightsCover, switchNeed, verifyPin,
} from '../core/profiles.js';
import { audit, insert, update } from '../core/records.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, uid } from '../core/values.js';
import { closeModal, modalRoot, openModal } from './dialogs.js';
import { field, input, readForm, select } from './form-fields.js';
import { permGuard } from './notices.js';

const SWITCH_REFUSED = 'لهذا المستخدم صلاحيات لا تملكها وليس له رمز. اطلب من المدير تعيين رمز له';
const OWNER_CODE_TEXT = 'على هذا الجهاز مستخدمون بصلاحيات أقل من المدير الرئيسي. عيّن رمزاً للمدير الرئيسي حتى لا يعمل أحد باسمه بدونه.';
const CODE_FORMAT = /^[0-9]{4}$/;

function codeBoxHTML(id) {
  return '<input class="inp" id="' + id + '" data-field="' + id.slice(2) + '" type="password" dir="ltr" maxlength="4" autocomplete="off" inputmode="numeric">';
}

// The dialog of one code: `onEnter(typed)` answers whether it was taken (the dialog then closes).
function codeDialog(title, body, button, onEnter, opts) {
  const foot = '<button class="btn p" data-btn="enter">' + esc(button) + '</button>' +
    (opts && opts.required ? '' : ' <button class="btn" data-btn="cancel">إلغاء</button>');
  const mid = openModal(title, body, foot, Object.assign({ cls: 'pin-modal', after: () => { const el = modalRoot(mid) && modalRoot(mid).querySelector('input'); if (el) el.focus(); } }, opts && opts.modal));
  const root = modalRoot(mid);
  if (!root) return mid;
  let busy = false;
  const enter = async () => {
    if (busy) return;
    busy = true;
    try { if (await onEnter(readForm(root))) closeModal(mid); } finally { busy = false; }
  };
  root.querySelector('[data-btn="enter"]').addEventListener('click', enter);
  const cancel = root.querySelector('[data-btn="cancel"]');
  if (cancel) cancel.addEventListener('click', () => closeModal(mid));
  root.querySelectorAll('input').forEach((box) => box.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); enter(); } }));
  return mid;
}

export function switchActor(id) {
  const profile = byId('appusers', id);
  if (!profile) return;
  const need = switchNeed(profile);
  if (need === 'refused') { auditSwitch('switch_refused', profile, 'rights'); toast(SWITCH_REFUSED, 'bad'); return; }
  if (need === 'open') { enterProfile(profile); return; }
  codeDialog('رمز الدخول', field('أدخل رمز ' + (profile.name || ''), codeBoxHTML('f-pin')), 'دخول', async (f) => {
    if (await verifyPin(profile, f.pin)) { enterProfile(profile); return true; }
    auditSwitch('switch_refused', profile, 'code');
    toast('رمز غير صحيح', 'bad');
    return false;
  });
}

// Acting as the profile; the owner reached without a code is asked for one at once when limited
// profiles exist.
function enterProfile(profile) {
  actAs(profile);
  if (profile.id === OWNER_ID && ownerCodeMissing()) askOwnerCode(true);
}

// Asks the owner for the owner profile's code. `required`: the dialog comes back until a code is
// set while limited profiles exist. `then` runs once it is set.
function askOwnerCode(required, then) {
  const body = '<div class="box info">' + esc(OWNER_CODE_TEXT) + '</div>' +
    field('رمز المدير الرئيسي (4 أرقام)', codeBoxHTML('f-ownerpin')) + field('أعد كتابة الرمز', codeBoxHTML('f-ownerpin2'));
  let set = false;
  const onClose = () => { if (required && !set && ownerCodeMissing()) setTimeout(() => askOwnerCode(true, then), 0); };
  return codeDialog('رمز المدير الرئيسي', body, 'تعيين الرمز', async (f) => {
    const code = codeText(f.ownerpin);
    if (!CODE_FORMAT.test(code)) { toast('الرمز أربعة أرقام', 'bad'); return false; }
    if (code !== codeText(f.ownerpin2)) { toast('الرمزان غير متطابقين', 'bad'); return false; }
    update('appusers', OWNER_ID, await hashPin(code));
    set = true;
    toast('تم تعيين رمز المدير الرئيسي', 'ok');
    DRAWING.render();
    if (then) then();
    return true;
  }, { required, modal: { onClose } });
}

// The chooser: back to it from the shell. Locking while the owner has no code would leave the
// owner to anyone at the device, so the code is asked first.
function lockProfile() {
  if (ownerCodeMissing()) { askOwnerCode(false, lockProfile); return; }
  audit('lock', 'appusers', (currentActor() || {}).id || '', (currentActor() || {}).name || '');
  lockActor();
  DRAWING.render();
}

function openUser(id) {
  if (!(S.member && S.member.role === 'owner') && !permGuard('users')) return;
  const u = id ? byId('appusers', id) : null;
  // Nobody edits a profile holding rights they lack: its code or its rights would be theirs.
  if (u && !rightsCover(currentActor(), u)) { toast('لا يمكنك تعديل مستخدم له صلاحيات لا تملكها', 'bad'); return; }
  try { openUserForm(id); } catch (e) { toast('تعذر فتح نافذة المستخدم: ' + (e && e.message), 'bad'); }
}

// The rights a form's answers stand for, as a profile to compare with others.
function formRights(root, role) {
  const perms = {};
  for (const p of PERMISSIONS) {
    const box = root.querySelector('[data-perm="' + p.key + '"]');
    perms[p.key] = !!(box && box.checked);
  }
  return { role, perms };
}

function rightsText(p) { return p.role === 'admin' ? 'admin' : profileRightKeys(p).join(',') || '-'; }

function openUserForm(id) {
  const u = id ? byId('appusers', id) : null;
  const actor = currentActor();
  const role = (u && u.role) || 'user';
  const perms = (u && u.perms) || {};
  const coded = hasPin(u);
  const grantable = (key) => holdsAllRights(actor) || !!(actor && actor.perms && actor.perms[key] === true);
  const checks = PERMISSIONS.map((p) =>
    '<label class="chk"><input type="checkbox" data-perm="' + esc(p.key) + '"' + (perms[p.key] === true ? ' checked' : '') +
    (grantable(p.key) ? '' : ' disabled') + '> ' + esc(p.label) + '</label>').join('');
  const roles = [{ v: 'user', t: 'مستخدم' }].concat(holdsAllRights(actor) ? [{ v: 'admin', t: 'مدير النظام' }] : []);
  const body =
    field('الاسم', input('name', u ? u.name : '')) +
    field('المسمى الوظيفي', input('jobTitle', u ? u.jobTitle : '')) +
    field('الدور', select('role', roles, role)) +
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
  if (pinBox) { pinBox.setAttribute('maxlength', '4'); pinBox.setAttribute('inputmode', 'numeric'); }
  root.querySelector('[data-btn="cancel"]').addEventListener('click', () => closeModal(mid));
  root.querySelector('[data-btn="save"]').addEventListener('click', async () => {
    const f = readForm(root);
    const rights = formRights(root, f.role === 'admin' ? 'admin' : 'user');
    if (!rightsCover(currentActor(), rights)) { toast('لا يمكنك منح صلاحيات لا تملكها', 'bad'); return; }
    const clear = root.querySelector('[data-clear-pin]');
    const typed = codeText(f.pin);
    if (typed !== '' && !CODE_FORMAT.test(typed)) { toast('الرمز أربعة أرقام', 'bad'); return; }
    const clearing = coded && clear && clear.checked;
    const ownerId = u ? u.id : '';
    if (ownerId === OWNER_ID && clearing && limitedProfiles().length) {
      toast('لا يمكن إزالة رمز المدير الرئيسي ما دام على الجهاز مستخدمون بصلاحيات أقل', 'bad');
      return;
    }
    const firstLimited = limitedProfiles().length === 0;
    const patch = { name: f.name, jobTitle: f.jobTitle, role: rights.role, email: f.email, perms: rights.perms, active: true };
    // An empty box keeps an existing code; a typed one, or the remove box, replaces it.
    if (!coded || typed !== '' || clearing) Object.assign(patch, await hashPin(typed));
    else if (u && u.pin && !u.pinHash) Object.assign(patch, await hashPin(u.pin));
    const before = u ? rightsText(u) : '';
    const saved = u ? update('appusers', u.id, patch) : insert('appusers', Object.assign({ id: uid('u_') }, patch));
    if (saved && before !== rightsText(rights)) audit('rights', 'appusers', saved.id, saved.name || '', { from: before, to: rightsText(rights) });
    closeModal(mid);
    DRAWING.render();
    toast('تم الحفظ', 'ok');
    if (firstLimited && isLimitedProfile(saved) && ownerCodeMissing()) askOwnerCode(true);
  });
}

registerCalls({ switchActor, openUser, lockProfile });
registerActions({ setOwnerCode: () => askOwnerCode(false) });
