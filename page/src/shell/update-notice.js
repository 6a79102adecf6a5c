'use strict';
// The update notice on screen: the check after start and the manual one, the notice bar and
// its details dialog, dismissal, and the version card of the settings with its publishing form.
// The record itself is the cloud's (cloud/update.js).

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { DRAWING } from '../core/drawing.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc } from '../core/values.js';
import {
  announcesNewer, appVersion, dismissUpdate, findNewerUpdate, isAndroid, isAppOwner, publishVersion,
  readUpdateRecord, setAnnounced, updateLinkFor,
} from '../cloud/update.js';
import { closeTopModal, openModal } from './dialogs.js';
import { field, fieldText } from './form-fields.js';
import { fitHomeGrid } from './home.js';
import { uiTry } from './screens.js';
import { isPhone } from './tables.js';

function showAnnounced(rec) {
  setAnnounced(rec);
  renderUpdateBar();
  refitHome();
}

function refitHome() { if (S.route === 'home') uiTry('home grid', fitHomeGrid); }

// The check after start: silent, and a dismissed version stays dismissed.
export async function checkForUpdate() {
  const rec = await findNewerUpdate();
  if (rec) showAnnounced(rec);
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
    DRAWING.render();
    return;
  }
  toast('أنت على أحدث إصدار (' + appVersion().name + ')', 'ok');
}

export function renderUpdateBar() {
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
  dismissUpdate(code);
  renderUpdateBar();
  refitHome();
}

async function publishUpdate() {
  if (await publishVersion(fieldText('upd-notes'), fieldText('upd-apk'), fieldText('upd-exe'))) DRAWING.render();
}

export function updateCardHTML(owner) {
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
