'use strict';
// Document numbers unique across the devices of a company. Each device reserves blocks of
// numbers per kind from the company's counter document of that kind (an atomic increment of its
// `last` number) and numbers its documents from them; blocks are refilled ahead while the network
// is up. A device past its blocks without network numbers as a device of no company does, and a
// number two documents then share is listed with both documents.

import { myRole } from '../core/member-roles.js';
import { useReservedNumbers } from '../core/records.js';
import { highestSeq } from '../core/seq-scan.js';
import { S, lsGet, lsRemove, lsSet } from '../core/state.js';
import { docName, fsCall } from './doc-batches.js';
import { fsError } from './documents.js';
import { companyId } from './endpoints.js';

const NUMBER_BLOCK = 50;
const NUMBER_REFILL_BELOW = 25;
// The most the cloud lets one commit raise a counter by; a device whose numbers lie further
// above the counter reaches them over several refills.
const COUNTER_RAISE_MAX = 100000;
const NUMBER_BLOCKS_KEY = 'zelta.numbers.v1';

const SELLING_ROLES = ['owner', 'sales', 'cashier'];
// The roles that write the documents of each kind of number (the cloud's rules say the same).
const NUMBER_WRITERS = {
  customer: SELLING_ROLES, sales: SELLING_ROLES, receipt: SELLING_ROLES, expense: SELLING_ROLES,
  income: SELLING_ROLES, returns: SELLING_ROLES,
  supplier: ['owner'], product: ['owner'], warehouse: ['owner'], purchase: ['owner'], payment: ['owner'],
  transfer: ['owner'], count: ['owner'],
};

// Where the numbers of a kind show, for the numbers handed out before the counter existed.
const NUMBER_PLACES = {
  sales: () => ({ coll: 'invoices', field: 'number', prefix: 'S-' + new Date().getFullYear() + '-' }),
  purchase: () => ({ coll: 'invoices', field: 'number', prefix: 'P-' + new Date().getFullYear() + '-' }),
};

const NUMBERS = { refilling: null };

function counterPath(kind) { return 'companies/' + companyId() + '/counters/' + kind; }

// { company, blocks: { kind: [[from, to], ...] } } of this device.
function loadNumberBlocks() {
  let v;
  try { v = JSON.parse(lsGet(NUMBER_BLOCKS_KEY) || 'null'); } catch (e) { v = null; }
  return v && typeof v === 'object' && v.blocks && typeof v.blocks === 'object' ? v : { company: '', blocks: {} };
}

function storeNumberBlocks(v) {
  try { lsSet(NUMBER_BLOCKS_KEY, JSON.stringify(v)); } catch (e) { console.warn('number blocks not stored', e); }
}

export function forgetNumberBlocks() { lsRemove(NUMBER_BLOCKS_KEY); }

function companyBlocks() {
  const v = loadNumberBlocks();
  return v.company === companyId() ? v : { company: companyId(), blocks: {} };
}

function numbersLeft(blocks, kind) {
  return (blocks[kind] || []).reduce((n, [from, to]) => n + Math.max(0, to - from + 1), 0);
}

// The next reserved number of the kind, or null outside a company or past its blocks.
function takeReservedNumber(kind) {
  if (!S.session || !companyId() || !NUMBER_WRITERS[kind]) return null;
  const v = companyBlocks();
  const list = v.blocks[kind] || [];
  while (list.length && list[0][0] > list[0][1]) list.shift();
  if (!list.length) return null;
  const n = list[0][0]++;
  v.blocks[kind] = list;
  storeNumberBlocks(v);
  if (numbersLeft(v.blocks, kind) < NUMBER_REFILL_BELOW && S.online) {
    refillNumberBlocks().catch((e) => console.warn('number blocks', e.message));
  }
  return n;
}
useReservedNumbers((kind) => takeReservedNumber(kind));

// The highest number of the kind this device knows of: its counter, and for invoices the
// numbers of this year's invoices it holds.
function numberFloor(kind) {
  const counter = Number(S.db.settings.counters && S.db.settings.counters[kind]) || 0;
  const where = NUMBER_PLACES[kind] && NUMBER_PLACES[kind]();
  return Math.max(counter, where ? highestSeq(where.coll, where.field, where.prefix) : 0);
}

function incrementWrite(kind, by) {
  return { transform: { document: docName(counterPath(kind)), fieldTransforms: [{ fieldPath: 'last', increment: { integerValue: String(by) } }] } };
}

// Raises the counters of the kinds by the amounts in one commit; answers each kind's new last
// number.
async function raiseCounters(amounts) {
  const kinds = Object.keys(amounts);
  const ans = await fsCall('', 'commit', { writes: kinds.map((k) => incrementWrite(k, amounts[k])) });
  if (!ans.ok) throw new Error(fsError(ans));
  const results = (ans.body && ans.body.writeResults) || [];
  const out = {};
  kinds.forEach((k, i) => {
    const t = results[i] && results[i].transformResults && results[i].transformResults[0];
    out[k] = Number(t && t.integerValue);
  });
  return out;
}

// Reserves a block for every kind this member numbers whose blocks run low. A block that would
// start at or below a number the device already knows is reserved again above it (numbers given
// before the company counted them).
export async function refillNumberBlocks() {
  if (NUMBERS.refilling) return NUMBERS.refilling;
  NUMBERS.refilling = reserveLowKinds().finally(() => { NUMBERS.refilling = null; });
  return NUMBERS.refilling;
}

async function reserveLowKinds() {
  if (!S.session || !companyId() || !S.online) return 0;
  const company = companyId();
  const role = myRole();
  const held = companyBlocks().blocks;
  const low = Object.keys(NUMBER_WRITERS).filter((k) => NUMBER_WRITERS[k].includes(role) && numbersLeft(held, k) < NUMBER_REFILL_BELOW);
  if (!low.length) return 0;
  const amounts = {};
  for (const k of low) amounts[k] = NUMBER_BLOCK;
  const tops = await raiseCounters(amounts);
  const added = {};
  const again = {};
  for (const k of low) {
    const floor = numberFloor(k);
    if (tops[k] - NUMBER_BLOCK < floor) again[k] = Math.min(floor + NUMBER_BLOCK - tops[k], COUNTER_RAISE_MAX);
    else added[k] = [tops[k] - NUMBER_BLOCK + 1, tops[k]];
  }
  if (Object.keys(again).length) {
    const tops2 = await raiseCounters(again);
    for (const k of Object.keys(again)) added[k] = [Math.max(tops2[k] - again[k] + 1, numberFloor(k) + 1), tops2[k]];
  }
  if (companyId() !== company) return 0;
  // Numbers taken while the request was under way are in the stored blocks: add to those.
  const v = companyBlocks();
  for (const [k, [from, to]] of Object.entries(added)) {
    if (Number.isFinite(from) && Number.isFinite(to) && from <= to) v.blocks[k] = (v.blocks[k] || []).concat([[from, to]]);
  }
  storeNumberBlocks(v);
  return Object.keys(added).length;
}
