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
import { loadSyncMeta, saveSyncMeta } from './sync-meta.js';

const PUSH_DELAY_MS = 1800;
const SYNC = { timer: null, again: false, againLoud: false, shown: null };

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

// One cycle: push, then pull, then the state it ends in. A cycle asked for meanwhile runs once
// after it (loud when any of those asking was).
export async function syncNow(silent = false) {
  const blocked = syncBlocked();
  if (blocked) { setSyncState(blocked); return { ok: false, error: blocked }; }
  if (S.syncing) return askAgain(silent);
  setSyncing(true);
  setSyncState('syncing');
  const result = await syncCycle(!silent);
  setSyncing(false);
  endCycle(result, silent);
  runAskedAgain();
  return result;
}

// The push and the pull over the sync metadata brought into memory once and written once.
async function syncCycle(retryFailed) {
  try {
    await loadSyncMeta();
    try {
      const pushed = await pushAll(retryFailed);
      const { applied } = await pullAll();
      return { ok: true, pushed, applied };
    } finally {
      await saveSyncMeta();
    }
  } catch (e) {
    return { ok: false, error: (e && e.message) || String(e) };
  }
}

// A synchronisation run is under way (a cycle, or the copy of a dataset into a company).
export function setSyncing(on) { S.syncing = on; }

function askAgain(silent) {
  SYNC.again = true;
  if (!silent) SYNC.againLoud = true;
  return { ok: false, error: 'busy' };
}

function runAskedAgain() {
  if (!SYNC.again) return;
  const loud = SYNC.againLoud;
  SYNC.again = false;
  SYNC.againLoud = false;
  syncNow(!loud);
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

// The sync state and its message. Its views (the shell's chip and bar) hear of it when what it
// shows changes: the state, the message, the changes waiting, the network, the session or the
// conflicts. Answers whether they heard.
const SYNC_STATE_VIEWS = [];
export function onSyncState(show) { SYNC_STATE_VIEWS.push(show); }

export function setSyncState(state, message) {
  S.syncState = state;
  S.syncMsg = message || '';
  const shown = [state, S.syncMsg, pendingCount(), S.online, !!S.session, S.conflicts.length].join('\u0000');
  if (shown === SYNC.shown) return false;
  SYNC.shown = shown;
  for (const show of SYNC_STATE_VIEWS) show(state);
  return true;
}
