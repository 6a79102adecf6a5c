'use strict';
// What the device knows of its life in an account: the company whose dataset it entered, the
// company and member last entered (kept on the device, so that a start without network opens
// them), whether the account was taken from that memory, and one cycle of the company.

import { S } from '../core/state.js';
import { keepRead, keepWrite } from './device-keep.js';
import { refillNumberBlocks } from './number-blocks.js';
import { findNumberClashes } from './number-clashes.js';
import { syncNow } from './sync.js';

// The company whose dataset this device entered (cycles run only for it), the minute timer and
// whether the window's network and focus events are listened to.
export const LIFE = { entered: null, timer: null, listening: false };

// The account was looked up from what the device last saw, not from the cloud.
export const ACCOUNT_SEEN = { fromMemory: false };

const LAST_COMPANY_KEY = 'zelta.lastCompany.v1';

// Kept durably (cloud/device-keep.js); settles once stored.
export function rememberCompany() {
  if (!S.session || !S.company || !S.member) return Promise.resolve();
  return keepWrite(LAST_COMPANY_KEY, { uid: S.session.uid, company: S.company, member: S.member })
    .catch(() => { /* storage refused: a start without network then waits for it */ });
}

// The company and member last entered with the signed-in account, or null.
export async function rememberedCompany() {
  const seen = await keepRead(LAST_COMPANY_KEY).catch(() => null);
  if (!seen || typeof seen !== 'object' || !S.session || seen.uid !== S.session.uid || !seen.company || !seen.company.id || !seen.member) return null;
  return seen;
}

// One cycle of the company: number blocks refilled beside a sync (never waited for: a till past
// its blocks numbers under its own mark), and shared numbers looked for.
export async function companyCycle() {
  refillNumberBlocks().catch((e) => console.warn('number blocks', e.message));
  const result = await syncNow(true);
  if (result.ok) findNumberClashes();
  return result;
}
