'use strict';
// Device profiles and their permissions: the acting profile, `can`, the owner profile, and the
// quick-access codes kept as salted hashes.

import { byId } from './collections.js';
import { DRAWING } from './drawing.js';
import { roleAllows } from './member-roles.js';
import { listFor } from './records.js';
import { S } from './state.js';
import { saveLocal } from './store.js';
import { queueKey } from './store-state.js';
import { toast } from './toast.js';
import { nowISO } from './values.js';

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

const OWNER_ID = 'u_admin';
const OWNER_NAME = 'المدير الرئيسي';

export function currentActor() {
  if (S.actorId) return byId('appusers', S.actorId);
  return byId('appusers', OWNER_ID) ||
    { id: OWNER_ID, name: OWNER_NAME, role: 'admin', perms: {}, active: true };
}

export function can(permission) {
  const actor = currentActor();
  if (!actor) return false;
  if (S.member && S.member.role && S.member.role !== 'owner') {
    const key = Object.prototype.hasOwnProperty.call(PERM_TO_ROLE, permission) ? PERM_TO_ROLE[permission] : permission;
    if (!roleAllows(key)) return false;
  }
  if (actor.role === 'admin') return true;
  // A user profile holds only the keys of the profile form; any other key is for admins alone.
  return PERMISSION_KEYS.has(permission) && !!(actor.perms && actor.perms[permission] === true);
}

// The device profile that performs actions (null: none).
export function setActor(id) { S.actorId = id; }

export function ensureOwnerActor() {
  listFor('appusers');
  if (!byId('appusers', OWNER_ID)) seedAdminUser();
  else if (!S.actorId) setActor(OWNER_ID);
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

// The fields that stand for a code in a profile record; an empty code clears them.
export async function hashPin(pin) {
  const s = pin === null || pin === undefined ? '' : String(pin);
  if (s === '') return { pin: '', pinHash: '', pinSalt: '', pinIter: 0 };
  const salt = bytesToHex(crypto.getRandomValues(new Uint8Array(16)));
  return { pin: '', pinHash: await pinDigest(s, salt, PIN_ITERATIONS), pinSalt: salt, pinIter: PIN_ITERATIONS };
}

export function hasPin(profile) { return !!(profile && (profile.pinHash || profile.pin)); }

export async function verifyPin(profile, typed) {
  if (!profile) return false;
  const s = typed === null || typed === undefined ? '' : String(typed);
  if (profile.pinHash) {
    const got = await pinDigest(s, profile.pinSalt || '', Number(profile.pinIter) || PIN_ITERATIONS);
    let diff = got.length ^ profile.pinHash.length;
    for (let i = 0; i < got.length && i < profile.pinHash.length; i++) diff |= got.charCodeAt(i) ^ profile.pinHash.charCodeAt(i);
    return diff === 0;
  }
  return String(profile.pin || '') === s;
}

export function actAs(profile) {
  setActor(profile.id);
  DRAWING.render();
  toast('تعمل الآن باسم ' + (profile.name || ''), 'ok');
}
