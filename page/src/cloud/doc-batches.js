'use strict';
// The document store's calls that synchronisation uses: writes committed together, each with
// its own precondition; many reads in one request; and structured queries. Every write also stamps `syncedAt` with the service's time of the request.

const SYNCED_AT = 'syncedAt';
const WRITE_BATCH = 100;
const READ_BATCH = 100;

// The resource name of a document path ("projects/…/documents/companies/…").
function docName(path) {
  const base = fsBase();
  return base.slice(base.indexOf('/v1/') + 4) + '/' + path;
}

function pathOfName(name) {
  const marker = '/documents/';
  const text = String(name || '');
  const at = text.indexOf(marker);
  return at < 0 ? text : text.slice(at + marker.length);
}

// An authorised POST to a method of the document store ("…/documents:batchWrite",
// "…/documents/companies/x:runQuery"), sent again once after a refused token.
async function fsCall(path, method, body) {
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

// One write of a document's fields (an update mask of the body's fields, so fields the body
// lacks keep their cloud value), with the server time under `syncedAt`. `known`: the update
// time this device last saw, the precondition; without it the document must not exist yet.
function cloudWrite(path, data, kind, known) {
  const body = encDoc(data, kind);
  return {
    update: { name: docName(path), fields: body.fields },
    updateMask: { fieldPaths: Object.keys(body.fields).map(fieldPath) },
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
// together in one commit; a commit refused for any of them is sent again one write at a time, so
// that each answers for itself.
async function sendWrites(writes) {
  const out = [];
  for (let i = 0; i < writes.length; i += WRITE_BATCH) {
    const part = writes.slice(i, i + WRITE_BATCH);
    const together = await commitWrites(part);
    if (together) { out.push(...together); continue; }
    for (const w of part) out.push((await commitWrites([w]))[0]);
  }
  return out;
}

// One commit: the answers of its writes; null when a commit of several was refused.
async function commitWrites(writes) {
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
async function readDocs(paths) {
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
async function runQuery(parent, structuredQuery) {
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
