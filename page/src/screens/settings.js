'use strict';
// The settings screen: the business card, the backup card with documents of unknown kind, the
// version and members cards, cloud sync with its conflicts or the sign-in, and the data counts.
// The owner edits; a member sees the same screen read-only.

import { actHTML, registerActions, registerCalls } from '../core/actions.js';
import { active, byId, coll } from '../core/collections.js';
import { ROLE_LABEL, isOwnerRole, myRole } from '../core/member-roles.js';
import { can } from '../core/profiles.js';
import { audit } from '../core/records.js';
import { S } from '../core/state.js';
import { saveLocal } from '../core/store.js';
import { noteChange } from '../core/store-state.js';
import { toast } from '../core/toast.js';
import { esc, fmtDateTime, fmtMoney, fmtNum, fmtQty, nowISO, num } from '../core/values.js';
import { voucherLabel } from '../ledger/documents.js';
import { docsChanged } from '../ledger/memo.js';
import { mapVoucherKind, unknownDocuments } from '../ledger/money.js';
import { numberClashes } from '../cloud/number-clashes.js';
import { signIn } from '../cloud/session.js';
import { signOut } from '../cloud/sign-out.js';
import { schedulePush } from '../cloud/sync.js';
import { confirmBox } from '../shell/dialogs.js';
import { NUMBER_BOX, field } from '../shell/form-fields.js';
import { pageHeader, permGuard } from '../shell/notices.js';
import { render } from '../shell/render.js';
import { SCREENS } from '../shell/screens.js';
import { updateCardHTML } from '../shell/update-notice.js';
import { afterAuth } from '../account/entry.js';
import { membersPanelHTML } from '../account/members.js';
import { lastBackupAt } from './backup.js';

const SETTINGS_MAP_KINDS = ['receipt', 'payment', 'expense', 'income'];
const UNKNOWN_COLL_LABEL = { vouchers: 'سند', returns: 'مرتجع', stockmoves: 'حركة مخزون' };
const DATA_COUNTS = [
  { label: 'العملاء', coll: 'customers' }, { label: 'الموردون', coll: 'suppliers' }, { label: 'الأصناف', coll: 'products' },
  { label: 'الفواتير', coll: 'invoices' }, { label: 'السندات', coll: 'vouchers' }, { label: 'حركات المخزون', coll: 'stockmoves', all: true },
];

// The settings screen's list of shared numbers, each with its documents.
function numberClashesHTML() {
  const list = numberClashes();
  if (!list.length) return '';
  return '<div class="box warn number-clashes"><b>أرقام مكررة بين أجهزة الشركة</b>' +
    list.map((c) => '<div class="mt">' + esc(c.value) + ': ' +
      c.docs.map((d) => '<span class="chip gray">' + esc(d.partyName || d.name || d.id) + ' · ' + esc(fmtDateTime(d.createdAt || d.updatedAt || '')) + '</span>').join(' ') +
    '</div>').join('') + '</div>';
}

function kvHTML(label, valueHTML) { return '<div class="kv"><span>' + esc(label) + '</span><span>' + valueHTML + '</span></div>'; }
function roleLabelText() { return ROLE_LABEL[myRole()] || '-'; }

SCREENS.settings = function () {
  const owner = isOwnerRole();
  const sub = owner ? 'بيانات النشاط، الأعضاء، النسخ الاحتياطي، وحالة المزامنة' : 'حسابك، حالة المزامنة، ونسخة احتياطية من بياناتك';
  return pageHeader('', '', sub) +
    '<div class="grid2">' + businessCardHTML(owner) + backupCardHTML(owner) + '</div>' +
    '<div class="mt">' + versionCardHTML(owner) + '</div>' + '<div class="mt">' + membersCardHTML(owner) + '</div>' +
    syncCardHTML() + dataCardHTML();
};

function businessCardHTML(owner) {
  const st = S.db.settings;
  const chip = S.company && S.company.name ? '<span class="chip ok">' + esc(S.company.name) + '</span>' : '';
  const head = '<div class="card-h"><h3>بيانات النشاط</h3><span class="spacer"></span>' + chip + '</div>';
  if (!owner) {
    return '<div class="card">' + head + '<div class="card-b set-lines">' +
      '<div class="box info">أنت عضو في هذه الشركة بدور ' + esc(roleLabelText()) + '. بيانات النشاط والإعدادات يعدّلها مالك الشركة.</div>' +
      kvHTML('اسم النشاط', esc(st.company || '-')) + kvHTML('الهاتف', '<span dir="ltr">' + esc(st.phone || '-') + '</span>') +
      kvHTML('دورك', esc(roleLabelText())) + '</div></div>';
  }
  const box = (id, label, value, extra) => field(label, '<input class="inp" id="' + id + '" value="' + esc(value) + '"' + (extra || '') + '>');
  return '<div class="card">' + head + '<div class="card-b"><div class="form-grid">' +
    box('s-company', 'اسم النشاط', st.company || '') +
    box('s-phone', 'الهاتف', st.phone || '', ' dir="ltr"') +
    box('s-address', 'العنوان', st.address || '') +
    box('s-cash', 'رصيد الخزينة الافتتاحي', num(st.openingCash), ' ' + NUMBER_BOX + ' step="0.01" dir="ltr"') +
    box('s-card', 'رصيد حساب البطاقة الافتتاحي', num(st.openingCard), ' ' + NUMBER_BOX + ' step="0.01" dir="ltr"') +
    '</div><label class="chk mt"><input type="checkbox" id="s-neg"' + (st.negativeStockAllowed === true ? ' checked' : '') +
      '> السماح بالمخزون السالب (للمدير فقط)</label>' +
    '<div class="mt"><button class="btn p" type="button"' + actHTML('saveSettings') + '>حفظ الإعدادات</button></div></div></div>';
}

function backupCardHTML(owner) {
  const last = lastBackupAt();
  return '<div class="card"><div class="card-h"><h3>النسخ الاحتياطي</h3></div><div class="card-b">' +
    '<div class="hint">نسخة كاملة من كل البيانات في ملف واحد. خذ نسخة قبل أي تغيير كبير، واحفظها خارج الجهاز.</div>' +
    '<div class="row mt">' + (can('accounts_view') ? '<button class="btn" type="button"' + actHTML('backupJSON') + '>تصدير نسخة JSON</button>' : '') +
      (owner && can('restore') ? '<button class="btn" type="button"' + actHTML('chooseRestoreFile') + '>استيراد نسخة</button>' +
        '<input type="file" id="restore-file" accept=".json" hidden' + actHTML({ change: 'restoreJSON' }) + '>' : '') + '</div>' +
    unknownDocsHTML() +
    numberClashesHTML() +
    '<div class="mini mt">آخر نسخة: ' + (last ? esc(fmtDateTime(last)) : 'لم تُؤخذ بعد') + '</div>' +
  '</div></div>';
}

function unknownDocRowHTML(d) {
  const figure = d.coll === 'stockmoves' ? fmtQty(d.amount) : fmtMoney(d.amount);
  const act = d.coll === 'vouchers'
    ? '<div class="unk-act">' + SETTINGS_MAP_KINDS.map((k) => '<button class="btn sm" type="button"' + actHTML('askMapKind', d.id, k) +
        '>' + esc(voucherLabel(k)) + '</button>').join('') + '</div>'
    : '<div class="mini">هذا النوع لا يؤثر على الأرصدة، اتركه كما هو أو راجع مصدره.</div>';
  return '<div class="unk-row"><div class="unk-info"><b class="mono">' + esc(d.number || d.id) + '</b> · ' +
    esc(UNKNOWN_COLL_LABEL[d.coll] || d.coll) + ' · النوع كما هو في البيانات: <span class="mono">' + esc(d.raw) + '</span> · ' +
    '<span class="num">' + esc(figure) + '</span></div>' + act + '</div>';
}

function unknownDocsHTML() {
  const list = unknownDocuments();
  if (!list.length) return '';
  return '<div class="box warn mt">يوجد ' + list.length + ' مستند في البيانات بنوع لا يعرفه هذا الإصدار. لا يدخل في حساب الأرصدة حتى تحدّد نوعه:' +
    list.map(unknownDocRowHTML).join('') + '</div>';
}

// The version card of the update notice, when that part of the page is present.
function versionCardHTML(owner) {
  return updateCardHTML(owner);
}

// ---- members and invites: the account screens' panel, for the owner ----
// The company's members and their roles are the device's users too: the acting profile needs
// `users` to see or change them.
function membersCardHTML(owner) {
  return owner && can('users') ? membersPanelHTML() : '';
}

// An invoice returned beyond what it sold: its figures, per product, and the owner's two choices.
function overReturnRowHTML(c, i) {
  const o = c.over;
  const lines = o.lines.map((l) => esc(l.name) + ': المباع ' + esc(fmtQty(l.sold)) + ' · المرتجع إجمالاً ' + esc(fmtQty(l.returned)) +
    ' · الزيادة ' + esc(fmtQty(l.excess))).join('<br>');
  return '<div class="unk-row"><div class="unk-info"><b>مرتجع زائد · ' + esc(o.returnNumber) + ' على الفاتورة ' + esc(o.invoiceNumber) +
    (o.cancelled ? ' (ملغاة)' : '') + '</b><div class="mini">' + lines + '</div></div>' +
    '<div class="unk-act"><button class="btn sm" type="button"' + actHTML('resolveOverReturn', i, true) + '>اعكس الزيادة</button>' +
    '<button class="btn sm" type="button"' + actHTML('resolveOverReturn', i, false) + '>احتفظ بالمرتجع</button></div></div>';
}

function conflictRowHTML(c, i) {
  if (c && c.over) return overReturnRowHTML(c, i);
  const local = (c && c.local) || {}, remote = (c && c.remote) || {};
  return '<div class="unk-row"><div class="unk-info"><b>' + esc((c && c.coll) || '') + ' · ' + esc((c && c.id) || '') + '</b><div class="mini">' +
    'نسخة الجهاز: ' + esc(fmtDateTime(local.updatedAt)) + ' · النسخة السحابية: ' + esc(fmtDateTime(remote.updatedAt)) + '</div></div>' +
    '<div class="unk-act"><button class="btn sm" type="button"' + actHTML('resolveConflict', i, true) + '>احتفظ بنسخة الجهاز</button>' +
    '<button class="btn sm" type="button"' + actHTML('resolveConflict', i, false) + '>استخدم السحابة</button></div></div>';
}

function syncCardHTML() {
  const conflicts = S.conflicts || [];
  const chip = !S.session ? '<span class="chip gray">غير مسجل</span>'
    : conflicts.length ? '<span class="chip warn">يوجد تعارض</span>' : '<span class="chip ok">متصل</span>';
  const head = '<div class="card mt"><div class="card-h"><h3>المزامنة السحابية</h3><span class="spacer"></span>' + chip + '</div><div class="card-b">';
  if (!S.session) {
    return head + '<div class="hint">سجّل الدخول بحسابك لتظهر نفس البيانات على الموبايل والكمبيوتر. البرنامج يعمل بدون تسجيل دخول، لكن البيانات تبقى على هذا الجهاز فقط.</div>' +
      '<div class="form-grid mt">' +
      field('البريد الإلكتروني', '<input class="inp" id="s-email" type="email" dir="ltr" autocomplete="username">') +
      field('كلمة المرور', '<input class="inp" id="s-pass" type="password" dir="ltr" autocomplete="current-password">') + '</div>' +
      '<div class="mt"><button class="btn p" type="button"' + actHTML('settingsSignIn') + '>تسجيل الدخول والمزامنة</button></div></div></div>';
  }
  return head + '<div class="set-lines">' +
    kvHTML('الحساب', '<span dir="ltr">' + esc(S.session.email || '') + '</span>') +
    kvHTML('الشركة', esc((S.company && S.company.name) || '-')) + kvHTML('دورك', esc(roleLabelText())) +
    kvHTML('آخر مزامنة ناجحة', S.lastSyncAt ? esc(fmtDateTime(S.lastSyncAt)) : 'لم تتم بعد') +
    kvHTML('تغييرات لم تُرفع', esc(fmtNum(S.dirty ? S.dirty.size : 0, 0))) + '</div>' +
    '<div class="row mt"><button class="btn p" type="button"' + actHTML('runSyncNow') + '>مزامنة الآن</button>' +
      '<button class="btn" type="button"' + actHTML('settingsSignOut') + '>تسجيل الخروج</button></div>' +
    (conflicts.length ? '<div class="box warn mt"><b>تعارض:</b> نفس السجل اتعدّل على جهازين. اختر النسخة الصحيحة لكل سجل.' +
      conflicts.map(conflictRowHTML).join('') + '</div>' : '') +
  '</div></div>';
}

function dataCardHTML() {
  const count = (d) => (d.all ? coll(d.coll).length : active(d.coll).length);
  return '<div class="card mt"><div class="card-h"><h3>حالة البيانات</h3></div><div class="card-b set-lines">' +
    DATA_COUNTS.map((d) => kvHTML(d.label, esc(fmtNum(count(d), 0)))).join('') + '</div></div>';
}

function saveSettings() {
  if (!isOwnerRole()) { toast('إعدادات النشاط يعدّلها مالك الشركة', 'bad'); return; }
  if (!permGuard('users')) return;
  const st = S.db.settings;
  const val = (id) => { const el = document.getElementById(id); return el ? el.value : ''; };
  st.company = val('s-company');
  st.phone = val('s-phone');
  st.address = val('s-address');
  st.openingCash = num(val('s-cash'));
  st.openingCard = num(val('s-card'));
  st.negativeStockAllowed = !!(document.getElementById('s-neg') || {}).checked;
  st.rev = num(st.rev) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  noteChange('settings');
  docsChanged(); // the opening balances feed both money accounts and every figure built on them
  saveLocal();
  if (S.session) schedulePush();
  audit('update', 'settings', 'main', 'إعدادات النشاط');
  render();
  toast('تم حفظ الإعدادات', 'ok');
}

function askMapKind(id, kind) {
  if (!permGuard('treasury')) return;
  const v = byId('vouchers', id);
  if (!v) return;
  const label = voucherLabel(kind);
  const number = v.number || v.id;
  confirmBox('احتساب المستند ' + number + ' كـ' + label,
    'سيصبح ' + number + ' ' + label + ' بمبلغ ' + fmtMoney(v.amount) + ' ويبدأ في التأثير على الأرصدة والخزينة. تأكد من المبلغ والاتجاه قبل التأكيد.',
    () => {
      mapVoucherKind(id, kind);
      render();
      toast('تم احتساب ' + number + ' كـ' + label, 'ok');
    }, 'تأكيد الاحتساب');
}

async function settingsSignIn() {
  const email = (document.getElementById('s-email') || {}).value || '';
  const pass = (document.getElementById('s-pass') || {}).value || '';
  if (!email.trim() || !pass) { toast('أدخل البريد وكلمة المرور', 'bad'); return; }
  try {
    await signIn(email.trim(), pass, true);
    await afterAuth();
  } catch (e) { toast(e && e.message ? e.message : String(e), 'bad'); }
}

function settingsSignOut() { signOut(); }

// The settings' actions; "import a copy" opens the file chooser of the hidden file field.
registerCalls({ askMapKind, saveSettings, settingsSignIn, settingsSignOut });
registerActions({ chooseRestoreFile: () => document.getElementById('restore-file').click() });
