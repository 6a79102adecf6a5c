'use strict';
// Start-up sign-in and account look-up. A remembered session survives a start without network:
// only the authentication service's refusal ends it. Without network the account is taken from
// the company and member last entered (cloud/device-life.js), so that a till restarted during an
// outage opens its company's shell and records into its queue until the network returns.

import { DRAWING } from '../core/drawing.js';
import { S } from '../core/state.js';
import { setAccountState, setCompany } from './account-state.js';
import { bootstrapAccount } from './companies.js';
import { ACCOUNT_SEEN, LIFE, rememberCompany, rememberedCompany } from './device-life.js';
import { getDoc } from './documents.js';
import { companyId, memberPath, userPath } from './endpoints.js';
import { enterCompany } from './enter-company.js';
import { TOKEN_MARGIN_MS, loadSession, refreshToken, saveSession } from './session.js';
import { setSyncState } from './sync.js';

export async function bootAuth() {
  const stored = await loadSession();
  if (!stored) { setSyncState('signedout'); return false; }
  await saveSession(stored, true);
  if (Date.now() > stored.expiresAt - TOKEN_MARGIN_MS) {
    // A refusal clears the session inside `refreshToken`; a request that could not be made
    // leaves it, and the next request renews the token.
    try { await refreshToken(); } catch (e) { if (!S.session) return false; }
  }
  return true;
}

// The account state at start and when the network returns. The pointer is read first: when it
// cannot be read the account is taken as the device last saw it (`ready` in the remembered
// company), or stays `loading` when the device never saw it; the start card ("create a
// company") is only offered after the cloud answered that the account has no company.
export async function lookUpAccount() {
  if (!S.session) return 'signedout';
  let pointer;
  try { pointer = await getDoc(userPath()); } catch (e) { return unreadAccount(e); }
  const state = await bootstrapAccount();
  // The look-up counts a failed read of the member document as none: without an answer the
  // account is not taken as one without a company.
  if (state !== 'ready' && pointer && pointer.companyId) {
    try { await getDoc(memberPath(S.session.uid, pointer.companyId)); } catch (e) { return unreadAccount(e); }
  }
  ACCOUNT_SEEN.fromMemory = false;
  if (state === 'ready') await rememberCompany();
  return state;
}

function unreadAccount(e) {
  if (!S.session) return 'signedout';
  console.warn('account look-up', e.message);
  return accountFromMemory();
}

async function accountFromMemory() {
  const seen = await rememberedCompany();
  if (!seen) return 'loading';
  setCompany(seen.company, seen.member);
  ACCOUNT_SEEN.fromMemory = true;
  return 'ready';
}

// After the network returns: an account taken from memory, or never looked up, is looked up in
// the cloud; a company it no longer belongs to is left.
export async function confirmAccount() {
  if (!S.session || !(ACCOUNT_SEEN.fromMemory || S.accountState === 'loading')) return;
  const before = companyId();
  let state;
  try { state = await lookUpAccount(); } catch (e) { console.warn('account look-up', e.message); return; }
  if (ACCOUNT_SEEN.fromMemory || state === 'loading') return;
  setAccountState(state);
  if (state === 'ready' && companyId() === before && LIFE.entered === before) { DRAWING.render(); return; }
  if (state !== 'ready') {
    setCompany(null, null);
    LIFE.entered = null;
    DRAWING.render();
    return;
  }
  await enterCompany();
}
