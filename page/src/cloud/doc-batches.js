'use strict';
// The document store's calls that synchronisation uses: writes committed together, each with
// its own precondition; many reads in one request; and structured queries. Every write also
// stamps `syncedAt` with the service's time of its request.

import { decodeDoc, fsError } from './documents.js';
import { encDoc } from './encoding.js';
import { fsBase } from './endpoints.js';
import { apiFetch, pathURL, refreshToken, token } from './session.js';

export const SYNCED_AT = 'syncedAt';
const WRITE_BATCH = 100;
const READ_BATCH = 100;

// The resource name of a document path ("projects/…/documents/companies/…").
export function docName(path) {
  const base = fsBase();
  return base.slice(base.indexOf('/v1/') + 4) + '/' + path;
}

function pathOfName(name) {
  const marker = '/documents/';
  const text = String(name || '');
  const at = text.indexOf(marker);
  return at < 0 ? text : text.slice(at + marker.length);
}

// An authorised POST to a method of the document store ("…/documents:commit",
// "…/documents/companies/x:runQuery"), sent again once after a refused token.
export async function fsCall(path, method, body) {
  const url = fsBase() + (path ? '/' + pathURL(path) : '') + ':' + method;
  const send = async () => apiFetch(url, {
    method: 'POST',
    headers: { Authorization: 'Bearer ' + await token(), 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const first = await send();
  if (first.status !== 401) return first;
  await refreshToken();
  return send();
}

// A field name as a field path: plain names as they are, others in back quotes.
function fieldPath(name) {
  return /^[A-Za-z_][A-Za-z_0-9]*$/.test(name) ? name : '`' + name.replace(/[`\\]/g, '\\$&') + '`';
}

// One write of a document: the record as the device holds it, whole (no update mask, so a field
// the device no longer has, such as a `reversedBy` taken away by cancelling a reversal, is
// removed in the cloud too), with the server time under `syncedAt`. `known`: the update time
// this device last saw, the precondition, so the write replaces only the version the device has
// taken in; without it the document must not exist yet.
export function cloudWrite(path, data, kind, known) {
  const body = encDoc(data, kind);
  return {
    update: { name: docName(path), fields: body.fields },
    updateTransforms: [{ fieldPath: SYNCED_AT, setToServerValue: 'REQUEST_TIME' }],
    currentDocument: known ? { updateTime: known } : { exists: false },
  };
}

// Outcome of a refused write by the service's error status; another refusal raises.
const WRITE_REFUSALS = {
  FAILED_PRECONDITION: 'stale', ALREADY_EXISTS: 'stale', NOT_FOUND: 'stale',
  PERMISSION_DENIED: 'denied', INVALID_ARGUMENT: 'invalid',
};

// Sends the writes; answers one { outcome, updateTime, message } per write, in order. Writes go
// together in one commit. When a commit is refused for one of them, their documents are read:
// a write whose precondition the cloud's copy fails is `stale` (the copy read goes into
// `readBack`, by path), and the others are committed again, split in halves until each refused
// write answers for itself.
export async function sendWrites(writes, readBack = new Map()) {
  const out = new Array(writes.length);
  for (let i = 0; i < writes.length; i += WRITE_BATCH) {
    const part = [];
    for (let k = i; k < Math.min(i + WRITE_BATCH, writes.length); k++) part.push(k);
    const together = await commitWrites(part.map((k) => writes[k]));
    if (together) { part.forEach((k, j) => { out[k] = together[j]; }); continue; }
    const docs = await readDocs(part.map((k) => pathOfName(writes[k].update.name)));
    const rest = [];
    for (const k of part) {
      const path = pathOfName(writes[k].update.name);
      const doc = docs.get(path) ?? null;
      if (preconditionFails(writes[k], doc)) { out[k] = { outcome: 'stale', message: '' }; readBack.set(path, doc); } else rest.push(k);
    }
    await commitHalves(rest, writes, out);
  }
  return out;
}

async function commitHalves(list, writes, out) {
  if (!list.length) return;
  const together = await commitWrites(list.map((k) => writes[k]));
  if (together) { list.forEach((k, j) => { out[k] = together[j]; }); return; }
  const mid = list.length >> 1;
  await commitHalves(list.slice(0, mid), writes, out);
  await commitHalves(list.slice(mid), writes, out);
}

// An update time as the service writes it, without trailing zeros of its fraction.
function instantText(t) { return String(t || '').replace(/(\.\d*?)0+Z$/, '$1Z').replace(/\.Z$/, 'Z'); }

// Whether the cloud's copy (null: none) fails the write's precondition.
function preconditionFails(write, doc) {
  const pre = write.currentDocument || {};
  if (pre.exists === false) return doc !== null;
  if (pre.updateTime) return doc === null || instantText(doc.__updateTime) !== instantText(pre.updateTime);
  return false;
}

// One commit: the answers of its writes; null when a commit of several was refused.
export async function commitWrites(writes) {
  const ans = await fsCall('', 'commit', { writes });
  if (ans.ok) {
    const results = (ans.body && ans.body.writeResults) || [];
    return writes.map((w, i) => ({ outcome: 'ok', updateTime: results[i] && results[i].updateTime, message: '' }));
  }
  const status = ans.body && ans.body.error && ans.body.error.status;
  const outcome = Object.prototype.hasOwnProperty.call(WRITE_REFUSALS, status) ? WRITE_REFUSALS[status] : null;
  if (!outcome) throw new Error(fsError(ans));
  if (writes.length > 1) return null;
  return [{ outcome, message: fsError(ans) }];
}

// Reads documents by path: a map of path to the decoded document with `__updateTime`, or null
// for one that does not exist.
export async function readDocs(paths) {
  const out = new Map();
  for (let i = 0; i < paths.length; i += READ_BATCH) {
    const part = paths.slice(i, i + READ_BATCH);
    const ans = await fsCall('', 'batchGet', { documents: part.map(docName) });
    if (!ans.ok) throw new Error(fsError(ans));
    for (const item of Array.isArray(ans.body) ? ans.body : []) {
      if (item.found) out.set(pathOfName(item.found.name), decodeDoc(item.found));
      else if (item.missing) out.set(pathOfName(item.missing), null);
    }
  }
  return out;
}

// Runs a structured query under a parent path; answers the documents and the service's time of
// the reading.
export async function runQuery(parent, structuredQuery) {
  const ans = await fsCall(parent, 'runQuery', { structuredQuery });
  if (!ans.ok) throw new Error(fsError(ans));
  const docs = [];
  let readTime = null;
  for (const item of Array.isArray(ans.body) ? ans.body : []) {
    if (item.readTime && !readTime) readTime = item.readTime;
    if (item.document) docs.push(item.document);
  }
  return { docs, readTime };
}
