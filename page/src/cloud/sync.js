'use strict';
// The synchronisation cycle (push, then pull), the delayed push after changes, the count of
// changes not yet confirmed, and the sync state with the words of its chip (the shell draws them).

import { onLocalWrite } from '../core/changes.js';
import { DRAWING } from '../core/drawing.js';
import { isOwnerRole } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { saveNow } from '../core/store.js';
import { toast } from '../core/toast.js';
import { settingsPending } from './conflicts.js';
import { pullAll } from './pull.js';
import { PUSH_FAILED, pushAll } from './push.js';

const PUSH_DELAY_MS = 1800;
const SYNC = { timer: null, again: false, againLoud: false };

// Chip style and text per sync state; another word shows itself in gray.
const SYNC_CHIP = {
  signedout: ['gray', 'غير متصل بحساب'],
  idle: ['ok', 'متزامن'],
  syncing: ['', 'جاري المزامنة'],
  offline: ['warn', 'بدون إنترنت'],
  error: ['bad', 'خطأ في المزامنة'],
  conflict: ['warn', 'تعارض يحتاج قرار'],
};
// States whose chip shows itself even with changes waiting.
const CHIP_OVER_PENDING = ['syncing', 'conflict', 'error'];

// Why no cycle can run now: the state to show, or null.
function syncBlocked() {
  if (!S.session) return 'signedout';
  if (!S.company || !S.online) return 'offline';
  return null;
}

export async function syncNow(silent = false) {
  const blocked = syncBlocked();
  if (blocked) { setSyncState(blocked); return { ok: false, error: blocked }; }
  if (S.syncing) {
    SYNC.again = true;
    if (!silent) SYNC.againLoud = true;
    return { ok: false, error: 'busy' };
  }
  S.syncing = true;
  setSyncState('syncing');
  let result;
  try {
    const pushed = await pushAll(!silent);
    const { applied } = await pullAll();
    result = { ok: true, pushed, applied };
  } catch (e) {
    result = { ok: false, error: (e && e.message) || String(e) };
  }
  S.syncing = false;
  endCycle(result, silent);
  if (SYNC.again) {
    const loud = SYNC.againLoud;
    SYNC.again = false;
    SYNC.againLoud = false;
    syncNow(!loud);
  }
  return result;
}

function endCycle(result, silent) {
  if (!result.ok) {
    setSyncState('error', result.error);
    if (!silent) toast('تعذرت المزامنة: ' + result.error, 'bad');
    return;
  }
  setSyncState(S.conflicts.length ? 'conflict' : 'idle');
  saveNow();
  if (!silent) reportCycle(result.pushed);
  DRAWING.rerenderIfNeeded();
}

// The toast of a cycle the person started: what was sent, or the records the cloud refused.
function reportCycle(pushed) {
  if (PUSH_FAILED.size) {
    const [first] = PUSH_FAILED.values();
    toast('تعذر رفع ' + PUSH_FAILED.size + ' سجل: ' + first.message, 'bad');
    return;
  }
  toast('تمت المزامنة' + (pushed ? ' (رُفع ' + pushed + ' تغيير)' : ''), 'ok');
}

export function schedulePush() {
  const blocked = syncBlocked();
  if (blocked) { setSyncState(blocked); return; }
  clearTimeout(SYNC.timer);
  SYNC.timer = setTimeout(() => { SYNC.timer = null; syncNow(true); }, PUSH_DELAY_MS);
}
// A local write, once saved, is sent when an account is signed in.
onLocalWrite(() => { if (S.session) schedulePush(); });

export function pendingCount() {
  if (!S.db) return 0;
  return S.dirty.size + (isOwnerRole() && settingsPending() ? 1 : 0);
}

export function syncChip(state) {
  const pending = pendingCount();
  if (pending && !CHIP_OVER_PENDING.includes(state)) {
    return ['warn', (S.online ? '' : 'بدون إنترنت · ') + 'غير مُرسل ' + pending];
  }
  return Object.prototype.hasOwnProperty.call(SYNC_CHIP, state) ? SYNC_CHIP[state] : ['gray', String(state)];
}

// The views of the sync state (the shell's chip and bar), told of every change of it.
const SYNC_STATE_VIEWS = [];
export function onSyncState(show) { SYNC_STATE_VIEWS.push(show); }

export function setSyncState(state, message) {
  S.syncState = state;
  S.syncMsg = message || '';
  for (const show of SYNC_STATE_VIEWS) show(state);
}
