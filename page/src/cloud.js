'use strict';
// Cloud account: the document-store value encoding and document paths, the sign-in session
// with its token renewal, generic document reads and writes, the role check on record writes,
// and companies, members and invites. Talks to Firebase Authentication and Cloud Firestore over
// their REST interfaces, or to their local emulators.

// ---- Configuration and base addresses ----

// Settings of the build (config.json, emitted before the units); empty where absent, so that the
// unit still loads on its own.
const CLOUD_CONFIG = (typeof ZELTA_CONFIG === 'object' && ZELTA_CONFIG) || {};
const FB = Object.freeze({ ...(CLOUD_CONFIG.firebase || {}) });
const FB_EMULATOR = Object.freeze({ ...(CLOUD_CONFIG.emulator || {}) });
const EMU = { on: false };

function useEmulator(on = true) { EMU.on = !!on; }

function apiKey() { return EMU.on ? FB_EMULATOR.apiKey : FB.apiKey; }

function emulatorOrigin(port) { return 'http://' + FB_EMULATOR.host + ':' + port; }

function authBase() {
  return (EMU.on ? emulatorOrigin(FB_EMULATOR.authPort) + '/' : 'https://') + FB.authHost + '/v1/accounts:';
}

function tokenBase() {
  return (EMU.on ? emulatorOrigin(FB_EMULATOR.authPort) + '/' : 'https://') + FB.tokenHost + '/v1/token';
}

function fsBase() {
  const origin = EMU.on ? emulatorOrigin(FB_EMULATOR.firestorePort) : 'https://' + FB.firestoreHost;
  const project = EMU.on ? FB_EMULATOR.projectId : FB.projectId;
  return origin + '/v1/projects/' + project + '/databases/(default)/documents';
}

// True when the document store is reached on the loopback interface (an emulator).
function isEmu() {
  let host;
  try { host = new URL(fsBase()).hostname; } catch (e) { return false; }
  return host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

// ---- Value encoding ----

function encVal(v) {
  if (v === null || v === undefined) return { nullValue: null };
  if (v === true || v === false) return { booleanValue: v };
  if (typeof v === 'number') {
    return Number.isInteger(v) ? { integerValue: String(v) } : { doubleValue: v };
  }
  if (Array.isArray(v)) {
    const values = [];
    for (let i = 0; i < v.length; i++) values.push(encVal(v[i]));
    return { arrayValue: { values } };
  }
  if (typeof v === 'object') {
    const fields = {};
    for (const k of Object.keys(v)) if (v[k] !== undefined) fields[k] = encVal(v[k]);
    return { mapValue: { fields } };
  }
  return { stringValue: String(v) };
}

// Value kinds in the order they are tested; kinds not listed (references, points, bytes) read as null.
const DEC_KINDS = [
  ['nullValue', () => null],
  ['booleanValue', (x) => !!x],
  ['integerValue', (x) => Number(x)],
  ['doubleValue', (x) => Number(x)],
  ['timestampValue', (x) => String(x)],
  ['stringValue', (x) => String(x)],
  ['arrayValue', (x) => ((x && x.values) || []).map(decVal)],
  ['mapValue', (x) => decMap(x && x.fields)],
];

function decVal(v) {
  if (!v || typeof v !== 'object') return null;
  for (const [kind, dec] of DEC_KINDS) if (kind in v) return dec(v[kind]);
  return null;
}

function decMap(fields) {
  const out = {};
  if (!fields || typeof fields !== 'object') return out;
  for (const k of Object.keys(fields)) out[k] = decVal(fields[k]);
  return out;
}

// Properties that exist only on the device and are never written to a document.
const LOCAL_ONLY_FIELDS = ['dirty', '__updateTime', '__coll'];
// Collections whose records carry a `kind` of their own (the voucher's or stock move's type):
// their documents keep that field as it is and never get the collection name under `kind`.
const OWN_KIND_COLLECTIONS = ['vouchers', 'stockmoves'];

function encDoc(record, collection) {
  const fields = {};
  for (const k of Object.keys(record || {})) {
    const v = record[k];
    if (LOCAL_ONLY_FIELDS.includes(k) || v === null || v === undefined || typeof v === 'function') continue;
    if (k === 'deleted') { if (v) fields.deleted = { booleanValue: true }; continue; }
    fields[k] = encVal(v);
  }
  if (collection && !OWN_KIND_COLLECTIONS.includes(collection)) fields.kind = { stringValue: String(collection) };
  return { fields };
}

function maskQuery(body) {
  return Object.keys((body && body.fields) || {})
    .map((k) => 'updateMask.fieldPaths=' + encodeURIComponent(k)).join('&');
}

// ---- Document paths ----

function companyId() { return (S.company && S.company.id) || ''; }
function ZELTA_ROOT() { return 'companies/' + companyId() + '/data'; }
function docId(collection, id) { return collection + '_' + id; }
function docPath(collection, id) { return ZELTA_ROOT() + '/' + docId(collection, id); }
function settingsPath() { return ZELTA_ROOT() + '/settings_main'; }
function userPath() { return S.session && S.session.uid ? 'users/' + S.session.uid : ''; }
function invitePath(email) { return 'invites/' + String(email).toLowerCase(); }
function memberPath(uid, company) { return 'companies/' + (company || companyId()) + '/members/' + uid; }

// A listed document's name → { docId, coll, id } for a record of a dataset collection, else null.
function splitDocName(name) {
  const text = String(name || '');
  const id = text.slice(text.lastIndexOf('/') + 1);
  const cut = id.indexOf('_');
  if (cut <= 0) return null;
  const coll = id.slice(0, cut);
  if (!COLLECTIONS.includes(coll)) return null;
  return { docId: id, coll, id: id.slice(cut + 1) };
}

// ---- Requests and the sign-in session ----

async function apiFetch(url, options = {}) {
  const res = await fetch(url, {
    method: options.method || 'GET', headers: options.headers, body: options.body, signal: options.signal,
  });
  const text = await res.text();
  let body = null;
  if (text !== '') {
    try { body = JSON.parse(text); } catch (e) { body = { raw: text }; }
  }
  return { ok: res.status >= 200 && res.status <= 299, status: res.status, body };
}

function loadSession() {
  let rec;
  try { rec = JSON.parse(localStorage.getItem(SESSION_KEY)); } catch (e) { return null; }
  return rec && typeof rec === 'object' && rec.refreshToken ? rec : null;
}

function storeSession(session, remember) {
  try {
    if (remember) localStorage.setItem(SESSION_KEY, JSON.stringify(session));
    else localStorage.removeItem(SESSION_KEY);
  } catch (e) { /* storage refused: the session still lives in memory */ }
}

function saveSession(session, remember) {
  S.session = session;
  S.user = session ? { uid: session.uid, email: session.email } : null;
  S.sessionRemembered = !!remember;
  storeSession(session, !!remember);
}

function clearSession() {
  S.session = null;
  S.user = null;
  S.company = null;
  S.member = null;
  S.sessionRemembered = false;
  try { localStorage.removeItem(SESSION_KEY); } catch (e) { /* ignored */ }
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
  saveSession(session, remember);
  return session;
}

function signIn(email, password, remember) { return authRequest('signInWithPassword', email, password, remember); }
function signUp(email, password, remember) { return authRequest('signUp', email, password, remember); }

async function refreshToken() {
  if (!S.session || !S.session.refreshToken) throw new Error('NO_SESSION');
  const ans = await apiFetch(tokenBase() + '?key=' + encodeURIComponent(apiKey()), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: 'grant_type=refresh_token&refresh_token=' + encodeURIComponent(S.session.refreshToken),
  });
  if (!ans.ok) { clearSession(); throw new Error('SESSION_EXPIRED'); }
  const b = ans.body || {};
  // The session may have ended while the request was under way; nothing to renew then.
  if (!S.session) throw new Error('NO_SESSION');
  S.session.idToken = b.id_token;
  S.session.refreshToken = b.refresh_token;
  if (b.user_id) S.session.uid = b.user_id;
  S.session.expiresAt = Date.now() + lifetimeMs(b.expires_in);
  S.user = { uid: S.session.uid, email: S.session.email };
  if (S.sessionRemembered) storeSession(S.session, true);
  return S.session.idToken;
}

const TOKEN_MARGIN_MS = 300000;

async function token() {
  if (!S.session) throw new Error('NO_SESSION');
  if (Date.now() > S.session.expiresAt - TOKEN_MARGIN_MS) return refreshToken();
  return S.session.idToken;
}

// A document path as an address: each segment URL-encoded, so that an e-mail address (an
// invite's id) holding "?", "#" or "%" stays one path segment.
function pathURL(path) { return String(path).split('/').map(encodeURIComponent).join('/'); }

async function fsFetch(path, options = {}) {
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

// ---- Generic document access ----

function serviceMessage(ans) {
  const m = ans && ans.body && ans.body.error && ans.body.error.message;
  return typeof m === 'string' && m !== '' ? m : '';
}

function fsError(ans) {
  if (ans.status === 403) return 'ليس لديك صلاحية لهذه العملية على السيرفر';
  return serviceMessage(ans) || 'HTTP ' + ans.status;
}

function decodeDoc(doc) {
  const out = decMap(doc && doc.fields);
  out.__updateTime = doc && doc.updateTime;
  return out;
}

async function getDoc(path) {
  const ans = await fsFetch(path);
  if (ans.status === 404) return null;
  if (!ans.ok) throw new Error(serviceMessage(ans) || 'HTTP ' + ans.status);
  return decodeDoc(ans.body);
}

async function putDoc(path, data, options = {}) {
  const body = encDoc(data, options.kind);
  let query;
  if (options.createOnly) query = 'currentDocument.exists=false';
  else {
    query = maskQuery(body);
    if (options.updateTime && !isEmu()) {
      query = 'currentDocument.updateTime=' + encodeURIComponent(options.updateTime) + '&' + query;
    }
  }
  const ans = await fsFetch(path, { method: 'PATCH', query, body });
  if (!ans.ok && ans.status === 400 && query !== '') return fsFetch(path, { method: 'PATCH', query: '', body });
  return ans;
}

// A read document without the service's update time, ready to be written back or kept.
function plainDoc(doc) {
  const out = { ...doc };
  delete out.__updateTime;
  return out;
}

// ---- Roles: which changed records a member's device may send ----

const WRITE_ALL_ROLES = ['owner'];
const WRITING_ROLES = ['sales', 'cashier'];
// Per collection: the field read from the record and, per value, the roles it is allowed for.
// A collection absent here is refused to every writing role; `any` allows it without a record.
const ROLE_WRITES = {
  customers: { any: true },
  audit: { any: true },
  invoices: { field: 'type', allow: { sale: WRITING_ROLES } },
  vouchers: { field: 'kind', allow: { receipt: WRITING_ROLES, expense: WRITING_ROLES, income: WRITING_ROLES } },
  returns: { field: 'type', allow: { sale_return: WRITING_ROLES }, otherwise: ['sales'] },
  stockmoves: {
    field: 'kind',
    allow: {
      sale: WRITING_ROLES, sale_cancel: WRITING_ROLES, sale_return: WRITING_ROLES, sale_return_cancel: WRITING_ROLES,
      purchase_return: ['sales'], purchase_return_cancel: ['sales'],
    },
  },
};

function canRoleWrite(collection, record) {
  const role = myRole();
  if (!role || WRITE_ALL_ROLES.includes(role)) return true;
  if (!WRITING_ROLES.includes(role)) return false;
  const rule = ROLE_WRITES[collection];
  if (!rule) return false;
  if (rule.any) return true;
  if (!record) return false;
  const value = record[rule.field];
  const roles = Object.prototype.hasOwnProperty.call(rule.allow, value) ? rule.allow[value] : rule.otherwise;
  return !!roles && roles.includes(role);
}

// ---- Companies, members and invites ----

const INVITE_LIFETIME_MS = 1209600000;
const MEMBER_PAGE_SIZE = 100;
const MEMBER_PAGES_MAX = 10;

function requireSession() {
  if (!S.session) throw new Error('NO_SESSION');
  return S.session;
}

// A read that counts any failure as an absent document; `warn` names the console warning.
async function readOrNull(path, warn) {
  try { return await getDoc(path); } catch (e) {
    if (warn) console.warn(warn, e.message);
    return null;
  }
}

async function bootstrapAccount() {
  if (!S.session) return 'signedout';
  const pointer = await readOrNull(userPath(), 'pointer');
  if (pointer && pointer.companyId) {
    const member = await readOrNull(memberPath(S.session.uid, pointer.companyId));
    if (member && member.active === true) {
      S.company = { id: pointer.companyId, name: pointer.companyName || '', ownerUid: pointer.ownerUid || '' };
      S.member = plainDoc(member);
      return 'ready';
    }
  }
  const invite = await readOrNull(invitePath(S.session.email || ''));
  if (invite && invite.used !== true) {
    S.pendingInvite = plainDoc(invite);
    return 'invited';
  }
  return 'new';
}

function newCompanyId(uid, now) { return 'co_' + String(uid).slice(0, 6) + '_' + now.toString(36); }

async function mustPut(path, data, options) {
  const ans = await putDoc(path, data, options);
  if (!ans.ok) throw new Error(fsError(ans));
  return ans;
}

async function createCompany(name, ownerName) {
  const session = requireSession();
  const ms = Date.now();
  const id = newCompanyId(session.uid, ms);
  const now = new Date(ms).toISOString();
  const companyName = String(name == null ? '' : name);
  await mustPut('companies/' + id, { name: companyName, ownerUid: session.uid, createdAt: now, rev: 1 }, { createOnly: true });
  const member = { email: session.email, name: ownerName || '', role: 'owner', active: true, joinedAt: now };
  await mustPut(memberPath(session.uid, id), member, { createOnly: true });
  await mustPut(userPath(), {
    email: session.email, companyId: id, companyName, ownerUid: session.uid, updatedAt: now,
  });
  S.company = { id, name: companyName, ownerUid: session.uid };
  S.member = { email: session.email, name: ownerName || '', role: 'owner', active: true };
  return id;
}

async function joinCompany(invite, memberName) {
  const session = requireSession();
  const id = invite.companyId;
  const now = nowISO();
  const companyName = invite.companyName || '';
  await mustPut(memberPath(session.uid, id), {
    email: session.email, name: memberName || '', role: invite.role, active: true, joinedAt: now,
  }, { createOnly: true });
  await mustPut(userPath(), { email: session.email, companyId: id, companyName, updatedAt: now });
  await markInviteUsed(invitePath(session.email));
  S.company = { id, name: companyName };
  S.member = { email: session.email, name: memberName || '', role: invite.role, active: true };
  S.pendingInvite = null;
  return id;
}

// Marks the invite under this path as used; never fails the caller.
async function markInviteUsed(path) {
  let fresh;
  try { fresh = await getDoc(path); } catch (e) { console.warn('invite update', e.message); return; }
  if (!fresh || fresh.used === true) return;
  try {
    const ans = await putDoc(path, { ...plainDoc(fresh), used: true, usedAt: nowISO() }, { updateTime: fresh.__updateTime });
    if (!ans.ok) console.warn('invite not marked used', ans.status);
  } catch (e) { console.warn('invite update', e.message); }
}

// A local part, "@", and a domain holding a dot with text on both sides; no spaces, one "@".
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

async function inviteMember(email, role, companyName) {
  const session = requireSession();
  const address = String(email == null ? '' : email).trim().toLowerCase();
  if (!EMAIL_RE.test(address)) throw new Error('اكتب بريداً إلكترونياً صحيحاً');
  if (address === String(session.email || '').toLowerCase()) throw new Error('لا يمكن دعوة نفسك');
  const ms = Date.now();
  const invite = {
    email: address,
    companyId: companyId(),
    companyName: companyName || (S.company && S.company.name) || '',
    role,
    used: false,
    invitedBy: session.uid,
    invitedByEmail: session.email,
    createdAt: new Date(ms).toISOString(),
    expiresAt: new Date(ms + INVITE_LIFETIME_MS).toISOString(),
    rev: 1,
  };
  const path = invitePath(address);
  const current = await readOrNull(path);
  const ans = current
    ? await putDoc(path, invite, { updateTime: current.__updateTime })
    : await putDoc(path, invite, { createOnly: true });
  if (ans.status === 409) {
    throw new Error('هذا البريد مدعو بالفعل إلى شركة أخرى. اطلب من مالك تلك الشركة إلغاء الدعوة أولاً.');
  }
  if (!ans.ok) throw new Error(fsError(ans));
  return invite;
}

async function revokeInvite(email) {
  const path = invitePath(email);
  const current = await getDoc(path);
  if (!current) return;
  const ans = await fsFetch(path, { method: 'DELETE' });
  if (!ans.ok) throw new Error(fsError(ans));
}

async function listMembers() {
  const members = [];
  let pageToken = '';
  for (let page = 0; page < MEMBER_PAGES_MAX; page++) {
    const query = 'pageSize=' + MEMBER_PAGE_SIZE + (pageToken ? '&pageToken=' + encodeURIComponent(pageToken) : '');
    const ans = await fsFetch('companies/' + companyId() + '/members', { query });
    if (ans.status === 403) return members;
    if (!ans.ok) throw new Error(fsError(ans));
    for (const doc of (ans.body && ans.body.documents) || []) {
      const name = String(doc.name || '');
      members.push({ ...decMap(doc.fields), uid: name.slice(name.lastIndexOf('/') + 1) });
    }
    pageToken = ans.body && ans.body.nextPageToken;
    if (!pageToken) break;
  }
  return members;
}

async function setMemberRole(uid, role) {
  const path = memberPath(uid);
  const member = await getDoc(path);
  if (!member) throw new Error('العضو غير موجود');
  const ans = await putDoc(path, { ...plainDoc(member), role }, { updateTime: member.__updateTime });
  if (!ans.ok) {
    const detail = serviceMessage(ans).replace(/\s+/g, ' ').trim().slice(0, 90);
    throw new Error(fsError(ans) + ' (' + ans.status + ' ' + detail + ')');
  }
}
