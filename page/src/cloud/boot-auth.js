'use strict';
// Start-up sign-in and account look-up. A remembered session survives a start without network:
// only the authentication service's refusal ends it. The company and member last entered with
// an account are kept on the device, so that a till restarted during an outage opens its
// company's shell and records into its queue until the network returns.

const LAST_COMPANY_KEY = 'zelta.lastCompany.v1';

// The account was looked up from what the device last saw, not from the cloud.
const ACCOUNT_SEEN = { fromMemory: false };

async function bootAuth() {
  const stored = loadSession();
  if (!stored) { setSyncState('signedout'); return false; }
  saveSession(stored, true);
  if (Date.now() > stored.expiresAt - TOKEN_MARGIN_MS) {
    // A refusal clears the session inside `refreshToken`; a request that could not be made
    // leaves it, and the next request renews the token.
    try { await refreshToken(); } catch (e) { if (!S.session) return false; }
  }
  return true;
}

function rememberCompany() {
  if (!S.session || !S.company || !S.member) return;
  try {
    lsSet(LAST_COMPANY_KEY, JSON.stringify({ uid: S.session.uid, company: S.company, member: S.member }));
  } catch (e) { /* storage refused: a start without network then waits for it */ }
}

// The company and member last entered with the signed-in account, or null.
function rememberedCompany() {
  let seen;
  try { seen = JSON.parse(lsGet(LAST_COMPANY_KEY) || 'null'); } catch (e) { return null; }
  if (!seen || !S.session || seen.uid !== S.session.uid || !seen.company || !seen.company.id || !seen.member) return null;
  return seen;
}

// The account state at start and when the network returns. The pointer is read first: when it
// cannot be read the account is taken as the device last saw it (`ready` in the remembered
// company), or stays `loading` when the device never saw it; the start card ("create a
// company") is only offered after the cloud answered that the account has no company.
async function lookUpAccount() {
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
  if (state === 'ready') rememberCompany();
  return state;
}

function unreadAccount(e) {
  if (!S.session) return 'signedout';
  console.warn('account look-up', e.message);
  return accountFromMemory();
}

function accountFromMemory() {
  const seen = rememberedCompany();
  if (!seen) return 'loading';
  setCompany(seen.company, seen.member);
  ACCOUNT_SEEN.fromMemory = true;
  return 'ready';
}

// After the network returns: an account taken from memory, or never looked up, is looked up in
// the cloud; a company it no longer belongs to is left.
async function confirmAccount() {
  if (!S.session || !(ACCOUNT_SEEN.fromMemory || S.accountState === 'loading')) return;
  const before = companyId();
  let state;
  try { state = await lookUpAccount(); } catch (e) { console.warn('account look-up', e.message); return; }
  if (ACCOUNT_SEEN.fromMemory || state === 'loading') return;
  setAccountState(state);
  if (state === 'ready' && companyId() === before && LIFE.entered === before) { render(); return; }
  if (state !== 'ready') {
    setCompany(null, null);
    LIFE.entered = null;
    render();
    return;
  }
  await enterCompany();
}
