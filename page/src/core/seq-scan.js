'use strict';
// The highest number of each kind of document number and the numbers its documents hold, from a
// scan of its collection, and the scans forgotten when a record they read changes.

import { coll } from './collections.js';
import { escapeRe } from './values.js';

// The scan behind each kind of number is kept per collection, field and prefix and carried on
// over records appended since; a change to an earlier record, or a new list, scans again.
export const SEQ_SCAN = new Map();

function scanSeqs(collection, field, prefix) {
  const list = coll(collection);
  const key = collection + '\u0000' + field + '\u0000' + prefix;
  let scan = SEQ_SCAN.get(key);
  if (!scan || scan.list !== list || scan.upTo > list.length) {
    scan = { coll: collection, list, upTo: 0, max: 0, held: new Set(), re: new RegExp('^' + escapeRe(prefix) + '(\\d+)$') };
    SEQ_SCAN.set(key, scan);
  }
  for (let i = scan.upTo; i < list.length; i++) {
    const r = list[i];
    const v = r && r[field];
    const m = scan.re.exec(v === null || v === undefined ? '' : String(v));
    if (m) {
      const n = parseInt(m[1], 10);
      if (n > scan.max) scan.max = n;
      scan.held.add(n);
    }
  }
  scan.upTo = list.length;
  return scan;
}

export function highestSeq(collection, field, prefix) {
  return collection ? scanSeqs(collection, field, prefix).max : 0;
}

// Whether a document of the collection holds the number `n` after the prefix (a deleted or
// cancelled one too: its number stays taken).
export function seqHeld(collection, field, prefix, n) {
  return !!collection && scanSeqs(collection, field, prefix).held.has(n);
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
