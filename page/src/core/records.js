'use strict';
// Records and their stamps (insert, update, soft delete), document numbers and the audit trail.

function coll(name) { return (S.db && Array.isArray(S.db[name])) ? S.db[name] : []; }

function byId(name, id) { return coll(name).find((r) => r && r.id === id) || null; }

function active(name) { return coll(name).filter((r) => r && !r.deleted); }

// The collection a write appends to, put in place when the dataset lacks it.
function listFor(name) {
  if (!Array.isArray(S.db[name])) S.db[name] = [];
  return S.db[name];
}

function stamp(record, isNew) {
  const at = nowISO();
  record.rev = (Number(record.rev) || 0) + 1;
  record.updatedAt = at;
  if (isNew) {
    record.createdAt = at;
    record.createdBy = S.actorId || null;
  }
  return record;
}

function recordLabel(r) { return (r && (r.code || r.name || r.number)) || ''; }

function markDirty(name, id) {
  if (typeof invalidateLedger === 'function') invalidateLedger(name, id);
  queueKey(name, id);
  settingsPendingNow();
  saveLocal();
  if (S.session && typeof schedulePush === 'function') schedulePush();
}

// A whole dataset in place of the device's (a restore, its undoing, a company's fresh dataset):
// the queue given, every figure worked out again, everything written at the next save. The
// caller writes its own audit row.
function putDataset(db, queue) {
  replaceDataset(db, queue);
  invalidateLedger();
}

// A record taken in from elsewhere (the merge of a pull): a record new to the device is
// appended (the store sees appended records by itself), a known one takes the fields given and
// is noted. No stamp, no queue entry, no audit row, no push: it is the cloud's version already.
function takeInRecord(name, record, local) {
  if (!local) { listFor(name).push(record); return record; }
  Object.assign(local, record);
  noteChange(name, record.id);
  return local;
}

// The end of a take-in: the trail kept to its cap, the figures of the collections touched
// worked out again and, when anything was taken, the dataset written now.
function endTakeIn(touched, took) {
  if (touched.has('audit')) trimAudit();
  for (const name of touched) invalidateLedger(name);
  if (took) saveNow();
}

// The settings record in place of the device's (the cloud's, or merged with it).
function replaceSettings(next) {
  S.db.settings = next;
  noteChange('settings');
}

// The settings record waits to be sent (a record changed with it, or the settings themselves).
function settingsPendingNow() {
  S.db.settings.dirty = true;
  noteChange('settings');
}

// A settings record no longer waits to be sent (the cloud holds it, or will not take it).
function settingsSent(settings) {
  delete settings.dirty;
  noteChange('settings');
}

// Facts kept beside the collections on this device and never sent (`dataCompany`,
// `migratedInto`), with those the settings record carries (`migratedTo`); noted with the settings.
function markDataset(marks, settingsMarks) {
  Object.assign(S.db, marks);
  if (settingsMarks) Object.assign(S.db.settings, settingsMarks);
  noteChange('settings');
}

function insert(name, record) {
  stamp(record, true);
  listFor(name).push(record);
  markDirty(name, record.id);
  audit('create', name, record.id, recordLabel(record), null);
  return record;
}

function update(name, id, patch) {
  const r = byId(name, id);
  if (!r) return null;
  Object.assign(r, patch);
  stamp(r, false);
  markDirty(name, id);
  audit('update', name, id, recordLabel(r), null);
  return r;
}

function softDelete(name, id) {
  const r = byId(name, id);
  if (!r) return null;
  r.deleted = true;
  stamp(r, false);
  markDirty(name, id);
  audit('delete', name, id, recordLabel(r), null);
  return r;
}

// Where each kind's numbers live, so that the scan can see them.
const CODE_COLL = {
  customer: { coll: 'customers', field: 'code' },
  supplier: { coll: 'suppliers', field: 'code' },
  product: { coll: 'products', field: 'code' },
  warehouse: { coll: 'warehouses', field: 'code' },
  receipt: { coll: 'vouchers', field: 'number' },
  payment: { coll: 'vouchers', field: 'number' },
  expense: { coll: 'vouchers', field: 'number' },
  income: { coll: 'vouchers', field: 'number' },
  returns: { coll: 'returns', field: 'number' },
};

// The scan behind each kind of number is kept per collection, field and prefix and carried on
// over records appended since; a change to an earlier record, or a new list, scans again.
const SEQ_SCAN = new Map();

function highestSeq(collection, field, prefix) {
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
function forgetSeqScans(name, id) {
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

function takeSeq(kind, collection, field, prefix) {
  const st = S.db.settings;
  if (!st.counters || typeof st.counters !== 'object') st.counters = {};
  const cur = Number.isFinite(Number(st.counters[kind])) ? Number(st.counters[kind]) : 0;
  // In a company the device numbers from the blocks it reserved (the cloud unit; absent where
  // the core runs alone); otherwise, and past its blocks, after the highest number it knows.
  const reserved = typeof takeReservedNumber === 'function' ? takeReservedNumber(kind) : null;
  const next = reserved !== null ? reserved : Math.max(cur, highestSeq(collection, field, prefix)) + 1;
  st.counters[kind] = Math.max(cur, next);
  st.rev = (Number(st.rev) || 0) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  noteChange('settings');
  saveLocal();
  return next;
}

function nextCode(kind, prefix) {
  const where = CODE_COLL[kind];
  const n = takeSeq(kind, where ? where.coll : null, where ? where.field : null, prefix);
  return prefix + String(n).padStart(4, '0');
}

function nextInvoiceNo(type) {
  const kind = type === 'sale' ? 'sales' : 'purchase';
  const prefix = (type === 'sale' ? 'S-' : 'P-') + new Date().getFullYear() + '-';
  return prefix + String(takeSeq(kind, 'invoices', 'number', prefix)).padStart(5, '0');
}

function mergeCounters(local, remote) {
  const out = Object.assign({}, remote || {});
  const val = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  for (const k of Object.keys(local || {})) out[k] = Math.max(val(local[k]), val(out[k]));
  return out;
}

const AUDIT_CAP = 2000;

function auditActor() {
  if (S.actorId) return S.actorId;
  if (S.session && S.session.email) return S.session.email;
  return 'system';
}

function audit(action, collection, refId, label, detail) {
  const at = nowISO();
  const row = { id: uid('a_'), ts: at, actor: auditActor(), action, coll: collection, refId,
    label: label || '', detail: detail === undefined ? null : detail, rev: 1, updatedAt: at };
  listFor('audit').push(row);
  queueKey('audit', row.id);
  trimAudit();
  saveLocal();
  return row;
}

// Keeps the newest AUDIT_CAP rows; in a company, a row still waiting to be sent stays.
function trimAudit() {
  const trail = S.db.audit;
  let over = trail.length - AUDIT_CAP;
  if (over <= 0) return;
  const waiting = S.company ? (r) => S.dirty.has('audit/' + r.id) : () => false;
  const kept = [];
  for (const r of trail) {
    if (over > 0 && !waiting(r)) over--; else kept.push(r);
  }
  trail.splice(0, trail.length, ...kept);
}
