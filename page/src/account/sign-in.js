'use strict';
// The sign-in view: signing in, signing up, and working on this device without an account.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { S, SKIP_AUTH_KEY } from '../core/state.js';
import { sendVerificationMail, signIn, signUp } from '../cloud/session.js';
import { onSignOut } from '../cloud/sign-out.js';
import { maybeFirstRun } from '../shell/first-run.js';
import { field, fieldText } from '../shell/form-fields.js';
import { render } from '../shell/render.js';
import { ACCOUNT_VIEWS, UI_BRAND } from '../shell/screens.js';
import { actionLabel, actionRunning, runAction } from './actions.js';
import { afterAuth } from './entry.js';

let AUTH_MODE = 'signin';
// The sign-in view opens on signing in again after a sign-out.
onSignOut(() => { AUTH_MODE = 'signin'; });

const AUTH_FEATURES = [
  'لكل شخص حسابه الخاص، والبيانات مشتركة داخل الشركة',
  'يعمل بدون إنترنت ويزامن عند الاتصال',
  'كل عملية مسجلة باسم من قام بها ووقتها',
];

// The texts of each mode; `action` names the submit button's account action.
const AUTH_MODES = {
  signin: {
    title: 'تسجيل الدخول', sub: 'بحساب زلتا الخاص بك', action: 'signin', passAuto: 'current-password',
    toggle: 'ليس لدي حساب، إنشاء حساب جديد', hint: 'الحساب شخصي: لا تشارك كلمة مرورك مع أي شخص.',
  },
  signup: {
    title: 'إنشاء حساب جديد', sub: 'ببريدك وكلمة مرور تختارها أنت', action: 'signup', passAuto: 'new-password',
    toggle: 'عندي حساب بالفعل، دخول', hint: 'بعد إنشاء الحساب يمكنك إنشاء شركة أو الانضمام إلى شركة وصلتك دعوتها.',
  },
};

function authBrandHTML() {
  return '<div class="auth-brand">' +
    '<div class="brand"><div class="brand-mark">' + UI_BRAND[0] + '</div><div>' +
      '<div class="brand-name">' + UI_BRAND + '</div><div class="brand-sub">نظام الحسابات والمخازن</div></div></div>' +
    '<h1>حساباتك ومخزونك في مكان واحد</h1>' +
    '<p>فواتير، مخازن، خزينة وتقارير، تعمل على الكمبيوتر والموبايل بنفس البيانات.</p>' +
    AUTH_FEATURES.map((t) => '<div class="auth-feat"><span class="mk">✓</span> ' + t + '</div>').join('') +
  '</div>';
}

function authScreenHTML() {
  const m = AUTH_MODES[AUTH_MODE];
  const signup = AUTH_MODE === 'signup';
  return '<div class="auth">' + authBrandHTML() +
    '<div class="auth-form"><form id="auth-form"' + actHTML({ submit: signup ? 'doSignUp' : 'doSignIn' }) + '>' +
      '<div class="auth-head"><div class="auth-mark">' + UI_BRAND[0] + '</div><div>' +
        '<div class="auth-title">' + m.title + '</div><div class="auth-sub">' + m.sub + '</div></div></div>' +
      (signup ? field('الاسم', '<input class="inp" id="su-name" required autocomplete="name" placeholder="اسمك كما يظهر للفريق">') : '') +
      field('البريد الإلكتروني', '<input class="inp" id="li-email" type="email" dir="ltr" required autocomplete="username" placeholder="name@example.com">') +
      field('كلمة المرور', '<input class="inp" id="li-pass" type="password" dir="ltr" required autocomplete="' + m.passAuto + '" placeholder="••••••••">') +
      '<div class="box bad auth-err" id="li-err" hidden></div>' +
      '<label class="chk"><input type="checkbox" id="li-remember" checked> تذكرني على هذا الجهاز</label>' +
      '<button class="btn p wide" id="li-btn" type="submit" data-action="' + m.action + '"' +
        (actionRunning(m.action) ? ' disabled' : '') + '>' + actionLabel(m.action) + '</button>' +
      '<button class="btn wide auth-toggle" type="button"' + actHTML('toggleAuthMode') + '>' + m.toggle + '</button>' +
      '<div class="hint auth-hint">' + m.hint + '</div>' +
      '<button class="btn wide auth-local" type="button"' + actHTML('skipAuth') + '>استخدام البرنامج على هذا الجهاز فقط</button>' +
    '</form></div>' +
  '</div>';
}
ACCOUNT_VIEWS.signIn = () => authScreenHTML();

function toggleAuthMode() {
  AUTH_MODE = AUTH_MODE === 'signin' ? 'signup' : 'signin';
  render();
}

function skipAuth() {
  try { sessionStorage.setItem(SKIP_AUTH_KEY, '1'); } catch (e) { /* storage refused: this drawing only */ }
  render();
  // The start-up's own offer of the setup found the start screen and passed; a new local shop
  // is offered it now.
  maybeFirstRun();
}

function showAuthError(msg) {
  const el = document.getElementById('li-err');
  if (!el) return;
  el.textContent = msg || '';
  el.hidden = !msg;
}

// The steps shared by both forms: read, sign in or up, then enter the account; a failure stays
// on the form with the service's message.
function submitAuth(event, mode, signer, fallback) {
  if (event && event.preventDefault) event.preventDefault();
  const email = fieldText('li-email');
  const pass = document.getElementById('li-pass') ? document.getElementById('li-pass').value : '';
  const remember = !!(document.getElementById('li-remember') || {}).checked;
  const name = fieldText('su-name');
  return runAction(mode, async () => {
    showAuthError('');
    try {
      await signer(email, pass, remember);
    } catch (e) {
      showAuthError((e && e.message) || fallback);
      return;
    }
    if (mode === 'signup') {
      S.profileName = name;
      sendVerificationMail().catch((e) => console.warn('verification mail', e.message));
    }
    await afterAuth();
  });
}

function doSignIn(event) { return submitAuth(event, 'signin', signIn, 'تعذر تسجيل الدخول'); }
function doSignUp(event) { return submitAuth(event, 'signup', signUp, 'تعذر إنشاء الحساب'); }

registerCalls({ toggleAuthMode, skipAuth });
registerActions({
  doSignIn: (el, ev) => doSignIn(ev),
  doSignUp: (el, ev) => doSignUp(ev),
});
