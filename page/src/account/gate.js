'use strict';
// The company gate, shown while a signed-in person's account is not ready: the loading card,
// the invitation (after the address is verified), and the start card that creates a company.

import { actHTML, registerCalls } from '../core/actions.js';
import { ROLE_LABEL } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDateTime } from '../core/values.js';
import { setAccountState } from '../cloud/account-state.js';
import { bootstrapAccount, createCompany, declineInvite, joinCompany } from '../cloud/companies.js';
import { addressVerified } from '../cloud/session.js';
import { field, fieldText } from '../shell/form-fields.js';
import { render } from '../shell/render.js';
import { ACCOUNT_VIEWS, SCREENS, UI_BRAND } from '../shell/screens.js';
import { ACCOUNT_ACTIONS, actionButtonHTML, runAction } from './actions.js';
import { enterCompanyOrOffer } from './entry.js';

// A company whose document was written while a later step failed: { uid, id, name, owner,
// message }. The gate then offers to finish that company rather than create another.
const GATE = { partial: null };

export function roleLabel(role) { return ROLE_LABEL[role] || String(role == null ? '' : role); }

function sessionEmail() { return (S.session && S.session.email) || ''; }

// An invite that may still be accepted: not used and its expiry still ahead.
function inviteOpen(inv) {
  return !!inv && inv.used !== true && Date.parse(inv.expiresAt) > Date.now();
}

function accountShellHTML(body) {
  return '<div class="acct">' +
    '<div class="acct-top">' +
      '<div class="brand-mark">' + UI_BRAND[0] + '</div>' +
      '<div class="acct-who"><div class="acct-brand">' + UI_BRAND + '</div>' +
        '<div class="mini" dir="ltr">' + esc(sessionEmail()) + '</div></div>' +
      '<div class="spacer"></div>' +
      '<button class="btn sm" type="button"' + actHTML('signOut') + '>تسجيل الخروج</button>' +
    '</div>' +
    '<div class="acct-body">' + body + '</div>' +
  '</div>';
}

function gateLoadingHTML() {
  return '<div class="card gate-card gate-narrow gate-loading"><div class="card-b">' +
    '<div class="skel"></div><div class="skel gate-skel-short"></div>' +
    '<div class="mini">جاري تحميل حسابك…</div></div></div>';
}

// A sealed invite (the cloud shows invites to verified addresses only) names no company yet.
function inviteLineHTML(inv) {
  if (inv.sealed) return '<div class="box info">وصلتك دعوة للانضمام إلى شركة. تظهر تفاصيلها بعد التحقق من بريدك.</div>';
  return '<div class="box info">تمت دعوتك للانضمام إلى <b>' + esc(inv.companyName || 'شركة') + '</b> بدور <b>' +
    esc(roleLabel(inv.role)) + '</b>.</div>';
}

function signOutButtonHTML() {
  return '<button class="btn" type="button"' + actHTML('signOut') + '>تسجيل الخروج</button>';
}

function gateJoinHTML(inv) {
  return '<div class="card gate-card gate-narrow gate-join"><div class="card-h"><h3>دعوة للانضمام</h3></div><div class="card-b">' +
    inviteLineHTML(inv) +
    '<div class="kv"><span>بريدك</span><span dir="ltr">' + esc(sessionEmail()) + '</span></div>' +
    '<div class="kv"><span>الدور</span><span>' + esc(roleLabel(inv.role)) + '</span></div>' +
    field('اسمك كما يظهر للفريق', '<input class="inp" id="join-name" value="' + esc(S.profileName || '') + '">') +
    '<div class="row gate-actions">' + actionButtonHTML('join', 'p', 'joinNow') + actionButtonHTML('decline', 'gate-decline', 'declineNow') +
      signOutButtonHTML() + '</div>' +
  '</div></div>';
}

function gateVerifyHTML(inv) {
  return '<div class="card gate-card gate-narrow gate-verify"><div class="card-h"><h3>تحقق من بريدك الإلكتروني لقبول الدعوة</h3></div><div class="card-b">' +
    inviteLineHTML(inv) +
    '<p class="gate-text">الانضمام إلى الشركة يحتاج بريداً تم التحقق منه. أرسلنا رسالة تحقق إلى ' +
      '<b dir="ltr">' + esc(sessionEmail()) + '</b>: افتح الرابط الذي فيها، ثم عد إلى هنا واضغط «' +
      esc(ACCOUNT_ACTIONS.verifyCheck.label) + '».</p>' +
    '<div class="row gate-actions">' + actionButtonHTML('verifyCheck', 'p', 'recheckVerified') +
      actionButtonHTML('verifySend', '', 'resendVerification') + signOutButtonHTML() + '</div>' +
  '</div></div>';
}

// The "create a company" column: the form, or, after a half-finished creation, the way to
// finish that same company.
function gateCreateHTML() {
  const p = GATE.partial && S.session && GATE.partial.uid === S.session.uid ? GATE.partial : null;
  if (p) {
    return '<h4>أنشئ شركة</h4>' +
      '<div class="box warn">أُنشئت الشركة <b>' + esc(p.name) + '</b> لكن لم يكتمل إعدادها: ' + esc(p.message) + '</div>' +
      '<div class="hint">الإكمال يتابع نفس الشركة ولا ينشئ شركة أخرى.</div>' +
      actionButtonHTML('resume', 'p', 'resumeCompanyNow');
  }
  return '<h4>أنشئ شركة</h4>' +
    '<div class="hint">أنت مالك الشركة، وتدعو من تعمل معهم ببريدهم ودورهم.</div>' +
    field('اسم النشاط / الشركة', '<input class="inp" id="co-name" value="' + esc((S.db && S.db.settings.company) || '') + '" placeholder="زلتا للتجارة">') +
    field('اسمك', '<input class="inp" id="co-owner" value="' + esc(S.profileName || '') + '">') +
    actionButtonHTML('create', 'p', 'createCompanyNow');
}

function gateStartHTML() {
  const inv = S.accountState === 'invited' && S.pendingInvite && !S.pendingInvite.sealed ? S.pendingInvite : null;
  const expired = inv && inv.used !== true && !inviteOpen(inv)
    ? '<div class="box warn">انتهت صلاحية دعوتك إلى <b>' + esc(inv.companyName || 'شركة') + '</b>' +
      (inv.expiresAt ? ' في ' + esc(fmtDateTime(inv.expiresAt)) : '') + '. اطلب من مالك الشركة إرسال دعوة جديدة.</div>'
    : '';
  return '<div class="card gate-card gate-start"><div class="card-h"><h3>ابدأ مع زلتا</h3>' +
      '<span class="chip gray" dir="ltr">' + esc(sessionEmail()) + '</span></div><div class="card-b"><div class="gate-cols">' +
    '<div class="gate-col">' + gateCreateHTML() + '</div>' +
    '<div class="gate-col">' +
      '<h4>لديك دعوة؟</h4>' + expired +
      '<div class="hint">افتح الدعوة بنفس البريد الذي وصلتك عليه. لو لم تجدها، اطلب من مالك الشركة إعادة إرسالها.</div>' +
      actionButtonHTML('recheck', '', 'recheckInvite') +
      '<div class="mini mt">مسجل الدخول باسم <span dir="ltr">' + esc(sessionEmail()) + '</span></div>' +
      signOutButtonHTML() +
    '</div>' +
  '</div></div></div>';
}

ACCOUNT_VIEWS.frame = (body) => accountShellHTML(body);
SCREENS.account = function () {
  if (S.accountState === 'loading') return gateLoadingHTML();
  const inv = S.accountState === 'invited' ? S.pendingInvite : null;
  if (inv && inv.sealed) return gateVerifyHTML(inv);
  if (inviteOpen(inv)) return addressVerified() ? gateJoinHTML(inv) : gateVerifyHTML(inv);
  return gateStartHTML();
};

// Creates the company, or finishes the one a failed attempt left (`resumeId`), then enters it.
async function buildCompany(name, owner, resumeId) {
  try { await createCompany(name, owner, resumeId); } catch (e) {
    if (e.companyId) {
      GATE.partial = { uid: S.session && S.session.uid, id: e.companyId, name, owner, message: e.message };
      render();
      toast('أُنشئت الشركة لكن لم يكتمل إعدادها: ' + e.message, 'bad');
    } else toast('تعذر إنشاء الشركة: ' + e.message, 'bad');
    return;
  }
  GATE.partial = null;
  setAccountState('ready');
  await enterCompanyOrOffer('تم إنشاء الشركة');
}

function createCompanyNow() {
  return runAction('create', async () => {
    const name = fieldText('co-name');
    if (!name) { toast('اكتب اسم الشركة', 'bad'); return; }
    await buildCompany(name, fieldText('co-owner'), null);
  });
}

function resumeCompanyNow() {
  const p = GATE.partial;
  if (!p) return undefined;
  return runAction('resume', () => buildCompany(p.name, p.owner, p.id));
}

function joinNow() {
  return runAction('join', async () => {
    const inv = S.pendingInvite;
    if (!inviteOpen(inv)) {
      toast('تعذر الانضمام: انتهت صلاحية هذه الدعوة', 'bad');
      render();
      return;
    }
    const el = document.getElementById('join-name');
    try { await joinCompany(inv, el ? el.value : ''); } catch (e) {
      toast('تعذر الانضمام: ' + e.message, 'bad');
      return;
    }
    setAccountState('ready');
    await enterCompanyOrOffer('انضممت إلى الشركة');
  });
}

// Declines the invite on the card (an invite the person does not want, or one a stranger's
// company wrote to block this address): it is deleted, and the start card follows.
function declineNow() {
  return runAction('decline', async () => {
    try { await declineInvite(); } catch (e) {
      toast('تعذر رفض الدعوة: ' + e.message, 'bad');
      return;
    }
    setAccountState('new');
    render();
    toast('تم رفض الدعوة', 'ok');
  });
}

// Looks the account up again: a company joined elsewhere is entered, a new invite is offered.
export async function lookAgain() {
  let state;
  try { state = await bootstrapAccount(); } catch (e) {
    toast(e.message, 'bad');
    return;
  }
  setAccountState(state);
  if (state === 'ready') { await enterCompanyOrOffer(); return; }
  render();
  if (state === 'new') toast('لا توجد دعوة على هذا البريد', 'bad');
}

function recheckInvite() { return runAction('recheck', lookAgain); }

registerCalls({ joinNow, declineNow, resumeCompanyNow, createCompanyNow, recheckInvite });
