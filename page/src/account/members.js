'use strict';
// The members and invites card of the settings screen, for the company's owner: the members
// with their roles and state, role changes and suspension, and a new invitation with the text
// the owner sends to the invited person.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { ROLE_LABEL, isOwnerRole, myRole } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDateTime } from '../core/values.js';
import { inviteMember, listMembers, setMemberActive, setMemberRole } from '../cloud/companies.js';
import { companyId } from '../cloud/endpoints.js';
import { confirmBox } from '../shell/dialogs.js';
import { field, fieldText } from '../shell/form-fields.js';
import { permGuard } from '../shell/notices.js';
import { rerenderIfNeeded } from '../shell/render.js';
import { tableHTML } from '../shell/tables.js';
import { ACCOUNT_ACTIONS, actionButtonHTML, actionRunning, runAction } from './actions.js';
import { roleLabel } from './gate.js';

// list: the members of the last good load; error: the message of the last failed load;
// invite: the last invitation made here ({ companyId, email, role, expiresAt, text }), kept so
// that its text survives every redraw until another invitation replaces it.
export const MEMBERS_CACHE = { list: [], error: '', invite: null };

const INVITE_ROLES = ['sales', 'cashier', 'viewer'];

export async function loadMembers() {
  MEMBERS_CACHE.error = '';
  try { MEMBERS_CACHE.list = await listMembers(); } catch (e) { MEMBERS_CACHE.error = e.message || String(e); }
  rerenderIfNeeded();
}

function memberIsOwner(m) { return m.role === 'owner' || (!!S.company && !!S.company.ownerUid && m.uid === S.company.ownerUid); }

function memberKey(uid) { return 'member:' + uid; }

function roleTagHTML(role) {
  return '<span class="tag' + (role === 'owner' ? ' blue' : '') + '">' + esc(roleLabel(role)) + '</span>';
}

function stateTagHTML(m) {
  return m.active === true ? '<span class="tag ok">نشط</span>' : '<span class="tag bad">موقوف</span>';
}

function roleOptionsHTML(selected) {
  return INVITE_ROLES.map((r) => '<option value="' + r + '"' + (r === selected ? ' selected' : '') + '>' + esc(ROLE_LABEL[r]) + '</option>').join('');
}

// The owner's row says so; another member's row changes the role and suspends or lets in again.
function memberActionsHTML(m) {
  if (memberIsOwner(m)) return '<span class="mini">مالك الشركة</span>';
  const key = memberKey(m.uid);
  const busy = ' data-busy="' + esc(key) + '"' + (actionRunning(key) ? ' disabled' : '');
  return '<select class="inp member-role" aria-label="الدور"' + actHTML({ change: 'changeRole' }, m.uid) + busy + '>' +
      roleOptionsHTML(m.role) + '</select>' +
    (m.active === true
      ? '<button class="btn sm d" type="button"' + actHTML('askSuspendMember', m.uid) + busy + '>إيقاف</button>'
      : '<button class="btn sm" type="button"' + actHTML('setMemberState', m.uid, true) + busy + '>تفعيل</button>');
}

function memberNameHTML(m) {
  return '<b>' + esc(m.name || m.email) + '</b><div class="mini" dir="ltr">' + esc(m.email) + '</div>';
}

function memberCardHTML(m) {
  return '<div class="mcard"><div class="mc-top"><span class="mc-title"><b>' + esc(m.name || m.email) + '</b></span>' +
    '<span class="spacer"></span>' + roleTagHTML(m.role) + ' ' + stateTagHTML(m) + '</div>' +
    '<div class="mc-mid" dir="ltr">' + esc(m.email) + '</div></div>';
}

const MEMBER_COLUMNS = [
  { t: 'الاسم', f: memberNameHTML },
  { t: 'الدور', f: (m) => roleTagHTML(m.role) },
  { t: 'الحالة', f: stateTagHTML },
  { t: '', f: memberActionsHTML, cls: 'act' },
];

// The ready invitation: the text to send, when it ends, and the copy button.
function inviteReadyHTML(inv) {
  if (!inv || inv.companyId !== companyId()) return '';
  return '<div class="box info inv-ready"><b>الدعوة جاهزة.</b> أرسل النص التالي إلى <span dir="ltr">' + esc(inv.email) +
      '</span> بنفسك من واتساب أو البريد:' +
    '<div class="inv-text">' + esc(inv.text) + '</div>' +
    '<div class="mini">تنتهي صلاحية الدعوة في ' + esc(fmtDateTime(inv.expiresAt)) + '</div>' +
    '<button class="btn sm" type="button"' + actHTML('copyInvite') + '>نسخ النص</button></div>';
}

export function membersPanelHTML() {
  if (!S.session || myRole() !== 'owner') return '';
  const list = MEMBERS_CACHE.list;
  const body = (MEMBERS_CACHE.error ? '<div class="box bad">' + esc(MEMBERS_CACHE.error) + '</div>' : '') +
    (list.length ? tableHTML(MEMBER_COLUMNS, list, { card: memberCardHTML }) : '<div class="mini">جارٍ التحميل… اضغط تحديث</div>');
  return '<div class="card members-card" id="members-card">' +
    '<div class="card-h"><h3>أعضاء الشركة</h3><span class="chip gray">' + list.length + '</span><div class="spacer"></div>' +
      actionButtonHTML('members', 'sm', 'refreshMembers') + '</div>' +
    '<div class="card-b">' + body +
      '<h4 class="sec-title">دعوة عضو جديد</h4>' +
      '<div class="hint">الدعوة مرتبطة بالبريد: الشخص ينشئ حسابه بنفس البريد ثم يفتح البرنامج فينضم تلقائياً. لا أحد يرى كلمة مرور أحد.</div>' +
      '<div class="form-grid">' +
        field('بريد العضو', '<input class="inp" id="inv-email" type="email" dir="ltr" placeholder="member@example.com">') +
        field('الدور', '<select class="inp" id="inv-role">' + roleOptionsHTML('sales') + '</select>') +
      '</div>' +
      actionButtonHTML('invite', 'p', 'sendInvite') +
      '<div id="inv-out">' + inviteReadyHTML(MEMBERS_CACHE.invite) + '</div>' +
    '</div></div>';
}

function refreshMembers() { return runAction('members', loadMembers); }

function inviteText(inv) {
  const company = (S.company && S.company.name) || 'شركتنا';
  return [
    'دعوة زلتا',
    '',
    'انضم إلى ' + company + ' على برنامج زلتا بدور ' + roleLabel(inv.role) + '.',
    '',
    '1) نزّل تطبيق زلتا أو افتح الملف على الكمبيوتر.',
    '2) أنشئ حساباً جديداً بالبريد: ' + inv.email,
    '3) بعد الدخول ستظهر لك الدعوة، اضغط "' + ACCOUNT_ACTIONS.join.label + '".',
    '',
    'الدعوة صالحة ١٤ يوماً وتُستخدم مرة واحدة.',
  ].join('\n');
}

// On the owner's device the acting profile needs `users` to change the company's members; a
// member who is not the owner is refused by the cloud, which says why.
function profileMayManageMembers() { return !isOwnerRole() || permGuard('users'); }

function sendInvite() {
  if (!profileMayManageMembers()) return Promise.resolve();
  return runAction('invite', async () => {
    const email = fieldText('inv-email');
    const role = (document.getElementById('inv-role') || {}).value || 'sales';
    let inv;
    try { inv = await inviteMember(email, role); } catch (e) {
      toast('تعذر إنشاء الدعوة: ' + e.message, 'bad');
      return;
    }
    MEMBERS_CACHE.invite = { companyId: companyId(), email: inv.email, role: inv.role, expiresAt: inv.expiresAt, text: inviteText(inv) };
    const out = document.getElementById('inv-out');
    if (out) out.innerHTML = inviteReadyHTML(MEMBERS_CACHE.invite);
    await loadMembers();
  });
}

async function copyInvite(text) {
  const value = text ?? (MEMBERS_CACHE.invite && MEMBERS_CACHE.invite.text) ?? '';
  try {
    await navigator.clipboard.writeText(value);
    toast('تم النسخ', 'ok');
  } catch (e) { toast('تعذر النسخ', 'bad'); }
}

function changeRole(uid, role) {
  if (!profileMayManageMembers()) return Promise.resolve();
  return runAction(memberKey(uid), async () => {
    try { await setMemberRole(uid, role); } catch (e) {
      toast('تعذر التغيير: ' + e.message, 'bad');
      return;
    }
    toast('تم تغيير الدور', 'ok');
    await loadMembers();
  });
}

function askSuspendMember(uid) {
  const m = MEMBERS_CACHE.list.find((x) => x.uid === uid);
  const who = m ? (m.name || m.email) : '';
  confirmBox('إيقاف العضو', 'إيقاف ' + who + '؟ لن يرى بيانات الشركة ولن يرسل إليها شيئاً حتى تعيد تفعيله.',
    () => setMemberState(uid, false), 'إيقاف', true);
}

function setMemberState(uid, active) {
  if (!profileMayManageMembers()) return Promise.resolve();
  return runAction(memberKey(uid), async () => {
    try { await setMemberActive(uid, active); } catch (e) {
      toast('تعذر التغيير: ' + e.message, 'bad');
      return;
    }
    toast(active ? 'تم تفعيل العضو' : 'تم إيقاف العضو', 'ok');
    await loadMembers();
  });
}

registerCalls({ askSuspendMember, setMemberState, copyInvite, refreshMembers, sendInvite });
registerActions({ changeRole: (el, ev, uid) => changeRole(uid, el.value) });
