'use strict';
// The device users screen (the profiles of this device, which of them also log in as company
// members, inviting one) and the audit screen (the newest rows of the audit trail and their
// export).

import { actHTML, registerCalls } from '../core/actions.js';
import { active, byId } from '../core/collections.js';
import { isOwnerRole } from '../core/member-roles.js';
import {
  OWNER_ID, PERMISSIONS, currentActor, mayManageProfiles, ownerCodeMissing, rightsCover,
} from '../core/profiles.js';
import { toast } from '../core/toast.js';
import { esc, fmtDateTime } from '../core/values.js';
import { asText } from '../ledger/common.js';
import { inviteMember } from '../cloud/companies.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { render, rerenderIfNeeded } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { tableHTML } from '../shell/tables.js';
import { MEMBERS_CACHE, loadMembers } from '../account/members.js';
import { exportList } from './export.js';
import { auditActionText, auditActorText, auditCollText, newestAudit } from './reports.js';

const AUDIT_SCREEN_ROWS = 300;
const INVITED_PROFILE_ROLE = 'sales';

// The members list the members panel loaded last (empty until it has loaded).
function loadedMembers() { return typeof MEMBERS_CACHE !== 'undefined' && Array.isArray(MEMBERS_CACHE.list) ? MEMBERS_CACHE.list : []; }

function memberForEmail(email) {
  const e = asText(email).trim().toLowerCase();
  if (!e) return null;
  return loadedMembers().find((m) => m && asText(m.email).toLowerCase() === e) || null;
}

function loginTagHTML(u) {
  return memberForEmail(u.email) ? '<span class="tag ok">له دخول</span>' : '<span class="tag">بدون دخول</span>';
}

function profilePermsText(u) {
  if (u.role === 'admin') return 'كل الصلاحيات';
  const on = PERMISSIONS.filter((p) => u.perms && u.perms[p.key] === true).map((p) => p.label);
  return on.length ? on.join(' · ') : 'بدون صلاحيات';
}

function userActionsHTML(u) {
  const edit = mayManageProfiles() && rightsCover(currentActor(), u);
  return (edit ? '<button class="btn sm" type="button"' + actHTML('openUser', u.id) + '>تعديل</button>' : '') +
    '<button class="btn sm" type="button"' + actHTML('switchActor', u.id) + '>العمل باسمه</button>' +
    (u.email && !memberForEmail(u.email) ? '<button class="btn sm p" type="button"' + actHTML('inviteProfileAsMember', u.id) + '>دعوته كعضو</button>' : '');
}

// The owner profile without a code while limited profiles exist: anyone could act as the owner.
function ownerCodeWarningHTML() {
  if (!ownerCodeMissing()) return '';
  const owner = byId('appusers', OWNER_ID);
  return '<div class="box warn" style="margin-bottom:12px"><b>المدير الرئيسي بدون رمز:</b> يستطيع أي شخص على هذا الجهاز العمل باسمه.' +
    (rightsCover(currentActor(), owner) ? ' <button class="btn sm p" type="button"' + actHTML('setOwnerCode') + '>تعيين رمز المدير</button>' : '') + '</div>';
}

function usersCard(u) {
  return '<div class="mcard"><div class="mc-top"><span class="mc-title"><b>' + esc(u.name) + '</b></span> ' + loginTagHTML(u) +
      '<span class="spacer"></span>' + (u.role === 'admin' ? '<span class="tag blue">مدير النظام</span>' : '<span class="tag">مستخدم</span>') + '</div>' +
    '<div class="mc-mid">' + esc(u.jobTitle || '') + (u.email ? ' · <span dir="ltr">' + esc(u.email) + '</span>' : '') + '</div>' +
    '<div class="mc-actions">' + userActionsHTML(u) + '</div></div>';
}

const USER_COLS = [
  { t: 'الاسم', f: (u) => '<b>' + esc(u.name) + '</b>' + (u.jobTitle ? '<div class="mini">' + esc(u.jobTitle) + '</div>' : '') },
  { t: 'الدخول', f: loginTagHTML },
  { t: 'البريد', f: (u) => (u.email ? '<span dir="ltr">' + esc(u.email) + '</span>' : '-') },
  { t: 'الصلاحيات', f: (u) => '<span class="mini">' + esc(profilePermsText(u)) + '</span>' },
  { t: 'الحالة', f: (u) => (u.active === false ? '<span class="tag bad">موقوف</span>' : '<span class="tag ok">نشط</span>') },
  { t: '', f: userActionsHTML, cls: 'act' },
];

SCREENS.users = function () {
  const add = mayManageProfiles() ? '<button class="btn p" type="button"' + actHTML('openUser') + '>+ مستخدم على الجهاز</button>' : '';
  return pageHeader('', add, 'دخول سريع برمز على هذا الجهاز فقط، وليس حساب دخول للشركة') + ownerCodeWarningHTML() +
    '<div class="box info" style="margin-bottom:12px"><b>هذا الجهاز:</b> كل من يعمل على هذا الموبايل أو الكمبيوتر يمكن أن يكون له ملف برمز سريع هنا، ويُسجل باسمه في سجل العمليات.' +
      '<br><b>أعضاء الشركة</b> (في الإعدادات ← أعضاء الشركة) هم من لهم بريد وكلمة مرور ودور في الشركة، وهم من تُطبَّق عليهم صلاحيات السيرفر.' +
      ' من له الحالتان يظهر هنا بعلامة <span class="tag ok">له دخول</span>، ومن ليس له حساب دخول يمكن دعوته من نفس السطر.</div>' +
    '<div class="card">' + tableHTML(USER_COLS, active('appusers'), { card: usersCard, empty: 'لا يوجد مستخدمون على هذا الجهاز' }) + '</div>';
};

async function inviteProfileAsMember(id) {
  const u = byId('appusers', id);
  if (!u || !u.email) { toast('أضف بريده في ملف المستخدم أولاً', 'bad'); return; }
  if (!isOwnerRole()) { toast('دعوة الأعضاء من صلاحية مالك الشركة', 'bad'); return; }
  if (!permGuard('users')) return;
  try {
    await inviteMember(u.email, INVITED_PROFILE_ROLE);
    loadMembers().then(() => rerenderIfNeeded(), () => {});
    render();
    toast('أُرسلت دعوة لعضو جديد على ' + u.email + '. ينشئ حسابه بنفس البريد فينضم للشركة', 'ok');
  } catch (e) {
    toast(e && e.message ? e.message : String(e), 'bad');
  }
}

const AUDIT_COLS = [
  { t: 'الوقت', f: (a) => esc(fmtDateTime(a.ts)), x: (a) => fmtDateTime(a.ts), w: '150px' },
  { t: 'المستخدم', f: (a) => esc(auditActorText(a)), x: auditActorText },
  { t: 'العملية', f: (a) => '<span class="tag blue">' + esc(auditActionText(a)) + '</span> ' + esc(auditCollText(a)),
    x: (a) => auditActionText(a) + ' ' + auditCollText(a) },
  { t: 'المرجع', k: 'label' },
];

function auditCardHTML(a) {
  return '<div class="mcard"><div class="mc-top"><span class="mc-title">' + esc(fmtDateTime(a.ts)) + '</span><span class="spacer"></span>' +
      '<span class="tag blue">' + esc(auditActionText(a)) + '</span> ' + esc(auditCollText(a)) + '</div>' +
    '<div class="mc-mid">' + esc(auditActorText(a)) + (a.label ? ' · ' + esc(a.label) : '') + '</div></div>';
}

SCREENS.audit = function () {
  return pageHeader('', '<button class="btn" type="button"' + actHTML('exportAudit') + '>تصدير Excel</button>', 'من قام بكل عملية ومتى') +
    '<div class="card">' + tableHTML(AUDIT_COLS, newestAudit(AUDIT_SCREEN_ROWS), { card: auditCardHTML, empty: 'السجل فارغ' }) + '</div>';
};

function exportAudit() {
  if (!permGuard('users')) return;
  const rows = newestAudit(AUDIT_SCREEN_ROWS);
  const cols = AUDIT_COLS.map((c, i) => Object.assign({}, c, { t: ['التاريخ', 'المستخدم', 'العملية', 'المرجع'][i] }));
  exportList('سجل العمليات', cols, rows, 'سجل العمليات');
}

registerCalls({ exportAudit, inviteProfileAsMember });
