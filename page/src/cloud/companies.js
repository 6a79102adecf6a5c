'use strict';
// Companies, members and invites.

import { S } from '../core/state.js';
import { nowISO } from '../core/values.js';
import { setCompany, setPendingInvite } from './account-state.js';
import { docName, fsCall } from './doc-batches.js';
import { decodeDoc, fsError, getDoc, plainDoc, putDoc, serviceMessage } from './documents.js';
import { decMap, encDoc } from './encoding.js';
import { companyId, invitePath, memberPath, userPath } from './endpoints.js';
import { addressVerified, fsFetch } from './session.js';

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
  // The cloud shows an invite only to a verified address; before that, a refused read means one
  // is waiting (an absent invite reads as absent to anyone): it is offered sealed, with no
  // company named, and the gate asks for the verification first.
  let ans = null;
  try { ans = await fsFetch(invitePath(S.session.email || '')); } catch (e) { ans = null; }
  if (ans && ans.status === 403 && !addressVerified()) {
    setPendingInvite({ sealed: true });
    return 'invited';
  }
  const invite = ans && ans.ok ? decodeDoc(ans.body) : null;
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

// The member document and the invite marked used by this account go in one commit: the cloud
// admits one account per invite, and only with the invite spent.
export async function joinCompany(invite, memberName) {
  const session = requireSession();
  const id = invite.companyId;
  const now = nowISO();
  const companyName = invite.companyName || '';
  const member = { email: session.email, name: memberName || '', role: invite.role, active: true, joinedAt: now };
  const spent = encDoc({ used: true, usedAt: now, usedBy: session.uid });
  const ans = await fsCall('', 'commit', { writes: [
    { update: { name: docName(memberPath(session.uid, id)), fields: encDoc(member).fields }, currentDocument: { exists: false } },
    { update: { name: docName(invitePath(session.email)), fields: spent.fields }, updateMask: { fieldPaths: Object.keys(spent.fields) },
      currentDocument: { exists: true } },
  ] });
  if (!ans.ok) throw new Error(fsError(ans));
  await mustPut(userPath(), { email: session.email, companyId: id, companyName, updatedAt: now });
  setCompany({ id, name: companyName }, { email: session.email, name: memberName || '', role: invite.role, active: true });
  setPendingInvite(null);
  return id;
}

// Declines the invite waiting for the signed-in address: it is deleted (an invite another
// company's owner wrote would otherwise block this address's invites).
export async function declineInvite() {
  const session = requireSession();
  const ans = await fsFetch(invitePath(session.email || ''), { method: 'DELETE' });
  if (!ans.ok) throw new Error(fsError(ans));
  setPendingInvite(null);
}

// A local part, "@", and a domain holding a dot with text on both sides; no spaces, one "@".
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export async function inviteMember(email, role, companyName) {
  const session = requireSession();
  const address = String(email == null ? '' : email).trim().toLowerCase();
  if (!EMAIL_RE.test(address)) throw new Error('اكتب بريداً إلكترونياً صحيحاً');
  // The invite is kept under its address, where a "/" would split the document's path.
  if (address.includes('/')) throw new Error('لا يمكن دعوة بريد يحوي الرمز "/"؛ اكتب العنوان بدونه');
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

// This account's role in the company as the cloud holds it now, taken in when it differs from
// the one the device holds (the owner may have changed it since the device entered). A failed
// read, or a member record no longer active, changes nothing. Answers whether it changed.
export async function refreshMemberRole() {
  if (!S.session || !S.company || !S.member) return false;
  const member = await readOrNull(memberPath(S.session.uid), 'member');
  if (!member || member.active !== true || !member.role || member.role === S.member.role) return false;
  setCompany(S.company, { ...S.member, role: member.role });
  return true;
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
