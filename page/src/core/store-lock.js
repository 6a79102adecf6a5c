'use strict';
// One window writes the store at a time: a window holds a lock for its whole life before it
// reads the dataset. A second window of the same profile shows that the program is open in
// another window and writes nothing until the person takes over there, once the other window
// is closed.

import { DRAWING } from './drawing.js';
import { toast } from './toast.js';

const STORE_LOCK_NAME = 'zelta.store';
const STORE_LOCK = { held: false };
// A reload gives the lock up a moment after the new page has started: waited for this long.
const STORE_LOCK_GRACE = 1500;
// A window closed just before the person takes over here may still hold the lock a moment.
const STORE_LOCK_TAKE_OVER_WAIT = 4000;

export function storeLockHeld() { return STORE_LOCK.held; }

function locksOffered() {
  return typeof navigator !== 'undefined' && navigator.locks && typeof navigator.locks.request === 'function';
}

// Asks for the lock, waiting up to `waitMs` (not at all when 0); true once this window holds it.
// The lock is kept until the page goes away.
function requestStoreLock(waitMs) {
  if (!locksOffered()) { STORE_LOCK.held = true; return Promise.resolve(true); }
  return new Promise((resolve) => {
    const opts = { mode: 'exclusive' };
    let timer = null;
    if (waitMs > 0) {
      const ac = new AbortController();
      opts.signal = ac.signal;
      timer = setTimeout(() => ac.abort(), waitMs);
    } else {
      opts.ifAvailable = true;
    }
    navigator.locks.request(STORE_LOCK_NAME, opts, (lock) => {
      clearTimeout(timer);
      if (!lock) { resolve(false); return undefined; }
      STORE_LOCK.held = true;
      resolve(true);
      return new Promise(() => {});
    }).catch(() => resolve(false));
  });
}

export async function takeStoreLock() {
  if (STORE_LOCK.held) return;
  if (await requestStoreLock(0) || await requestStoreLock(STORE_LOCK_GRACE)) return;
  for (;;) {
    await DRAWING.otherWindowNotice();
    if (await requestStoreLock(STORE_LOCK_TAKE_OVER_WAIT)) return;
    toast('البرنامج ما زال مفتوحاً في النافذة الأخرى. أغلقها أولاً.', 'bad');
  }
}
