'use strict';
// Where the signed-in person stands: the company this device works in, their member record in
// it, an invite waiting for them, and the account's state. The session, the companies and the
// start-up set them here.

import { S } from '../core/state.js';

// The company this device works in and this user's member record in it (none and none when
// there is no company).
export function setCompany(company, member) {
  S.company = company;
  S.member = member;
}

export function setPendingInvite(invite) { S.pendingInvite = invite; }

// Where the signed-in person stands: signedout, loading, new, invited or ready.
export function setAccountState(state) { S.accountState = state; }

