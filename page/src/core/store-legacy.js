'use strict';
// The dataset of earlier versions, kept whole under one local-storage key: read for the
// import, and kept aside when it cannot be read (as an unreadable journal is).

import { DB_KEY, DIRTY_KEY, lsGet, lsRemove, lsSet, mergeStored, parseQueueText } from './state.js';

// Reads the legacy local-storage dataset: null when there is none or it cannot be read (then
// its text is kept aside, never overwritten).
export function readLegacy() {
  const text = lsGet(DB_KEY);
  if (text === null) return null;
  try {
    return { db: mergeStored(JSON.parse(text)), dirty: parseQueueText(lsGet(DIRTY_KEY)) };
  } catch (e) {
    console.error('load failed', e);
    return { unreadable: text };
  }
}

// Keeps a stored text that cannot be read under `aside` (or a dated key beside it, never over
// an earlier copy), and removes it from `key` only once the copy is written.
export function keepAside(text, key, aside) {
  let to = aside;
  if (lsGet(to) !== null) to = aside + '.' + Date.now();
  try { lsSet(to, text); lsRemove(key); } catch (e) {
    // No room for a copy: the text stays where it is, and this store never writes that key.
  }
}
