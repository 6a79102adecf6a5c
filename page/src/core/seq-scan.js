'use strict';
// The highest number of each kind of document number, from a scan of its collection, and the
// scans forgotten when a record they read changes.

import { coll } from './collections.js';
import { escapeRe } from './values.js';

// The scan behind each kind of number is kept per collection, field and prefix and carried on
// over records appended since; a change to an earlier record, or a new list, scans again.
export const SEQ_SCAN = new Map();

export function highestSeq(collection, field, prefix) {
  if (!collection) return 0;
  const list = coll(collection);
  const key = collection + '\u0000' + field + '\u0000' + prefix;
  let scan = SEQ_SCAN.get(key);
  if (!scan || scan.list !== list || scan.upTo > list.length) {
    scan = { coll: collection, list, upTo: 0, max: 0, re: new RegExp('^' + escapeRe(prefix) + '(\\d+)$') };
    SEQ_SCAN.set(key, scan);
  }
  for (let i = scan.upTo; i < list.length; i++) {
    const r = list[i];
    const v = r && r[field];
    const m = scan.re.exec(v === null || v === undefined ? '' : String(v));
    if (m) { const n = parseInt(m[1], 10); if (n > scan.max) scan.max = n; }
  }
  scan.upTo = list.length;
  return scan.max;
}

// A noted change to a record that an earlier scan has already read makes that scan start over.
export function forgetSeqScans(name, id) {
  for (const [key, scan] of SEQ_SCAN) {
    if (scan.coll !== name) continue;
    const list = scan.list;
    let fresh = id !== undefined && id !== '';
    if (fresh) {
      fresh = false;
      for (let i = list.length - 1; i >= scan.upTo; i--) if (list[i] && list[i].id === id) { fresh = true; break; }
    }
    if (!fresh) SEQ_SCAN.delete(key);
  }
}
