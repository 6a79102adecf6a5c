'use strict';
// Requests to the cloud services and the sign-in session with its token renewal.

import { S, SESSION_KEY } from '../core/state.js';
import { setCompany } from './account-state.js';
import { keepRead, keepWrite } from './device-keep.js';
import { apiKey, authBase, fsBase, tokenBase } from './endpoints.js';

// The longest a request may take, its answer read whole; one that takes longer is given up and
// fails as a request without network does (the next cycle tries again).
const REQUEST_LIMIT = { ms: 30000 };

export async function apiFetch(url, options = {}) {
  const stop = new AbortController();
  const given = options.signal;
  const timer = setTimeout(() => stop.abort(), REQUEST_LIMIT.ms);
  const passOn = () => stop.abort();
  if (given) { if (given.aborted) stop.abort(); else given.addEventListener('abort', passOn, { once: true }); }
  try {
    const res = await fetch(url, {
      method: options.method || 'GET', headers: options.headers, body: options.body, signal: stop.signal,
    });
    const text = await res.text();
    let body = null;
    if (text !== '') {
      try { body = JSON.parse(text); } catch (e) { body = { raw: text }; }
    }
    return { ok: res.status >= 200 && res.status <= 299, status: res.status, body };
  } catch (e) {
    if (stop.signal.aborted && !(given && given.aborted)) throw new Error('REQUEST_TIMEOUT');
    throw e;
  } finally {
    clearTimeout(timer);
    if (given) given.removeEventListener('abort', passOn);
  }
}

// The remembered session as the device stores it (cloud/device-keep.js), or null.
export async function loadSession() {
  const rec = await keepRead(SESSION_KEY).catch(() => null);
  return rec && typeof rec === 'object' && rec.refreshToken ? rec : null;
}

// Stores the session, or removes the stored copy when it is not remembered; settles once that
// has committed. A refusal of the storage is not an error: the session still lives in memory.
function storeSession(session, remember) {
  return keepWrite(SESSION_KEY, remember ? session : undefined).catch(() => {});
}

export function saveSession(session, remember) {
  S.session = session;
  S.user = session ? { uid: session.uid, email: session.email } : null;
  S.sessionRemembered = !!remember;
  return storeSession(session, !!remember);
}

export function clearSession() {
  S.session = null;
  S.user = null;
  S.sessionRemembered = false;
  setCompany(null, null);
  return storeSession(null, false);
}

function lifetimeMs(seconds) {
  const n = Number(seconds);
  return (Number.isFinite(n) && n > 0 ? n : 3600) * 1000;
}

function sessionFrom(answer) {
  const a = answer || {};
  return {
    uid: a.localId ?? a.user_id,
    email: a.email ?? (S.session ? S.session.email : undefined),
    idToken: a.idToken ?? a.id_token,
    refreshToken: a.refreshToken ?? a.refresh_token,
    expiresAt: Date.now() + lifetimeMs(a.expiresIn ?? a.expires_in),
  };
}

const AUTH_ERRORS = {
  EMAIL_NOT_FOUND: 'البريد الإلكتروني غير مسجل.',
  INVALID_PASSWORD: 'كلمة المرور غير صحيحة.',
  INVALID_LOGIN_CREDENTIALS: 'البريد الإلكتروني أو كلمة المرور غير صحيحة.',
  INVALID_EMAIL: 'صيغة البريد الإلكتروني غير صحيحة.',
  EMAIL_EXISTS: 'هذا البريد مسجل بالفعل. سجّل الدخول بدلاً من إنشاء حساب.',
  WEAK_PASSWORD: 'كلمة المرور قصيرة، 6 أحرف على الأقل.',
  MISSING_PASSWORD: 'أدخل كلمة المرور.',
  USER_DISABLED: 'هذا الحساب موقوف.',
  TOO_MANY_ATTEMPTS_TRY_LATER: 'محاولات كثيرة. جرّب بعد قليل.',
  NETWORK_ERROR: 'لا يوجد اتصال بالإنترنت.',
};

function authError(code) {
  return Object.prototype.hasOwnProperty.call(AUTH_ERRORS, code) ? AUTH_ERRORS[code] : 'تعذر إتمام العملية (' + code + ')';
}

async function authRequest(op, email, password, remember) {
  const ans = await apiFetch(authBase() + op + '?key=' + encodeURIComponent(apiKey()), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  });
  if (!ans.ok) {
    const msg = ans.body && ans.body.error && ans.body.error.message;
    const code = typeof msg === 'string' && msg !== '' ? msg.split(' ')[0] : 'NETWORK_ERROR';
    throw new Error(authError(code));
  }
  const session = sessionFrom(ans.body);
  session.email = ans.body.email;
  // Answered once a remembered session is stored: a browser killed after the sign-in starts
  // signed in.
  await saveSession(session, remember);
  return session;
}

export function signIn(email, password, remember) { return authRequest('signInWithPassword', email, password, remember); }
export function signUp(email, password, remember) { return authRequest('signUp', email, password, remember); }

const SESSION_REFUSED = [400, 401, 403];

export async function refreshToken() {
  if (!S.session || !S.session.refreshToken) throw new Error('NO_SESSION');
  const ans = await apiFetch(tokenBase() + '?key=' + encodeURIComponent(apiKey()), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: 'grant_type=refresh_token&refresh_token=' + encodeURIComponent(S.session.refreshToken),
  });
  // Only the service's refusal (the token is expired, revoked, the account disabled) ends the
  // session; an outage of the service (5xx, throttling) keeps it for the next try.
  if (!ans.ok && SESSION_REFUSED.includes(ans.status)) { clearSession(); throw new Error('SESSION_EXPIRED'); }
  if (!ans.ok) throw new Error('TOKEN_SERVICE_' + ans.status);
  const b = ans.body || {};
  // The session may have ended while the request was under way; nothing to renew then.
  if (!S.session) throw new Error('NO_SESSION');
  S.session.idToken = b.id_token;
  S.session.refreshToken = b.refresh_token;
  if (b.user_id) S.session.uid = b.user_id;
  S.session.expiresAt = Date.now() + lifetimeMs(b.expires_in);
  S.user = { uid: S.session.uid, email: S.session.email };
  if (S.sessionRemembered) await storeSession(S.session, true);
  return S.session.idToken;
}

export const TOKEN_MARGIN_MS = 300000;

export async function token() {
  if (!S.session) throw new Error('NO_SESSION');
  if (Date.now() > S.session.expiresAt - TOKEN_MARGIN_MS) return refreshToken();
  return S.session.idToken;
}

// A document path as an address: each segment URL-encoded, so that an e-mail address (an
// invite's id) holding "?", "#" or "%" stays one path segment.
export function pathURL(path) { return String(path).split('/').map(encodeURIComponent).join('/'); }

export async function fsFetch(path, options = {}) {
  const url = fsBase() + '/' + pathURL(path) + (options.query ? '?' + options.query : '');
  const send = (tok) => apiFetch(url, {
    method: options.method || 'GET',
    headers: { Authorization: 'Bearer ' + tok, ...(options.headers || {}) },
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
    signal: options.signal,
  });
  const first = await send(await token());
  if (first.status !== 401) return first;
  await refreshToken();
  return send(await token());
}

// Asks the authentication service to mail the signed-in address a link that proves the person
// holds that mailbox (joining a company needs it). Returns the address the mail went to.
export async function sendVerificationMail() {
  const ans = await apiFetch(authBase() + 'sendOobCode?key=' + encodeURIComponent(apiKey()), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ requestType: 'VERIFY_EMAIL', idToken: await token() }),
  });
  if (!ans.ok) {
    const msg = ans.body && ans.body.error && ans.body.error.message;
    throw new Error(authError(typeof msg === 'string' && msg !== '' ? msg.split(' ')[0] : 'NETWORK_ERROR'));
  }
  return (ans.body && ans.body.email) || (S.session && S.session.email) || '';
}

// Whether the current id token says the address is verified. A link followed since the token
// was issued shows only after `refreshToken()`.
export function addressVerified() {
  const part = S.session && typeof S.session.idToken === 'string' ? S.session.idToken.split('.')[1] : '';
  if (!part) return false;
  try {
    const claims = JSON.parse(atob(part.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - part.length % 4) % 4)));
    return claims.email_verified === true;
  } catch (e) { return false; }
}
