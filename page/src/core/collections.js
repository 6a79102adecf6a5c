'use strict';
// Reading the records: a collection's list, a record by id, the records not deleted, and an index
// of the records by id.

import { S } from './state.js';

export function coll(name) { return (S.db && Array.isArray(S.db[name])) ? S.db[name] : []; }

export function byId(name, id) { return coll(name).find((r) => r && r.id === id) || null; }

export function active(name) { return coll(name).filter((r) => r && !r.deleted); }

// Records of the dataset by id, built per collection on first use and kept up as records are
// appended; rebuilt when the collection changed length behind its back.
export function recordIndex() {
  const maps = new Map();
  const build = (coll) => {
    const list = S.db[coll] || [];
    const map = new Map();
    for (const r of list) if (r && r.id !== undefined) map.set(r.id, r);
    const entry = { map, len: list.length };
    maps.set(coll, entry);
    return entry;
  };
  return {
    find(coll, id) {
      let entry = maps.get(coll) || build(coll);
      let r = entry.map.get(id);
      if (!r && entry.len !== (S.db[coll] || []).length) { entry = build(coll); r = entry.map.get(id); }
      return r || null;
    },
    append(coll, record) {
      const entry = maps.get(coll) || build(coll);
      S.db[coll].push(record);
      entry.map.set(record.id, record);
      entry.len = S.db[coll].length;
    },
  };
}
