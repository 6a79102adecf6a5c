'use strict';
// Invoices returned beyond what they sold, found after a pull: each is listed among the
// conflicts of the owner's devices with its figures (sold, returned in all, the excess), to be
// settled by reversing the excess or keeping it (cloud/conflict-choice.js).

import { isOwnerRole } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { overReturns } from '../ledger/returns.js';
import { listConflict, setConflicts } from './conflicts.js';

function overEntry(o) {
  return {
    coll: 'returns', id: o.ret.id, local: JSON.parse(JSON.stringify(o.ret)), remote: null,
    over: {
      invoiceId: o.invoice.id, invoiceNumber: o.invoice.number || '', returnNumber: o.ret.number || '', cancelled: o.cancelled,
      lines: o.lines.map((l) => ({ productId: l.productId, name: l.name, sold: l.sold, returned: l.returned, excess: l.excess })),
    },
  };
}

// The over-returns listed anew: those settled meanwhile (here or on another device) leave the
// list; a return already listed for a conflict of its own copies is not listed twice.
export function listOverReturns() {
  const others = S.conflicts.filter((c) => !c.over);
  if (others.length !== S.conflicts.length) setConflicts(others);
  if (!isOwnerRole()) return;
  for (const o of overReturns()) {
    if (!others.some((c) => c.coll === 'returns' && c.id === o.ret.id)) listConflict(overEntry(o));
  }
}
