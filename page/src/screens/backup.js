'use strict';
// The backup file and its restore. A restore is checked before anything is asked, a safety copy
// of the device's data is downloaded before anything is replaced, counters never go back, and in
// a company only the records newer than the device's copies are taken and queued. A file of
// another company's data is not restored into this one. The write is awaited: when it fails the
// previous dataset is put back.

import { registerActions, registerCalls } from '../core/actions.js';
import { COLLECTION_LABELS, labelOf } from '../core/labels.js';
import { isOwnerRole } from '../core/member-roles.js';
import { ensureOwnerActor, forgetActor, setActor } from '../core/profiles.js';
import { audit, putDataset } from '../core/records.js';
import {
  COLLECTIONS, LAST_BACKUP_KEY, S, lsGet, lsSet, mergeCounters, mergeStored,
} from '../core/state.js';
import { flushLocal, persistQueue, saveNow } from '../core/store.js';
import { noteRepairs, repairIds } from '../core/store-repair.js';
import { toast } from '../core/toast.js';
import { fmtNum, nowISO, num, todayISO } from '../core/values.js';
import { setConflicts } from '../cloud/conflicts.js';
import { requestFullPull } from '../cloud/pull.js';
import { schedulePush } from '../cloud/sync.js';
import { confirmBox } from '../shell/dialogs.js';
import { downloadBlob } from '../shell/download.js';
import { permGuard } from '../shell/notices.js';
import { render } from '../shell/render.js';

const BACKUP_APP = 'ZELTA';
const BACKUP_VERSION = 1;
const BAD_BACKUP = 'ملف غير صالح';
// The largest file a restore reads: a page cannot hold a text much longer than this, and a
// bigger file would end the page with no word.
const BACKUP_MAX_BYTES = 500 * 1024 * 1024;
// A restore replaces every record, the profiles and their rights included: it takes the rights
// of the owner profile (`restore` is a key no limited profile can hold).
const RESTORE_REFUSED = 'استعادة النسخة تحتاج صلاحيات المدير الرئيسي';
// A restore in a company merges the file's records into the company's cloud data: a file of
// another company's data would send that company's records into this one.
const OTHER_COMPANY = 'هذه النسخة من بيانات شركة أخرى، ولا تُستورد داخل هذه الشركة حتى لا تختلط بيانات الشركتين. ' +
  'ادخل الشركة التي أُخذت منها النسخة واستوردها هناك، أو سجّل الخروج لاستعادتها على هذا الجهاز وحده.';

function backupFileText() {
  return JSON.stringify({ app: BACKUP_APP, version: BACKUP_VERSION, exportedAt: nowISO(), data: S.db }, null, 1);
}

// Downloads the whole dataset under `name` and remembers when.
function downloadBackup(name) {
  downloadBlob(name, 'application/json', backupFileText());
  try { lsSet(LAST_BACKUP_KEY, JSON.stringify({ at: nowISO() })); } catch (e) { /* the file is out; the note is not needed */ }
}

export function lastBackupAt() {
  try { const v = JSON.parse(lsGet(LAST_BACKUP_KEY) || 'null'); return v && typeof v.at === 'string' ? v.at : ''; } catch (e) { return ''; }
}

function backupJSON() {
  if (!permGuard('accounts_view')) return;
  downloadBackup('zelta-backup-' + todayISO() + '.json');
  render();
  toast('تم تصدير النسخة الاحتياطية', 'ok');
}

function isPlainObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

// The dataset of a backup file's text, or an error "ملف غير صالح": a file marked as this
// program's backup of a version it knows (a newer one is refused by name), settings a plain
// object, every collection present a list of objects with a text id.
function backupDataset(text) {
  const obj = JSON.parse(String(text).replace(/^\uFEFF/, ''));
  if (!isPlainObject(obj) || obj.app !== BACKUP_APP || !Number.isInteger(obj.version) || obj.version < 1) throw new Error(BAD_BACKUP);
  if (obj.version > BACKUP_VERSION) {
    throw new Error('النسخة من إصدار أحدث من هذا البرنامج (إصدار الملف ' + obj.version + '، وهذا البرنامج يقرأ حتى الإصدار ' +
      BACKUP_VERSION + ')؛ حدّث البرنامج ثم أعد الاستيراد');
  }
  const data = obj.data;
  if (!isPlainObject(data) || !isPlainObject(data.settings)) throw new Error(BAD_BACKUP);
  for (const c of COLLECTIONS) {
    if (!Object.prototype.hasOwnProperty.call(data, c) || data[c] === undefined) continue;
    const list = data[c];
    if (!Array.isArray(list) || !list.every((r) => isPlainObject(r) && typeof r.id === 'string' && r.id !== '')) throw new Error(BAD_BACKUP);
  }
  return data;
}

// The company whose data a backup file holds, as its dataset marks it (the company it was kept
// for, or the one its records were copied into); '' for data of no company and for older files
// that carry neither mark, which restore as they always have. The settings' migration mark is no
// such mark: it is the exporting device's own, and a restore keeps the restoring device's.
function backupCompany(data) {
  return String(data.dataCompany || data.migratedInto || '');
}

// Why the file may not be restored where the device is now, or ''.
function restoreRefusal(data) {
  if (!(S.session && S.company)) return '';
  const from = backupCompany(data);
  return from && from !== S.company.id ? OTHER_COMPANY : '';
}

// The settings of a restore: counters merged with the device's (never going back) and the
// device's own migration mark kept.
function restoredSettings(settings, device) {
  const st = Object.assign({}, settings);
  st.counters = mergeCounters(device.counters || {}, st.counters || {});
  if (Object.prototype.hasOwnProperty.call(device, 'migratedTo')) st.migratedTo = device.migratedTo;
  else delete st.migratedTo;
  return st;
}

// Replacing the device's data (no company): the file's dataset, every record queued.
function replacedDataset(file, device) {
  const db = mergeStored(file);
  // The file's records stay its company's: they are never copied into another one.
  const from = backupCompany(file);
  if (from) db.dataCompany = from;
  db.settings = restoredSettings(db.settings, device.settings);
  db.settings.dirty = true;
  const queued = [];
  for (const c of COLLECTIONS) for (const r of db[c]) queued.push(c + '/' + r.id);
  return { db, queued };
}

// Merging into a company's data: a file record wins when the device lacks it or holds a lower
// revision; only the winners are queued. The device's records are not changed in place.
function mergedDataset(file, device) {
  const merged = Object.assign({}, device);
  const queued = [];
  for (const c of COLLECTIONS) {
    const list = Array.isArray(device[c]) ? device[c].slice() : [];
    const at = new Map(list.map((r, i) => [r && r.id, i]));
    for (const r of Array.isArray(file[c]) ? file[c] : []) {
      const i = at.get(r.id);
      if (i !== undefined && !(num(r.rev) > num(list[i] && list[i].rev))) continue;
      if (i === undefined) { at.set(r.id, list.length); list.push(r); } else list[i] = r;
      queued.push(c + '/' + r.id);
    }
    merged[c] = list;
  }
  const fileWins = num(file.settings.rev) > num(device.settings.rev);
  merged.settings = fileWins ? file.settings : device.settings;
  const db = mergeStored(merged);
  db.settings = restoredSettings(db.settings, device.settings);
  if (fileWins) db.settings.dirty = true;
  return { db, queued };
}

// The collections the file lacks that hold records on this device: a restore that replaces the
// data leaves them empty, and its confirmation names them.
function missingCollections(data, device) {
  return COLLECTIONS.filter((c) => c !== 'audit' && !Array.isArray(data[c]) && Array.isArray(device[c]) && device[c].length > 0);
}

function restoreQuestion(data) {
  if (S.session && S.company) {
    return 'ستُدمج النسخة مع بيانات الشركة: يُؤخذ من الملف كل سجل غير موجود هنا أو أحدث (برقم مراجعة أعلى) من نسخة الجهاز، ' +
      'ويبقى كل سجل آخر كما هو. تُحفظ نسخة من البيانات الحالية أولاً.';
  }
  const missing = missingCollections(data, S.db || {});
  return 'سيتم استبدال بيانات هذا الجهاز بالنسخة الموجودة في الملف. تأكد أنك صدّرت نسخة من البيانات الحالية أولاً.' +
    (missing.length ? ' الملف لا يحوي ' + missing.map((c) => labelOf(COLLECTION_LABELS, c)).join('، ') + '؛ ستُفرغ من هذا الجهاز.' : '');
}

function sizeText(bytes) {
  const mb = bytes / (1024 * 1024);
  return mb >= 1024 ? fmtNum(mb / 1024, 2) + ' جيجابايت' : fmtNum(mb, 0) + ' ميجابايت';
}

function restoreJSON(input) {
  const file = input && input.files && input.files[0];
  const reset = () => { if (input) input.value = ''; };
  if (!isOwnerRole()) { reset(); toast('استعادة النسخة من صلاحية مالك الشركة', 'bad'); return Promise.resolve(false); }
  if (!permGuard('restore', RESTORE_REFUSED)) { reset(); return Promise.resolve(false); }
  if (!file) return Promise.resolve(false);
  if (num(file.size) > BACKUP_MAX_BYTES) {
    reset();
    toast('الملف أكبر من أن يقرأه هذا الجهاز (' + sizeText(num(file.size)) + '، والحد ' + sizeText(BACKUP_MAX_BYTES) + ')', 'bad');
    return Promise.resolve(false);
  }
  return file.text().then((text) => {
    reset();
    const data = backupDataset(text);
    const refused = restoreRefusal(data);
    if (refused) { toast(refused, 'bad'); return false; }
    confirmBox('استيراد نسخة احتياطية', restoreQuestion(data), () => applyRestore(data), 'استيراد', true);
    return true;
  }).catch((e) => { reset(); toast('تعذر قراءة الملف: ' + (e && e.message), 'bad'); return false; });
}

// Puts a checked dataset in place and writes it; on a failed write everything goes back.
async function applyRestore(data) {
  if (!permGuard('restore', RESTORE_REFUSED)) return false;
  const refused = restoreRefusal(data);
  if (refused) { toast(refused, 'bad'); return false; }
  downloadBackup('zelta-before-restore-' + todayISO() + '.json');
  const before = { db: S.db, dirty: new Set(S.dirty), actorId: S.actorId, conflicts: S.conflicts };
  const company = !!(S.session && S.company);
  const next = company ? mergedDataset(data, S.db) : replacedDataset(data, S.db);
  // A file that repeats an id is given ids of its own as a stored dataset is on loading, so that
  // one id stands for one record in the store.
  const repaired = repairIds(next.db);
  putDataset(next.db, company ? new Set([...before.dirty, ...next.queued]) : new Set(next.queued));
  if (repaired.length) noteRepairs(repaired);
  setConflicts([]);
  forgetActor(true);
  ensureOwnerActor();
  audit('restore', 'settings', 'main', 'استعادة نسخة احتياطية', { records: next.queued.length, merged: company });
  try {
    await saveNow();
    persistQueue();
    await flushLocal();
  } catch (e) {
    putDataset(before.db, before.dirty);
    setActor(before.actorId);
    setConflicts(before.conflicts);
    saveNow().catch(() => {});
    render();
    toast('تعذر حفظ النسخة المستوردة، وبقيت بيانات الجهاز كما كانت: ' + (e && e.message ? e.message : e), 'bad');
    return false;
  }
  // The cloud's copies of what the file did not win are taken in again by a full listing.
  if (company) requestFullPull();
  render();
  toast('تم الاستيراد', 'ok');
  if (S.session) schedulePush();
  return true;
}

registerCalls({ backupJSON });
registerActions({
  restoreJSON: (el) => restoreJSON(el),
  // The backup offered before a device's data is set aside, named for the day it is taken.
  downloadDatasetBackup: () => downloadBackup('zelta-backup-' + todayISO() + '.json'),
});
