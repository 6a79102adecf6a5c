'use strict';
// Companies, members and invites.

import { S } from '../core/state.js';
import { nowISO } from '../core/values.js';
import { setCompany, setPendingInvite } from './account-state.js';
import { fsError, getDoc, plainDoc, putDoc, serviceMessage } from './documents.js';
import { decMap } from './encoding.js';
import { companyId, invitePath, memberPath, userPath } from './endpoints.js';
import { fsFetch } from './session.js';

const INVITE_LIFETIME_MS = 1209600000;
const MEMBER_PAGE_SIZE = 100;
const MEMBER_PAGES_MAX = 10;

function requireSession() {
  if (!S.session) throw new Error('NO_SESSION');
  return S.session;
}

// A read that counts any failure as an absent document; `warn` names the console warning.
export async function readOrNull(path, warn) {
  try { return await getDoc(path); } catch (e) {
    if (warn) console.warn(warn, e.message);
    return null;
  }
}

export async function bootstrapAccount() {
  if (!S.session) return 'signedout';
  const pointer = await readOrNull(userPath(), 'pointer');
  if (pointer && pointer.companyId) {
    const member = await readOrNull(memberPath(S.session.uid, pointer.companyId));
    if (member && member.active === true) {
      setCompany({ id: pointer.companyId, name: pointer.companyName || '', ownerUid: pointer.ownerUid || '' }, plainDoc(member));
      return 'ready';
    }
  }
  const invite = await readOrNull(invitePath(S.session.email || ''));
  if (invite && invite.used !== true) {
    setPendingInvite(plainDoc(invite));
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

// A failure after the company document was written carries the company's id in `companyId`;
// given back as `resumeId`, the same company is finished instead of a second one created.
export async function createCompany(name, ownerName, resumeId) {
  const session = requireSession();
  const ms = Date.now();
  const id = resumeId || newCompanyId(session.uid, ms);
  const now = new Date(ms).toISOString();
  const companyName = String(name == null ? '' : name);
  if (!resumeId) {
    await mustPut('companies/' + id, { name: companyName, ownerUid: session.uid, createdAt: now, rev: 1 }, { createOnly: true });
  }
  const member = { email: session.email, name: ownerName || '', role: 'owner', active: true, joinedAt: now };
  try {
    // On a resume the member document may exist already: written whole, not create only.
    await mustPut(memberPath(session.uid, id), member, resumeId ? {} : { createOnly: true });
    await mustPut(userPath(), {
      email: session.email, companyId: id, companyName, ownerUid: session.uid, updatedAt: now,
    });
  } catch (e) {
    e.companyId = id;
    throw e;
  }
  setCompany({ id, name: companyName, ownerUid: session.uid }, { email: session.email, name: ownerName || '', role: 'owner', active: true });
  return id;
}

export async function joinCompany(invite, memberName) {
  const session = requireSession();
  const id = invite.companyId;
  const now = nowISO();
  const companyName = invite.companyName || '';
  await mustPut(memberPath(session.uid, id), {
    email: session.email, name: memberName || '', role: invite.role, active: true, joinedAt: now,
  }, { createOnly: true });
  await mustPut(userPath(), { email: session.email, companyId: id, companyName, updatedAt: now });
  await markInviteUsed(invitePath(session.email));
  setCompany({ id, name: companyName }, { email: session.email, name: memberName || '', role: invite.role, active: true });
  setPendingInvite(null);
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

export async function inviteMember(email, role, companyName) {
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

export async function listMembers() {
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

export async function setMemberRole(uid, role) { return rewriteMember(uid, { role }); }

// Suspends (false) or lets in again (true) a member; a suspended member's document says
// `active` false, which keeps that person out of the company.
export async function setMemberActive(uid, active) { return rewriteMember(uid, { active: active === true }); }

async function rewriteMember(uid, change) {
  const path = memberPath(uid);
  const member = await getDoc(path);
  if (!member) throw new Error('العضو غير موجود');
  const ans = await putDoc(path, { ...plainDoc(member), ...change }, { updateTime: member.__updateTime });
  if (!ans.ok) {
    const detail = serviceMessage(ans).replace(/\s+/g, ' ').trim().slice(0, 90);
    throw new Error(fsError(ans) + ' (' + ans.status + ' ' + detail + ')');
  }
}
