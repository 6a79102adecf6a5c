'use strict';
// The journal: when the page is hidden or unloaded, the records not yet committed are written
// synchronously to local storage, and laid over the stored dataset at the next load.

// The synchronous safety net for hidden and unload: the records changed since the last write
// and those of writes still in flight, which may not complete once the page is gone.
function writeJournal() {
  if (STORE.mode !== 'idb' || !S.db) return;
  if (!hasUnsaved() && STORE.batches.size === 0) return;
  try {
    const wanted = new Map();
    const add = (cov) => {
      for (const [c, ids] of cov) {
        if (ids === null) { wanted.set(c, null); continue; }
        if (wanted.get(c) === null) continue;
        const set = wanted.get(c) || new Set();
        for (const id of ids) set.add(id);
        wanted.set(c, set);
      }
    };
    for (const b of STORE.batches) add(b);
    const current = coveredIds(STORE.all, STORE.notes);
    for (const c of STORE.rewrite) current.set(c, null);
    add(current);
    const recs = {};
    for (const [c, ids] of wanted) {
      if (!ids) continue; // a whole collection is too large for the journal
      for (const id of ids) {
        const p = positionOf(c, id);
        if (p >= 0) (recs[c] ||= []).push(S.db[c][p]);
      }
    }
    const journal = { at: nowISO(), settings: S.db.settings, top: topFields(S.db), recs, dirty: Array.from(S.dirty) };
    lsSet(JOURNAL_KEY, JSON.stringify(journal));
  } catch (e) { /* the store is full or refused: the IndexedDB write still runs */ }
}

function clearJournal() {
  if (!hasUnsaved() && STORE.batches.size === 0) lsRemove(JOURNAL_KEY);
}

// Applies a journal left by an earlier page over the dataset read from IndexedDB.
function applyJournal(db, dirty) {
  const text = lsGet(JOURNAL_KEY);
  if (!text) return false;
  let j;
  try { j = JSON.parse(text); } catch (e) { return false; }
  if (!j || typeof j !== 'object') return false;
  if (j.settings && typeof j.settings === 'object') db.settings = j.settings;
  if (j.top && typeof j.top === 'object') Object.assign(db, j.top);
  for (const [name, list] of Object.entries(j.recs || {})) {
    if (!COLLECTIONS.includes(name) || !Array.isArray(db[name]) || !Array.isArray(list)) continue;
    const idx = new Map(db[name].map((r, i) => [r && r.id, i]));
    for (const r of list) {
      if (!r || r.id === undefined) continue;
      const i = idx.get(r.id);
      if (i === undefined) { idx.set(r.id, db[name].length); db[name].push(r); } else if ((num(r.rev) >= num(db[name][i].rev))) db[name][i] = r;
    }
  }
  if (Array.isArray(j.dirty)) for (const k of filterQueue(j.dirty)) dirty.add(k);
  if (db.audit.length > AUDIT_CAP) db.audit.splice(0, db.audit.length - AUDIT_CAP);
  return true;
}
