'use strict';
// The update notice: the published version record, the check shortly after start and the
// manual one, the notice bar and its details dialog, dismissal, and publishing by the
// publisher's account.

const UPDATE_PATH = 'app/update';
const UPDATE_TIMEOUT_MS = 5000;
// The publisher's account id (build settings); the cloud's rules let only this account write
// the record.
const PUBLISHER_UID = String(((CLOUD_CONFIG.publisher || {}).uid) || '');
// Download addresses are followed only with these schemes.
const UPDATE_LINK_SCHEMES = ['https:', 'http:'];

function appVersion() {
  return {
    name: typeof APP_VERSION === 'string' && APP_VERSION ? APP_VERSION : '0.0.0',
    code: typeof APP_VERSION_CODE === 'number' ? APP_VERSION_CODE : 0,
  };
}

function isAndroid() { return /android/i.test((typeof navigator !== 'undefined' && navigator.userAgent) || ''); }

function dismissedCode() {
  let n;
  try { n = Number(JSON.parse(lsGet(UPDATE_SEEN_KEY) || '0')); } catch (e) { n = 0; }
  return Number.isFinite(n) ? n : 0;
}

// The published record as { failed, record }: `failed` when the service could not be asked or
// refused; `record` null when nothing is published. The collection is listed rather than the
// document read, so that an installation with nothing to read logs no failed request.
async function readUpdateRecord() {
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
function announcesNewer(rec, floor) {
  const code = rec ? Number(rec.code) : NaN;
  return Number.isFinite(code) && code !== 0 && code > appVersion().code && code > floor;
}

function showAnnounced(rec) {
  S.update = rec;
  renderUpdateBar();
  refitHome();
}

function refitHome() { if (S.route === 'home') uiTry('home grid', fitHomeGrid); }

// The check after start: silent, and a dismissed version stays dismissed.
async function checkForUpdate() {
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return null;
  let rec = null;
  try { rec = await fetchUpdateRecord(); } catch (e) { return null; }
  if (!announcesNewer(rec, dismissedCode())) return null;
  showAnnounced(rec);
  return rec;
}

// The version card's check: the person asked, so a dismissed version is shown again and a check
// that could not be made says so.
async function checkUpdateNow() {
  const offline = typeof navigator !== 'undefined' && navigator.onLine === false;
  const got = offline ? { failed: true, record: null } : await readUpdateRecord();
  if (got.failed) { toast('تعذر التحقق من التحديثات', 'bad'); return; }
  if (announcesNewer(got.record, 0)) {
    showAnnounced(got.record);
    toast('يوجد إصدار أحدث: ' + got.record.name, 'ok');
    render();
    return;
  }
  toast('أنت على أحدث إصدار (' + appVersion().name + ')', 'ok');
}

function renderUpdateBar() {
  const el = document.getElementById('update-bar');
  if (!el) return;
  const rec = S.update;
  if (!rec) { el.innerHTML = ''; return; }
  const first = String(rec.notes || '').trim().split('\n')[0].trim();
  el.innerHTML = '<div class="upd">' +
    '<span class="upd-tag">تحديث</span>' +
    '<span class="upd-text">نسخة جديدة <b>' + esc(rec.name) + '</b> متاحة' +
      (!isPhone() && first ? ' — ' + esc(first) : '') + '</span>' +
    '<button class="btn p sm" type="button"' + actHTML('showUpdate') + '>التفاصيل</button>' +
    '<button class="btn sm" type="button"' + actHTML('markUpdateSeen', String(rec.code ?? '')) + '>لاحقاً</button>' +
  '</div>';
}

// A download address that may be followed: http or https only, never a script address.
function updateLink(url) {
  const text = String(url == null ? '' : url).trim();
  if (!text) return '';
  let u;
  try { u = new URL(text); } catch (e) { return ''; }
  return UPDATE_LINK_SCHEMES.includes(u.protocol) ? u.href : '';
}

function updateLinkFor(rec) { return updateLink(isAndroid() ? rec.apkUrl : rec.exeUrl); }

function showUpdate() {
  const rec = S.update;
  if (!rec) return;
  const notes = String(rec.notes || '').trim();
  const body = (notes ? '<div class="upd-notes">' + esc(notes) + '</div>'
    : '<div class="mini">لا توجد تفاصيل مكتوبة لهذه النسخة.</div>') +
    '<div class="mini mt">الإصدار الحالي ' + esc(appVersion().name) + ' · الإصدار الجديد ' + esc(rec.name) + '</div>';
  const link = updateLinkFor(rec);
  const foot = (link ? '<button class="btn p" type="button"' + actHTML('openUpdateLink') + '>' +
      (isAndroid() ? 'تحميل وتثبيت' : 'تحميل نسخة ويندوز') + '</button>' : '') +
    '<button class="btn" type="button"' + actHTML('updateLater', String(rec.code ?? '')) + '>لاحقاً</button>';
  openModal('تحديث ' + (rec.name ?? ''), body, foot);
}

// Opens the download through the host (a plain link would take the program's only window
// away) and dismisses the version.
function openUpdateLink() {
  const rec = S.update;
  const link = rec && updateLinkFor(rec);
  if (!link) return;
  window.open(link, '_blank');
  markUpdateSeen(rec.code);
  closeTopModal();
}

function markUpdateSeen(code) {
  const n = Number(code);
  try { lsSet(UPDATE_SEEN_KEY, JSON.stringify(Number.isFinite(n) ? n : 0)); } catch (e) { /* storage refused */ }
  S.update = null;
  renderUpdateBar();
  refitHome();
}

function isAppOwner() { return !!(S.session && PUBLISHER_UID && S.session.uid === PUBLISHER_UID); }

// The trimmed text of a field of the page by its id; empty when the field is absent.
function fieldText(id) {
  const el = document.getElementById(id);
  return el ? String(el.value || '').trim() : '';
}

async function publishUpdate() {
  if (!S.session) { toast('سجّل الدخول أولاً حتى ينشر التحديث', 'bad'); return; }
  const v = appVersion();
  const now = nowISO();
  const rec = {
    name: v.name, code: v.code, notes: fieldText('upd-notes'),
    apkUrl: fieldText('upd-apk') || null, exeUrl: fieldText('upd-exe') || null,
    publishedAt: now, rev: 1, updatedAt: now,
  };
  // Every field written, a missing link as null, so that no link of an earlier version stays.
  const fields = {};
  for (const k of Object.keys(rec)) fields[k] = encVal(rec[k]);
  let ans;
  try { ans = await fsFetch(UPDATE_PATH, { method: 'PATCH', body: { fields } }); } catch (e) {
    toast('تعذر نشر التحديث: ' + e.message, 'bad');
    return;
  }
  if (!ans.ok) { toast('تعذر نشر التحديث: HTTP ' + ans.status, 'bad'); return; }
  S.update = null;
  toast('تم نشر الإصدار ' + v.name + ' لكل العملاء', 'ok');
  render();
}

function updateCardHTML(owner) {
  const v = appVersion();
  const line = (label, value) => '<div class="kv"><span>' + label + '</span><span dir="ltr">' + value + '</span></div>';
  const announced = S.update ? esc(S.update.name || '-') : 'لا يوجد إعلان';
  const publish = owner && isAppOwner()
    ? '<div class="hint mt">النشر يكتب إعلان الإصدار الذي يعمل عليه هذا الجهاز، فيراه كل من يستخدم البرنامج. اترك رابط التحميل فارغاً حتى يتوفر مكان للملف.</div>' +
      field('ما الجديد في هذا الإصدار', '<textarea class="inp" id="upd-notes" rows="3" placeholder="سطر أو أكثر يظهر للعميل في الإشعار"></textarea>') +
      field('رابط ملف الأندرويد (APK)', '<input class="inp" id="upd-apk" dir="ltr" placeholder="https://downloads.example.com/zelta-' + esc(v.name) + '.apk">') +
      field('رابط ملف ويندوز (exe)', '<input class="inp" id="upd-exe" dir="ltr" placeholder="https://downloads.example.com/zelta-' + esc(v.name) + '.exe">') +
      '<button class="btn p" type="button"' + actHTML('publishUpdate') + '>نشر الإصدار ' + esc(v.name) + ' للعملاء</button>'
    : '<div class="mini mt">إعلان الإصدارات ينشره مالك البرنامج من حسابه.</div>';
  return '<div class="card" id="version-card">' +
    '<div class="card-h"><h3>إصدار البرنامج والتحديثات</h3><span class="chip gray" dir="ltr">' + esc(v.name) + '</span></div>' +
    '<div class="card-b">' +
      line('الإصدار الحالي', esc(v.name) + ' (' + esc(v.code) + ')') +
      '<div class="kv"><span>أحدث إصدار منشور</span><span>' + announced + '</span></div>' +
      '<button class="btn mt" type="button"' + actHTML('checkUpdateNow') + '>تحقق من وجود تحديث</button>' +
      publish +
    '</div></div>';
}

// The update notice's actions; `updateLater` is the dialog's "later": the notice is put aside
// and the dialog closed.
registerCalls({ showUpdate, markUpdateSeen, openUpdateLink, publishUpdate, checkUpdateNow });
registerActions({
  updateLater: (el, ev, code) => { markUpdateSeen(code); closeTopModal(); },
});
