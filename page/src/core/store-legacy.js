'use strict';
// The dataset of earlier versions, kept whole under one local-storage key: read for the
// import, and kept aside when it cannot be read.

// Reads the legacy local-storage dataset: null when there is none or it cannot be read (then
// its text is kept aside, never overwritten).
function readLegacy() {
  const text = lsGet(DB_KEY);
  if (text === null) return null;
  try {
    return { db: mergeStored(JSON.parse(text)), dirty: parseQueueText(lsGet(DIRTY_KEY)) };
  } catch (e) {
    console.error('load failed', e);
    return { unreadable: text };
  }
}

function keepAside(text) {
  let key = UNREADABLE_KEY;
  if (lsGet(key) !== null) key = UNREADABLE_KEY + '.' + Date.now();
  try { lsSet(key, text); lsRemove(DB_KEY); } catch (e) {
    // No room for a copy: the text stays where it is, and this store never writes that key.
  }
}
