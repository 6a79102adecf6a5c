'use strict';
// Warm-up of the ledger. Right after the dataset was loaded, the move table and the invoice
// amounts are read a slice at a time while the page is idle, then the key figures are worked out once, so the first
// screen that asks for a figure finds them built. Each slice goes through the same memo as the
// readers, so a change made in between is taken in the usual way.

import { coll } from '../core/collections.js';
import { S } from '../core/state.js';
import { isApproved } from './common.js';
import { emptyFacts, invoiceFactsAt } from './figures.js';
import { kpis } from './key-figures.js';
import { LEDGER } from './memo.js';
import { extendMoveTable, freshMoveTable, moveTable } from './move-table.js';

const WARM = { run: 0, facts: null, next: 0, moveSlice: 10000, invoiceSlice: 2500 };

// One slice of the warm-up; true once everything is built.
function warmLedgerStep() {
  if (!S.db) return true;
  const moves = coll('stockmoves');
  let t = LEDGER.table;
  if (!t || t.arr !== moves) t = freshMoveTable(moves);
  else if (!t.checked || t.n > moves.length) { moveTable(); return false; }
  if (t.n < moves.length) { extendMoveTable(t, Math.min(moves.length, t.n + WARM.moveSlice)); return false; }
  const invoices = coll('invoices');
  if (LEDGER.facts.arr !== invoices) LEDGER.facts = emptyFacts(invoices);
  if (WARM.facts !== LEDGER.facts) { WARM.facts = LEDGER.facts; WARM.next = 0; }
  if (WARM.next < invoices.length) {
    const end = Math.min(invoices.length, WARM.next + WARM.invoiceSlice);
    for (let i = WARM.next; i < end; i++) if (isApproved(invoices[i])) invoiceFactsAt(i, invoices[i]);
    WARM.next = end;
    return false;
  }
  kpis();
  return true;
}

// Starts the warm-up in idle time (a later start replaces an earlier one); the promise settles
// when it is done or replaced.
export function warmLedger() {
  const run = ++WARM.run;
  WARM.facts = null;
  const idle = typeof requestIdleCallback === 'function'
    ? (fn) => requestIdleCallback(fn, { timeout: 500 }) : (fn) => setTimeout(() => fn(null), 0);
  return new Promise((resolve) => {
    const slice = (deadline) => {
      if (run !== WARM.run) { resolve(false); return; }
      let done = true;
      try {
        do done = warmLedgerStep(); while (!done && deadline && !deadline.didTimeout && deadline.timeRemaining() > 10);
      } catch (e) {
        console.warn('ledger warm-up', e);
        done = true;
      }
      if (done) resolve(true); else idle(slice);
    };
    idle(slice);
  });
}
