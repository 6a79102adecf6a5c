'use strict';
// The update notice's record: the published version record and its reading, whether it
// announces a newer version, the dismissed version, the download address for this device, and
// publishing by the publisher's account. The shell draws the notice (shell/update-notice.js).

import { FORCE_UPDATE_KEY, S, UPDATE_SEEN_KEY, lsGet, lsSet } from '../core/state.js';
import { toast } from '../core/toast.js';
import { APP_VERSION, APP_VERSION_CODE, nowISO } from '../core/values.js';
import { decMap, encVal } from './encoding.js';
import { CLOUD_CONFIG, apiKey, fsBase } from './endpoints.js';
import { apiFetch, fsFetch } from './session.js';

const UPDATE_PATH = 'app/update';
const UPDATE_TIMEOUT_MS = 5000;
// The publisher's account id (build settings); the cloud's rules let only this account write
// the record.
const PUBLISHER_UID = String(((CLOUD_CONFIG.publisher || {}).uid) || '');
// Download addresses are followed only with these schemes.
const UPDATE_LINK_SCHEMES = ['https:', 'http:'];

export function appVersion() {
  return {
    name: typeof APP_VERSION === 'string' && APP_VERSION ? APP_VERSION : '0.0.0',
    code: typeof APP_VERSION_CODE === 'number' ? APP_VERSION_CODE : 0,
  };
}

export function isAndroid() { return /android/i.test((typeof navigator !== 'undefined' && navigator.userAgent) || ''); }

function dismissedCode() {
  let n;
  try { n = Number(JSON.parse(lsGet(UPDATE_SEEN_KEY) || '0')); } catch (e) { n = 0; }
  return Number.isFinite(n) ? n : 0;
}

// The published record as { failed, record }: `failed` when the service could not be asked or
// refused; `record` null when nothing is published. The collection is listed rather than the
// document read, so that an installation with nothing to read logs no failed request.
export async function readUpdateRecord() {
  const ctl = typeof AbortController === 'function' ? new AbortController() : null;
  const timer = setTimeout(() => { if (ctl) ctl.abort(); }, UPDATE_TIMEOUT_MS);
  try {
    const ans = await apiFetch(fsBase() + '/app?key=' + encodeURIComponent(apiKey()) + '&pageSize=5',
      { signal: ctl ? ctl.signal : undefined });
    if (!ans.ok) return { failed: true, record: null };
    const doc = ((ans.body && ans.body.documents) || []).find((d) => /\/update$/.test(String(d.name || '')));
    return { failed: false, record: doc ? decMap(doc.fields) : null };
  } catch (e) {
    return { failed: true, record: null };
  } finally {
    clearTimeout(timer);
  }
}

function automatedEngine() {
  return typeof navigator !== 'undefined' && navigator.webdriver === true && lsGet(FORCE_UPDATE_KEY) !== '1';
}

async function fetchUpdateRecord() {
  if (automatedEngine()) return null;
  return (await readUpdateRecord()).record;
}

// Whether a record announces a version newer than the running one and than `floor`.
export function announcesNewer(rec, floor) {
  const code = rec ? Number(rec.code) : NaN;
  return Number.isFinite(code) && code !== 0 && code > appVersion().code && code > floor;
}

// The check after start: the announced record when it is newer than the running version and
// than a dismissed one, else null; silent.
export async function findNewerUpdate() {
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return null;
  let rec = null;
  try { rec = await fetchUpdateRecord(); } catch (e) { return null; }
  return announcesNewer(rec, dismissedCode()) ? rec : null;
}

// A download address that may be followed: http or https only, never a script address.
function updateLink(url) {
  const text = String(url == null ? '' : url).trim();
  if (!text) return '';
  let u;
  try { u = new URL(text); } catch (e) { return ''; }
  return UPDATE_LINK_SCHEMES.includes(u.protocol) ? u.href : '';
}

export function updateLinkFor(rec) { return updateLink(isAndroid() ? rec.apkUrl : rec.exeUrl); }

// The version is dismissed: its notice is not shown again by the check after start.
export function dismissUpdate(code) {
  const n = Number(code);
  try { lsSet(UPDATE_SEEN_KEY, JSON.stringify(Number.isFinite(n) ? n : 0)); } catch (e) { /* storage refused */ }
  setAnnounced(null);
}

export function isAppOwner() { return !!(S.session && PUBLISHER_UID && S.session.uid === PUBLISHER_UID); }

// Writes the announcement of the running version; true when the cloud took it.
export async function publishVersion(notes, apkUrl, exeUrl) {
  if (!S.session) { toast('سجّل الدخول أولاً حتى ينشر التحديث', 'bad'); return false; }
  const v = appVersion();
  const now = nowISO();
  const rec = {
    name: v.name, code: v.code, notes,
    apkUrl: apkUrl || null, exeUrl: exeUrl || null,
    publishedAt: now, rev: 1, updatedAt: now,
  };
  // Every field written, a missing link as null, so that no link of an earlier version stays.
  const fields = {};
  for (const k of Object.keys(rec)) fields[k] = encVal(rec[k]);
  let ans;
  try { ans = await fsFetch(UPDATE_PATH, { method: 'PATCH', body: { fields } }); } catch (e) {
    toast('تعذر نشر التحديث: ' + e.message, 'bad');
    return false;
  }
  if (!ans.ok) { toast('تعذر نشر التحديث: HTTP ' + ans.status, 'bad'); return false; }
  setAnnounced(null);
  toast('تم نشر الإصدار ' + v.name + ' لكل العملاء', 'ok');
  return true;
}

// The newer version announced to this device (null: none).
export function setAnnounced(rec) { S.update = rec; }
