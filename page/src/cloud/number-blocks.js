'use strict';
// Document numbers unique across the devices of a company. Each device reserves blocks of
// numbers per kind from the company's counter document of that kind (an atomic increment of its
// `last` number) and numbers its documents from them; blocks are refilled ahead while the network
// is up. The blocks are kept in the local store and written with the documents that took their
// numbers, so that a restart never gives a number again.
// A device past its blocks numbers under its own mark: "D" and a number of the company's sales
// counter reserved for the device alone with its first block ("S-2025-D7-00001"), so that two
// devices offline at once never give the same number. A device that has never reached the cloud
// in the company marks its numbers with random letters instead.

import { myRole } from '../core/member-roles.js';
import { useReservedNumbers } from '../core/records.js';
import { highestSeq } from '../core/seq-scan.js';
import { S } from '../core/state.js';
import { saveLocal } from '../core/store.js';
import { STORE, keepNumberBlocks } from '../core/store-state.js';
import { docName, fsCall } from './doc-batches.js';
import { fsError } from './documents.js';
import { companyId } from './endpoints.js';

// Numbers reserved at once, per kind (a till's day of sales without network stays within its
// block), refilled once fewer than half are left.
const NUMBER_BLOCK = { sales: 500, receipt: 100, expense: 100, income: 100, returns: 100, customer: 100 };
const NUMBER_BLOCK_OTHER = 50;
function blockSize(kind) { return NUMBER_BLOCK[kind] || NUMBER_BLOCK_OTHER; }
function refillBelow(kind) { return blockSize(kind) / 2; }
// The kind whose counter gives a device its mark: every role that numbers anything writes it.
const MARK_KIND = 'sales';
// The most the cloud lets one commit raise a counter by; a device whose numbers lie further
// above the counter reaches them over several refills.
const COUNTER_RAISE_MAX = 100000;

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

// { company, blocks: { kind: [[from, to], ...] }, mark, offline: { kind: last } } of this device:
// `mark` the device's mark in the numbers it gives past its blocks, `offline` the last of those
// per kind.
function emptyBlocks(company) { return { company, blocks: {}, mark: '', offline: {} }; }

function loadNumberBlocks() {
  const v = STORE.numbers;
  if (!v || typeof v !== 'object' || !v.blocks || typeof v.blocks !== 'object') return emptyBlocks('');
  if (typeof v.mark !== 'string') v.mark = '';
  if (!v.offline || typeof v.offline !== 'object') v.offline = {};
  return v;
}

// Written by the next save of the store, together with whatever changed with them.
function storeNumberBlocks(v) {
  keepNumberBlocks(v);
  saveLocal();
}

export function forgetNumberBlocks() { storeNumberBlocks(emptyBlocks('')); }

function companyBlocks() {
  const v = loadNumberBlocks();
  return v.company === companyId() ? v : emptyBlocks(companyId());
}

// Letters for a mark of a device that has not reached the cloud in the company.
function randomMark() {
  const letters = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
  const bytes = new Uint8Array(5);
  crypto.getRandomValues(bytes);
  return 'X' + Array.from(bytes, (b) => letters[b % letters.length]).join('');
}

function numbersLeft(blocks, kind) {
  return (blocks[kind] || []).reduce((n, [from, to]) => n + Math.max(0, to - from + 1), 0);
}

// The next reserved number of the kind; past its blocks { mark, n }, the device's next number
// under its mark; null outside a company.
function takeReservedNumber(kind) {
  if (!S.session || !companyId() || !NUMBER_WRITERS[kind]) return null;
  const v = companyBlocks();
  const list = v.blocks[kind] || [];
  while (list.length && list[0][0] > list[0][1]) list.shift();
  v.blocks[kind] = list;
  let out;
  if (list.length) {
    out = list[0][0]++;
  } else {
    if (!v.mark) v.mark = randomMark();
    const n = (Number(v.offline[kind]) || 0) + 1;
    v.offline[kind] = n;
    out = { mark: v.mark, n };
  }
  storeNumberBlocks(v);
  if (numbersLeft(v.blocks, kind) < refillBelow(kind) && S.online) {
    refillNumberBlocks().catch((e) => console.warn('number blocks', e.message));
  }
  return out;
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

// A mark is reserved with the first refill that can: the lowest number of the raise of the
// mark kind's counter, a number no other device is given.
function reservedMark(v) { return /^D\d+$/.test(v.mark); }

async function reserveLowKinds() {
  if (!S.session || !companyId() || !S.online) return 0;
  const company = companyId();
  const role = myRole();
  const start = companyBlocks();
  const held = start.blocks;
  const low = Object.keys(NUMBER_WRITERS).filter((k) => NUMBER_WRITERS[k].includes(role) && numbersLeft(held, k) < refillBelow(k));
  if (!low.length) return 0;
  const amounts = {};
  for (const k of low) amounts[k] = blockSize(k);
  const markWanted = !reservedMark(start) && NUMBER_WRITERS[MARK_KIND].includes(role);
  if (markWanted) amounts[MARK_KIND] = (amounts[MARK_KIND] || 0) + 1;
  const tops = await raiseCounters(amounts);
  const added = {};
  const again = {};
  let mark = '';
  if (markWanted && Number.isFinite(tops[MARK_KIND])) mark = 'D' + (tops[MARK_KIND] - amounts[MARK_KIND] + 1);
  for (const k of low) {
    const floor = numberFloor(k);
    const size = blockSize(k);
    if (tops[k] - size < floor) again[k] = Math.min(floor + size - tops[k], COUNTER_RAISE_MAX);
    else added[k] = [tops[k] - size + 1, tops[k]];
  }
  if (Object.keys(again).length) {
    const tops2 = await raiseCounters(again);
    for (const k of Object.keys(again)) added[k] = [Math.max(tops2[k] - again[k] + 1, numberFloor(k) + 1), tops2[k]];
  }
  if (companyId() !== company) return 0;
  // Numbers taken while the request was under way are in the stored blocks: add to those. The
  // numbers already given under a random mark keep it; the reserved mark counts on from them.
  const v = companyBlocks();
  for (const [k, [from, to]] of Object.entries(added)) {
    if (Number.isFinite(from) && Number.isFinite(to) && from <= to) v.blocks[k] = (v.blocks[k] || []).concat([[from, to]]);
  }
  if (mark && !reservedMark(v)) { v.mark = mark; v.offline = {}; }
  storeNumberBlocks(v);
  return Object.keys(added).length;
}
