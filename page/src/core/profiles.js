'use strict';
// Device profiles and their permissions: the acting profile (kept for the window, or the
// chooser), `can`, the owner profile, the comparison of two profiles' rights that switching and
// the profile form go by, and the quick-access codes kept as salted hashes.

import { active, byId } from './collections.js';
import { DRAWING } from './drawing.js';
import { roleAllows } from './member-roles.js';
import { audit, listFor } from './records.js';
import { S } from './state.js';
import { saveLocal } from './store.js';
import { queueKey } from './store-state.js';
import { toast } from './toast.js';
import { nowISO, westernDigits } from './values.js';

export const PERMISSIONS = [
  { key: 'sales', label: 'إنشاء فواتير مبيعات' },
  { key: 'purchases', label: 'إنشاء فواتير مشتريات' },
  { key: 'price_edit', label: 'تعديل الأسعار' },
  { key: 'accounts_view', label: 'الاطلاع على الحسابات والتقارير' },
  { key: 'treasury', label: 'الخزينة وسندات القبض والصرف' },
  { key: 'stock_edit', label: 'المخازن والتحويلات والجرد' },
  { key: 'masters_edit', label: 'إضافة وتعديل العملاء والموردين والأصناف' },
  { key: 'cancel_docs', label: 'إلغاء الفواتير' },
  { key: 'negative_stock', label: 'السماح بالمخزون السالب' },
  { key: 'users', label: 'إدارة المستخدمين والصلاحيات' },
];

const PERMISSION_KEYS = new Set(PERMISSIONS.map((p) => p.key));

const PERM_TO_ROLE = {
  sales: 'sales', purchases: 'purchases', treasury: 'receipts', stock_edit: 'stock_edit',
  masters_edit: 'masters_edit', users: 'users', cancel_docs: 'cancel_docs',
  negative_stock: 'negative_stock', price_edit: 'price_edit', accounts_view: 'accounts_view',
  pos: 'pos', expenses: 'expenses', returns: 'returns',
};

// A key whose device half is another key of the profile form: a till sale is a sales invoice.
const DEVICE_PERM = { pos: 'sales' };

export const OWNER_ID = 'u_admin';
const OWNER_NAME = 'المدير الرئيسي';

export function currentActor() {
  if (S.actorLocked === true) return null;
  if (S.actorId) return byId('appusers', S.actorId);
  return byId('appusers', OWNER_ID) ||
    { id: OWNER_ID, name: OWNER_NAME, role: 'admin', perms: {}, active: true };
}

export function can(permission) {
  const actor = currentActor();
  if (!actor) return false;
  if (S.member && S.member.role && S.member.role !== 'owner') {
    const roleKey = Object.prototype.hasOwnProperty.call(PERM_TO_ROLE, permission) ? PERM_TO_ROLE[permission] : permission;
    if (!roleAllows(roleKey)) return false;
  }
  if (actor.role === 'admin') return true;
  // A user profile holds only the keys of the profile form; any other key (`expenses`, `returns`,
  // `restore`) is for admins alone.
  const key = Object.prototype.hasOwnProperty.call(DEVICE_PERM, permission) ? DEVICE_PERM[permission] : permission;
  return PERMISSION_KEYS.has(key) && !!(actor.perms && actor.perms[key] === true);
}


export function ensureOwnerActor() {
  listFor('appusers');
  if (!byId('appusers', OWNER_ID)) seedAdminUser();
  else if (!S.actorId && !S.actorLocked) S.actorId = OWNER_ID;
}

function seedAdminUser() {
  const at = nowISO();
  const owner = { id: OWNER_ID, name: OWNER_NAME, jobTitle: 'مدير النظام', role: 'admin',
    email: (S.session && S.session.email) || '', pin: '', active: true, perms: {}, rev: 1,
    createdAt: at, updatedAt: at };
  S.db.appusers.push(owner);
  queueKey('appusers', OWNER_ID);
  setActor(OWNER_ID);
  saveLocal();
  return owner;
}

// Quick-access codes are kept as salted PBKDF2-SHA-256 hashes; a plain `pin` from older data
// is still accepted until the profile is saved again.
const PIN_ITERATIONS = 100000;

function bytesToHex(buf) { return Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join(''); }
function hexToBytes(hex) { const a = new Uint8Array(hex.length / 2); for (let i = 0; i < a.length; i++) a[i] = parseInt(hex.substr(i * 2, 2), 16); return a; }

async function pinDigest(pin, saltHex, iterations) {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(String(pin)), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: hexToBytes(saltHex), iterations }, key, 256);
  return bytesToHex(bits);
}

// A code is its digits, whichever keyboard typed them: Arabic-Indic and Persian digits are read
// as Western ones before a code is hashed or compared.
export function codeText(pin) { return pin === null || pin === undefined ? '' : westernDigits(String(pin)); }

// The same code in each keyboard's digits: a hash made before codes were read this way was
// taken over the digits as typed, so each form is tried against it.
function codeForms(code) {
  if (!/^[0-9]+$/.test(code)) return [code];
  const shift = (base) => code.replace(/[0-9]/g, (d) => String.fromCharCode(base + Number(d)));
  return [code, shift(0x0660), shift(0x06F0)];
}

// The fields that stand for a code in a profile record; an empty code clears them.
export async function hashPin(pin) {
  const s = codeText(pin);
  if (s === '') return { pin: '', pinHash: '', pinSalt: '', pinIter: 0 };
  const salt = bytesToHex(crypto.getRandomValues(new Uint8Array(16)));
  return { pin: '', pinHash: await pinDigest(s, salt, PIN_ITERATIONS), pinSalt: salt, pinIter: PIN_ITERATIONS };
}

export function hasPin(profile) { return !!(profile && (profile.pinHash || profile.pin)); }

function sameText(a, b) {
  let diff = a.length ^ b.length;
  for (let i = 0; i < a.length && i < b.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

export async function verifyPin(profile, typed) {
  if (!profile) return false;
  const code = codeText(typed);
  if (profile.pinHash) {
    for (const form of codeForms(code)) {
      const got = await pinDigest(form, profile.pinSalt || '', Number(profile.pinIter) || PIN_ITERATIONS);
      if (sameText(got, profile.pinHash)) return true;
    }
    return false;
  }
  return codeText(profile.pin) === code;
}

// The window's acting profile: kept in the window's session storage, so that a reload of the
// same window goes on as the same person (or at the chooser), while a new start of the program
// begins from the start rule of `resumeActor`. '-' stands for the chooser.
const ACTOR_KEY = 'zelta.actor';
const ACTOR_LOCKED = '-';

function keepActor(value) {
  try { sessionStorage.setItem(ACTOR_KEY, value); } catch (e) { /* no storage: this drawing only */ }
}

function keptActor() {
  try { return sessionStorage.getItem(ACTOR_KEY); } catch (e) { return null; }
}

// The one writer of the acting profile.
export function setActor(id) {
  S.actorId = id || null;
  S.actorLocked = false;
  if (id) keepActor(id);
}

// A change of dataset: the acting profile goes when the new dataset does not hold it (the owner
// profile is then made active by `ensureOwnerActor`).
export function forgetActor(onlyIfGone) {
  if (onlyIfGone && (S.actorLocked === true || liveProfile(S.actorId))) return;
  S.actorId = null;
  S.actorLocked = false;
  try { sessionStorage.removeItem(ACTOR_KEY); } catch (e) { /* no storage */ }
}

// Back to the chooser: nobody acts until a profile is chosen.
export function lockActor() {
  S.actorId = null;
  S.actorLocked = true;
  keepActor(ACTOR_LOCKED);
}

// Whether the chooser is up: locked, or the acting id names no profile of the dataset (after a
// restore or a change of dataset).
export function actorLocked() {
  if (S.actorLocked === true) return true;
  return !!S.actorId && !liveProfile(S.actorId);
}

function liveProfile(id) {
  const p = id ? byId('appusers', id) : null;
  return p && !p.deleted ? p : null;
}

// At start, after `ensureOwnerActor`: the profile this window was acting as, or the chooser
// when it was locked; on a new start the owner when the owner profile has no code (nobody could
// be refused it at the chooser), otherwise the chooser.
export function resumeActor() {
  const kept = keptActor();
  if (kept === ACTOR_LOCKED) { lockActor(); return; }
  if (kept && liveProfile(kept)) { setActor(kept); return; }
  if (hasPin(liveProfile(OWNER_ID))) lockActor();
  else setActor(OWNER_ID);
}

// The device rights a profile holds, for comparing two profiles: every right for `admin`,
// otherwise the keys of the profile form it holds.
export function holdsAllRights(p) { return !!p && p.role === 'admin'; }

export function profileRightKeys(p) {
  if (!p) return [];
  return PERMISSIONS.map((x) => x.key).filter((k) => p.perms && p.perms[k] === true);
}

// Whether `a` holds every right of `b` (a profile always covers itself).
export function rightsCover(a, b) {
  if (!a) return false;
  if (holdsAllRights(a)) return true;
  if (!b || holdsAllRights(b)) return false;
  const mine = new Set(profileRightKeys(a));
  return profileRightKeys(b).every((k) => mine.has(k));
}

// A profile with fewer rights than the owner.
export function isLimitedProfile(p) { return !!p && !p.deleted && !holdsAllRights(p); }

export function limitedProfiles() { return active('appusers').filter(isLimitedProfile); }

// The owner profile must carry a code while a limited profile exists: otherwise anyone at the
// device could act as the owner.
export function ownerCodeMissing() {
  return !hasPin(liveProfile(OWNER_ID)) && limitedProfiles().length > 0;
}

// What switching from the acting profile to `target` takes: 'code' (its code is asked), 'open'
// (no code, and the acting profile holds all its rights, or it is the codeless owner reached
// from the chooser, the one way back to the owner), or 'refused'.
export function switchNeed(target) {
  if (!target) return 'refused';
  if (hasPin(target)) return 'code';
  const from = actorLocked() ? null : currentActor();
  if (from && rightsCover(from, target)) return 'open';
  if (!from && target.id === OWNER_ID) return 'open';
  return 'refused';
}

// The audit rows of switching: who to whom, refused or done.
export function auditSwitch(action, target, reason) {
  const from = actorLocked() ? '' : (currentActor() || {}).id || '';
  audit(action, 'appusers', target.id, target.name || '', reason ? { from, to: target.id, reason } : { from, to: target.id });
}

export function actAs(profile) {
  auditSwitch('switch', profile);
  setActor(profile.id);
  DRAWING.render();
  toast('تعمل الآن باسم ' + (profile.name || ''), 'ok');
}

// The profile form and the device users screen need `users` of the acting profile, or the
// company's owner signed in.
export function mayManageProfiles() {
  return (!!S.member && S.member.role === 'owner') || can('users');
}
