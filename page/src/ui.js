'use strict';
// The page shell: the navigation table and hash router, the drawing of the whole page, boot and
// the first-run setup, and the shared view pieces every screen is built from (dialogs, form
// fields, tables with their phone cards, notices, quick search, focus keeping).

// ---------- navigation ----------

// Group rows head the side navigation's sections; route rows become links. `need` is the
// company-role permission the route requires; `memberTitle` replaces the title for non-owners.
const NAV = [
  { group: 'الرئيسية' },
  { route: 'home', title: 'الرئيسية', icon: '\u2302' },
  { route: 'dashboard', title: 'لوحة التحكم', icon: '\u25A6', need: 'accounts_view' },
  { route: 'pos', title: 'نقطة البيع', icon: '\u25A3', need: 'pos' },
  { group: 'الحركة اليومية' },
  { route: 'sales', title: 'فواتير المبيعات', icon: '\u21E9', need: 'sales' },
  { route: 'purchases', title: 'فواتير المشتريات', icon: '\u21E7', need: 'purchases' },
  { route: 'treasury', title: 'الخزينة والسندات', icon: '\u25EB', need: 'receipts' },
  { route: 'expenses', title: 'المصروفات', icon: '\u25A4', need: 'expenses' },
  { route: 'returns', title: 'المرتجعات', icon: '\u21A9', need: 'returns' },
  { group: 'المخزون' },
  { route: 'products', title: 'الأصناف', icon: '\u25A4', need: 'products_view' },
  { route: 'warehouses', title: 'المخازن', icon: '\u25A5', need: 'warehouses_view' },
  { route: 'stockmoves', title: 'حركة المخزون', icon: '\u21C4', need: 'stock_view' },
  { group: 'الحسابات' },
  { route: 'customers', title: 'العملاء', icon: '\u263A', need: 'customers_view' },
  { route: 'suppliers', title: 'الموردون', icon: '\u2691', need: 'suppliers' },
  { route: 'reports', title: 'التقارير', icon: '\u25A7', need: 'reports' },
  { group: 'النظام' },
  { route: 'users', title: 'مستخدمو الجهاز', icon: '\u26BF', need: 'users' },
  { route: 'audit', title: 'سجل العمليات', icon: '\u2630', need: 'audit' },
  { route: 'mysales', title: 'مبيعاتي اليوم', icon: '\u25D4', need: 'pos', hidden: true },
  { route: 'settings', title: 'الإعدادات والمزامنة', icon: '\u2699', memberTitle: 'المزامنة والحساب' },
];
const NAV_ROW = Object.fromEntries(NAV.filter((n) => n.route).map((n) => [n.route, n]));
const ROUTE_TITLES = Object.fromEntries(NAV.filter((n) => n.route).map((n) => [n.route, n.title]));
const ROUTES_ORDER = NAV.filter((n) => n.route).map((n) => n.route);

// Screen registry: route name -> function returning the screen's markup; "<route>_after" runs
// once the markup is in the document.
const SCREENS = {};

const UI_BRAND = 'زلتا';
const FIRST_RUN_DELAY = 500;
const UPDATE_CHECK_DELAY = 1500;
const REFIT_DELAY = 120;
const PHONE_MAX = 760;

// Own entries only: an address such as #/constructor must not reach the object's prototype.
function ownEntry(table, key) { return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined; }

function navAllowed(n) { return !n.need || roleAllows(n.need); }
function navTitle(n) { return n.memberTitle && !isOwnerRole() ? n.memberTitle : n.title; }
function routeTitle(r) {
  const row = ownEntry(NAV_ROW, r);
  return row ? navTitle(row) : (ownEntry(ROUTE_TITLES, r) || UI_BRAND);
}
function routeAllowed(r) { const row = ownEntry(NAV_ROW, r); return row ? navAllowed(row) : true; }

function navHTML() {
  return NAV.map((n) => {
    if (n.group) return '<div class="nav-g">' + esc(n.group) + '</div>';
    if (n.hidden || !navAllowed(n)) return '';
    return '<a href="#/' + n.route + '" data-route="' + n.route + '"' + (S.route === n.route ? ' class="on"' : '') +
      '><span class="ni">' + n.icon + '</span><span>' + esc(navTitle(n)) + '</span></a>';
  }).join('');
}

function sideFootHTML() {
  if (!S.session) return '<div class="sf-name">وضع محلي</div><div>غير مسجل الدخول</div>';
  const m = S.member || {};
  const who = m.name || m.email || S.session.email || '';
  const company = S.company && S.company.name ? ' · ' + S.company.name : '';
  return '<div class="sf-name">' + esc(who) + '</div><div>' + esc((ROLE_LABEL[myRole()] || '') + company) + '</div>';
}

function shellHTML(body) {
  return '<div id="app">' +
    '<div class="scrim" onclick="document.body.classList.remove(\'nav-open\')"></div>' +
    '<aside class="side">' +
      '<div class="brand"><div class="brand-mark">' + UI_BRAND[0] + '</div><div>' +
        '<div class="brand-name">' + UI_BRAND + '</div><div class="brand-sub">نظام الحسابات والمخازن</div></div></div>' +
      '<nav class="nav">' + navHTML() + '</nav>' +
      '<div class="side-foot">' + sideFootHTML() + '</div>' +
    '</aside>' +
    '<div class="main">' +
      '<header class="topbar">' +
        '<button class="menu-btn" type="button" aria-label="القائمة" onclick="document.body.classList.toggle(\'nav-open\')">☰</button>' +
        '<h1 class="tb-title">' + esc(routeTitle(S.route)) + '</h1>' +
        '<span id="sync-chip" class="chip gray">● غير متصل بحساب</span>' +
        '<button class="btn sm tb-btn" type="button" onclick="quickSearch()">بحث سريع</button>' +
      '</header>' +
      '<div id="sync-bar"></div>' +
      '<div id="update-bar"></div>' +
      '<div id="view" class="content">' + body + '</div>' +
    '</div>' +
  '</div>';
}

function noAccessHTML() {
  const label = ROLE_LABEL[myRole()] || '';
  return '<div class="card no-access"><div class="card-b">' +
    '<h3>لا تملك صلاحية لهذه الشاشة</h3>' +
    '<div class="box info">دورك في الشركة (' + esc(label) +
      ') لا يسمح بفتح هذه الشاشة. مالك الشركة يعدّل الأدوار من شاشة الأعضاء.</div>' +
    '<button class="btn p" type="button" onclick="go(\'home\')">العودة إلى الرئيسية</button>' +
  '</div></div>';
}

// A route of the table whose screen has not been added to the page yet.
function placeholderHTML() {
  return '<div class="card"><div class="empty">هذه الشاشة غير متاحة بعد.</div></div>';
}

function skipAuthChosen() {
  try { return !!sessionStorage.getItem(SKIP_AUTH_KEY); } catch (e) { return false; }
}

function uiTry(what, fn) {
  try { return fn(); } catch (e) { console.error(what, e); return undefined; }
}

// The screen function for a route: its own, the placeholder for a known route still without a
// screen, and the home screen for anything else.
function screenFor(route) {
  const fn = route === 'account' ? undefined : ownEntry(SCREENS, route); // the gate's body, never in the shell
  if (typeof fn === 'function') return { key: route, fn };
  if (ROUTES_ORDER.includes(route)) return { key: route, fn: placeholderHTML };
  return { key: 'home', fn: SCREENS.home || placeholderHTML };
}

// A screen's markup, or the red notice when drawing it fails.
function screenBody(route, fn) {
  try { return String(fn() ?? ''); } catch (e) {
    console.error('screen ' + route, e);
    return '<div class="box bad">حدث خطأ في عرض هذه الشاشة: ' + esc(e && e.message) + '</div>';
  }
}

function currentSyncFacts() {
  if (!S.session) return 'signedout';
  if (S.conflicts && S.conflicts.length) return 'conflict';
  return S.online ? 'idle' : 'offline';
}

function render() {
  const root = document.getElementById('root');
  if (!root || !S.db) return;
  if (!S.session && !skipAuthChosen() && typeof authScreenHTML === 'function') {
    root.innerHTML = authScreenHTML();
    document.body.removeAttribute('data-route');
    return;
  }
  if (S.session && S.accountState !== 'ready' && typeof accountShellHTML === 'function') {
    root.innerHTML = accountShellHTML(screenBody('account', SCREENS.account || (() => '')));
    document.body.removeAttribute('data-route');
    return;
  }
  const route = S.route;
  const screen = screenFor(route);
  const allowed = routeAllowed(route);
  const body = allowed ? screenBody(route, screen.fn) : noAccessHTML();
  root.innerHTML = shellHTML(body);
  document.body.setAttribute('data-route', route);
  const state = currentSyncFacts();
  if (typeof setSyncState === 'function') uiTry('sync state', () => setSyncState(state));
  else { S.syncState = state; S.syncMsg = ''; uiTry('sync bar', renderSyncBar); }
  if (typeof renderUpdateBar === 'function') uiTry('update bar', renderUpdateBar);
  const after = allowed && ownEntry(SCREENS, screen.key + '_after');
  if (typeof after === 'function') uiTry('after ' + screen.key, after);
  uiTry('home grid', () => { if (typeof fitHomeGrid === 'function') fitHomeGrid(); });
}

function rerenderIfNeeded() { if (document.getElementById('view')) render(); }

function restoreFocus() {}

function go(route) {
  S.route = route;
  const want = '#/' + route;
  if (location.hash !== want) location.hash = want;
  else render();
  window.scrollTo(0, 0);
  document.body.classList.remove('nav-open');
}

function routeFromHash(hash) {
  return String(hash || '').replace(/^#\/?/, '') || 'home';
}

window.addEventListener('hashchange', () => {
  S.route = routeFromHash(location.hash);
  document.body.classList.remove('nav-open');
  render();
});

// ---------- boot ----------

let refitTimer = null;
let booted = false;

async function boot() {
  if (booted) return;
  booted = true;
  try { if (localStorage.getItem(EMULATOR_KEY) === '1' && typeof useEmulator === 'function') useEmulator(); } catch (e) { /* no storage */ }
  window.addEventListener('resize', () => {
    clearTimeout(refitTimer);
    refitTimer = setTimeout(() => { if (S.route === 'home') uiTry('home grid', () => typeof fitHomeGrid === 'function' && fitHomeGrid()); }, REFIT_DELAY);
  });
  await loadDB();
  if (typeof invalidateLedger === 'function') invalidateLedger();
  if (!S.ui) S.ui = {};
  S.company = null; S.member = null; S.pendingInvite = null; S.accountState = 'signedout';
  if (!S.deviceId) {
    let id = null;
    try { id = localStorage.getItem(DEVICE_KEY); } catch (e) { /* no storage */ }
    if (!id) id = uid('dev_');
    S.deviceId = id;
    try { localStorage.setItem(DEVICE_KEY, id); } catch (e) { /* no storage */ }
  }
  ensureOwnerActor();
  const r = routeFromHash(location.hash || '#/home');
  S.route = ROUTES_ORDER.includes(r) ? r : 'home';

  let restored = false;
  if (typeof bootAuth === 'function') {
    try { restored = !!(await bootAuth()); } catch (e) { console.warn('auth', e); }
  }
  if (restored) {
    S.accountState = 'loading';
    render();
    let state = 'new';
    try { state = (typeof bootstrapAccount === 'function' && await bootstrapAccount()) || 'new'; } catch (e) { console.warn('bootstrap', e); }
    S.accountState = state;
    if (state === 'ready' && typeof enterCompany === 'function') {
      try { await enterCompany(); } catch (e) { console.warn('enter company', e); render(); }
    } else render();
  } else render();

  if (typeof startSyncLoop === 'function') uiTry('sync loop', startSyncLoop);
  maybeFirstRun();
  setTimeout(() => { if (typeof warmLedger === 'function') warmLedger(); }, 0);
  setTimeout(() => {
    if (typeof checkForUpdate !== 'function') return;
    try { Promise.resolve(checkForUpdate()).catch(() => {}); } catch (e) { /* silent */ }
  }, UPDATE_CHECK_DELAY);
  // Fonts finish loading after the first drawing and change the height above the home grid.
  if (document.fonts && document.fonts.ready) {
    document.fonts.ready.then(() => { if (S.route === 'home' && typeof fitHomeGrid === 'function') uiTry('home grid', fitHomeGrid); });
  }
  if (S.storeReady !== true) S.storeReady = true;
}

// Boot failed before anything could be drawn: say so inside the page instead of a blank window.
function bootFailed(e) {
  console.error('boot', e);
  const root = document.getElementById('root');
  if (root && !root.innerHTML.trim()) {
    root.innerHTML = '<div class="content"><div class="box bad">تعذر تشغيل البرنامج: ' + esc(e && e.message) + '</div></div>';
  }
}

// ---------- first-run setup ----------

const FIRST_RUN_WAREHOUSES = [
  { field: 'wh1', label: 'المخزن الأول' },
  { field: 'wh2', label: 'المخزن الثاني' },
  { field: 'wh3', label: 'المخزن الثالث' },
];

function firstRunNeeded() { return !S.db.settings.setupDone && active('warehouses').length === 0; }

function maybeFirstRun() {
  if (S.session && S.accountState !== 'ready') return;
  if (S.session && S.member && S.member.role !== 'owner') return;
  if (!firstRunNeeded()) return;
  // Asked again when the delay ends: a restore or a pull in the meantime may have settled it.
  setTimeout(() => { if (document.getElementById('view') && firstRunNeeded()) firstRunSetup(); }, FIRST_RUN_DELAY);
}

function firstRunSetup() {
  const body = '<div class="box info">خطوة واحدة قبل البدء: اسم النشاط وأسماء المخازن. كل شيء قابل للتعديل لاحقاً.</div>' +
    '<div class="form-grid mt">' +
      '<div class="full">' + field('اسم النشاط', input('fr_company', S.db.settings.company)) + '</div>' +
      FIRST_RUN_WAREHOUSES.map((w) => field(w.label, input('fr_' + w.field, w.label))).join('') +
    '</div>';
  return openModal('إعداد زلتا', body,
    '<button class="btn p" type="button" onclick="saveFirstRun(this)">ابدأ العمل</button>', { cls: 'first-run' });
}

async function saveFirstRun(btn) {
  const mask = btn.closest('.mask');
  const f = readForm(mask);
  const st = S.db.settings;
  st.company = String(f.fr_company ?? '').trim() || UI_BRAND;
  FIRST_RUN_WAREHOUSES.forEach((w, i) => {
    const name = String(f['fr_' + w.field] ?? '').trim() || 'المخزن ' + (i + 1);
    insert('warehouses', { id: uid('w_'), code: nextCode('warehouse', 'W-'), name, location: '', keeper: '' });
  });
  st.warehousesSeeded = true;
  st.setupDone = true;
  st.rev = (Number(st.rev) || 0) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  if (typeof noteChange === 'function') noteChange('settings', 'main');
  saveNow();
  closeModal(mask.id);
  render();
  try { if (typeof flushLocal === 'function') await flushLocal(); } catch (e) {
    console.error('first run save', e);
    toast('تعذر حفظ البيانات محلياً.', 'bad');
    return;
  }
  toast('زلتا جاهز للعمل', 'ok');
}

// ---------- dialogs ----------

const MODALS = [];             // ids of the open dialogs, the top one last
const CONFIRM_ACTIONS = {};    // dialog id -> the confirm box's action

function openModal(title, bodyHTML, footerHTML, opts) {
  opts = opts || {};
  let t = Date.now();
  while (MODALS.includes('modal-' + t) || document.getElementById('modal-' + t)) t++;
  const id = 'modal-' + t;
  const mask = document.createElement('div');
  mask.className = 'mask';
  mask.id = id;
  const cls = 'modal' + (opts.wide ? ' wide' : '') + (opts.cls ? ' ' + esc(opts.cls) : '');
  mask.innerHTML = '<div class="' + cls + '" role="dialog" aria-modal="true">' +
    '<div class="modal-h"><h3>' + esc(title) + '</h3>' +
      '<button class="x" type="button" aria-label="إغلاق" onclick="closeModal(' + jsArg(id) + ')">✕</button></div>' +
    '<div class="modal-b">' + (bodyHTML || '') + '</div>' +
    (footerHTML ? '<div class="modal-f">' + footerHTML + '</div>' : '') +
  '</div>';
  document.body.appendChild(mask);
  MODALS.push(id);
  if (typeof opts.after === 'function') {
    setTimeout(() => { try { opts.after(id); } catch (e) { console.error('dialog after', e); } }, 30);
  }
  return id;
}

function closeModal(id) {
  const el = document.getElementById(id);
  if (el) el.remove();
  const i = MODALS.indexOf(id);
  if (i >= 0) MODALS.splice(i, 1);
  delete CONFIRM_ACTIONS[id];
}

function closeTopModal() {
  // A dialog removed from the document by other code no longer counts as the top one.
  while (MODALS.length && !document.getElementById(MODALS[MODALS.length - 1])) MODALS.pop();
  if (MODALS.length) closeModal(MODALS[MODALS.length - 1]);
}

document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && MODALS.length) closeTopModal();
});

function confirmBox(title, message, onYes, yesLabel, danger) {
  const body = '<div class="box ' + (danger ? 'warn' : 'info') + '">' + esc(message) + '</div>';
  const foot = '<button class="btn ' + (danger ? 'd' : 'p') + '" type="button" onclick="confirmYes(this)">' +
      esc(yesLabel || 'تأكيد') + '</button>' +
    '<button class="btn" type="button" onclick="closeModal(this.closest(\'.mask\').id)">رجوع</button>';
  const id = openModal(title, body, foot, { cls: 'confirm' });
  CONFIRM_ACTIONS[id] = onYes;
  return id;
}

function confirmYes(btn) {
  const id = btn.closest('.mask').id;
  const action = CONFIRM_ACTIONS[id];
  closeModal(id);
  if (typeof action !== 'function') return;
  try {
    const p = action();
    if (p && typeof p.catch === 'function') p.catch((e) => toast(e && e.message ? e.message : String(e), 'bad'));
  } catch (e) { toast(e && e.message ? e.message : String(e), 'bad'); }
}

// ---------- form fields ----------

function field(label, inner, hint) {
  const m = /\bid="([^"]+)"/.exec(inner || '');
  return '<div class="field"><label class="lbl"' + (m ? ' for="' + m[1] + '"' : '') + '>' + esc(label) + '</label>' +
    (inner || '') + (hint ? '<div class="hint">' + esc(hint) + '</div>' : '') + '</div>';
}

function input(name, value, opts) {
  opts = opts || {};
  const a = ['class="inp' + (opts.num ? ' num' : '') + '"', 'id="f-' + esc(name) + '"', 'data-field="' + esc(name) + '"',
    'type="' + esc(opts.type || 'text') + '"', 'value="' + esc(value) + '"'];
  if (opts.readonly) a.push('readonly');
  if (opts.dir) a.push('dir="' + esc(opts.dir) + '"');
  if (opts.ph) a.push('placeholder="' + esc(opts.ph) + '"');
  if (opts.min !== undefined && opts.min !== null) a.push('min="' + esc(opts.min) + '"');
  if (opts.step !== undefined && opts.step !== null) a.push('step="' + esc(opts.step) + '"');
  return '<input ' + a.join(' ') + '>';
}

function select(name, options, value) {
  const want = value === undefined || value === null ? '' : String(value);
  return '<select class="inp" id="f-' + esc(name) + '" data-field="' + esc(name) + '">' +
    (options || []).map((o) => '<option value="' + esc(o.v) + '"' + (String(o.v ?? '') === want ? ' selected' : '') + '>' +
      esc(o.t) + '</option>').join('') + '</select>';
}

// Every [data-field] under root: numbers for number boxes, ticks for check boxes, text as typed
// otherwise. A later element with the same key wins.
function readForm(root) {
  const out = {};
  (root || document).querySelectorAll('[data-field]').forEach((el) => {
    const k = el.getAttribute('data-field');
    if (el.type === 'number') out[k] = num(el.value);
    else if (el.type === 'checkbox') out[k] = el.checked;
    else out[k] = el.value;
  });
  return out;
}

// ---------- tables and phone cards ----------

function isPhone() { return window.innerWidth <= PHONE_MAX; }

function tableCell(c, row) { return c.f ? String(c.f(row) ?? '') : esc(row == null ? '' : row[c.k]); }

// opts: empty (text without rows), card (row -> phone card), foot ({label, cells}, cells indexed
// by column position; the first cell holds the label).
function tableHTML(cols, rows, opts) {
  opts = opts || {};
  rows = rows || [];
  if (isPhone()) return mobList(rows, opts.card || defaultCardFor(cols), opts.empty);
  if (!rows.length) return '<div class="empty">' + esc(opts.empty || 'لا توجد بيانات بعد') + '</div>';
  const cls = (c) => (c.cls ? ' class="' + esc(c.cls) + '"' : '');
  const head = '<tr>' + cols.map((c) => '<th' + (c.w ? ' style="width:' + esc(c.w) + '"' : '') + '>' + esc(c.t) + '</th>').join('') + '</tr>';
  const body = rows.map((r) => '<tr>' + cols.map((c) => '<td' + cls(c) + '>' + tableCell(c, r) + '</td>').join('') + '</tr>').join('');
  let foot = '';
  if (opts.foot) {
    const cells = opts.foot.cells || [];
    foot = '<tfoot><tr><td>' + esc(opts.foot.label || 'الإجمالي') + '</td>' +
      cols.slice(1).map((c, i) => '<td' + cls(c) + '>' + (cells[i + 1] ?? '') + '</td>').join('') + '</tr></tfoot>';
  }
  return '<div class="tbl-wrap"><table class="tbl"><thead>' + head + '</thead><tbody>' + body + '</tbody>' + foot + '</table></div>';
}

function mobList(rows, cardFn, empty) {
  rows = rows || [];
  if (!rows.length) return '<div class="empty">' + esc(empty || 'لا توجد بيانات') + '</div>';
  return '<div class="mob-list">' + rows.map((r) => cardFn(r)).join('') + '</div>';
}

// The card of a row when the screen gives none: first column on top with the last-but-one as
// the amount, the middle columns on the second line, the row's buttons below.
function defaultCardFor(cols) {
  const act = cols.find((c) => c.cls === 'act');
  const others = cols.filter((c) => c !== act);
  const n = others.length;
  return (row) => {
    const top = n ? tableCell(others[0], row) : '';
    const amtCol = n > 2 && others[n - 2].f ? others[n - 2] : null;
    const mid = n <= 3 ? (n >= 2 ? [others[1]] : []) : others.slice(1, n - 2);
    return '<div class="mcard">' +
      '<div class="mc-top"><span class="mc-title">' + top + '</span><span class="spacer"></span>' +
        '<span class="mc-amt">' + (amtCol ? tableCell(amtCol, row) : '') + '</span></div>' +
      '<div class="mc-mid">' + mid.map((c) => tableCell(c, row)).join(' · ') + '</div>' +
      (act ? '<div class="mc-actions">' + tableCell(act, row) + '</div>' : '') +
    '</div>';
  };
}

// ---------- notices and small pieces ----------

function pendingChanges() {
  if (typeof pendingCount === 'function') return uiTry('pending', pendingCount) || 0;
  return S.dirty ? S.dirty.size : 0;
}

function runSyncNow() { if (typeof syncNow === 'function') syncNow(false); }

function renderSyncBar() {
  const el = document.getElementById('sync-bar');
  if (!el) return;
  const note = (kind, html) => '<div class="box ' + kind + ' sync-note">' + html + '</div>';
  const pending = pendingChanges();
  const retry = (label) => '<button class="btn sm" type="button" onclick="runSyncNow()">' + label + '</button>';
  let html = '';
  if (!S.session) {
    html = note('warn', 'أنت تعمل على هذا الجهاز فقط. البيانات محفوظة محلياً، وسجّل الدخول من ' +
      '<a href="#/settings">الإعدادات والمزامنة</a> لمزامنتها بين الموبايل والكمبيوتر.');
  } else if (S.conflicts && S.conflicts.length) {
    html = note('warn', 'يوجد ' + S.conflicts.length + ' تعارض بين نسخة الجهاز والنسخة السحابية. ' +
      '<a href="#/settings">راجع التعارض</a>.');
  } else if (S.syncState === 'error') {
    html = note('bad', 'تعذرت المزامنة: ' + esc(S.syncMsg) + ' ' + retry('إعادة المحاولة'));
  } else if (pending > 0 && S.online) {
    html = note('warn', 'عندك ' + pending + ' تعديل على الجهاز لم يُرفع للسحابة بعد. ' + retry('إرسال الآن'));
  } else if (!S.online) {
    html = note('warn', 'لا يوجد اتصال بالإنترنت.' + (pending > 0 ? ' عندك ' + pending + ' تعديل غير مُرسل،' : '') +
      ' التعديلات محفوظة وسترفع تلقائياً عند رجوع الاتصال.');
  }
  el.innerHTML = html;
}

function pageHeader(title, actionsHTML, sub) {
  return '<div class="row page-head">' + (sub ? '<div class="mini">' + esc(sub) + '</div>' : '') +
    '<div class="spacer"></div>' + (actionsHTML || '') + '</div>';
}

function kpiCard(label, value, sub, kind, sub2) {
  return '<div class="kpi' + (kind ? ' ' + esc(kind) : '') + '"><div class="kpi-l">' + esc(label) + '</div>' +
    '<div class="kpi-v">' + (value ?? '') + '</div>' +
    (sub ? '<div class="kpi-s">' + esc(sub) + '</div>' : '') +
    (sub2 ? '<div class="kpi-s">' + esc(sub2) + '</div>' : '') + '</div>';
}

function permGuard(perm, msg) {
  if (can(perm)) return true;
  toast(msg || 'لا تملك صلاحية لهذه العملية', 'bad');
  return false;
}

function renderKeepFocus() {
  const a = document.activeElement;
  let caret = 0;
  if (a && a.closest && a.closest('.search')) {
    try { caret = a.selectionStart || 0; } catch (e) { caret = 0; }
  }
  render();
  const box = document.querySelector('.search');
  const inp = box && (box.matches('input, textarea') ? box : box.querySelector('input, textarea'));
  if (!inp) return;
  inp.focus();
  try { inp.setSelectionRange(caret, caret); } catch (e) { /* not a text box */ }
}

// ---------- quick search ----------

const QS_GROUPS = [
  { head: 'أصناف', coll: 'products', keys: ['name', 'code', 'barcode'], limit: 6,
    main: (p) => p.name, sub: (p) => (p.code || '') + ' · متاح ' + fmtQty(typeof totalStock === 'function' ? totalStock(p.id) : 0),
    open: () => go('products') },
  { head: 'عملاء', coll: 'customers', keys: ['name', 'code', 'phone'], limit: 5,
    main: (c) => c.name, sub: (c) => (c.code || '') + ' · ' + fmtMoney(typeof customerBalance === 'function' ? customerBalance(c.id) : 0),
    open: (c) => { if (typeof openCustomer === 'function') openCustomer(c.id); } },
  { head: 'موردون', coll: 'suppliers', keys: ['name', 'code', 'phone'], limit: 5,
    main: (s) => s.name, sub: (s) => (s.code || '') + ' · ' + fmtMoney(typeof supplierBalance === 'function' ? supplierBalance(s.id) : 0),
    open: (s) => { if (typeof openSupplier === 'function') openSupplier(s.id); } },
  { head: 'فواتير', coll: 'invoices', keys: ['number', 'partyName'], limit: 6,
    main: (i) => i.number, sub: (i) => (i.partyName || '') + ' · ' + fmtMoney(typeof invoiceTotals === 'function' ? invoiceTotals(i).total : i.total),
    open: (i) => go(i.type === 'purchase' ? 'purchases' : 'sales') },
];

function quickSearch() {
  closeTopModal();
  openModal('بحث سريع',
    '<input id="qs-inp" class="inp" type="text" autocomplete="off" placeholder="اكتب كود أو اسم صنف أو عميل أو رقم فاتورة" oninput="quickSearchRun()">' +
    '<div id="qs-res" class="qs-res mt-s"></div>', '', { cls: 'qs' });
  const inp = document.getElementById('qs-inp');
  if (inp) inp.focus();
}

function quickSearchHits(q) {
  const matches = (v) => v !== undefined && v !== null && String(v).toLowerCase().includes(q);
  return QS_GROUPS.map((g, gi) => ({ g, gi, hits: active(g.coll).filter((r) => g.keys.some((k) => matches(r[k]))).slice(0, g.limit) }))
    .filter((x) => x.hits.length);
}

function quickSearchRun() {
  const inp = document.getElementById('qs-inp');
  const res = document.getElementById('qs-res');
  if (!inp || !res) return;
  const q = inp.value.trim().toLowerCase();
  if (q.length < 2) { res.innerHTML = '<div class="mini">اكتب حرفين على الأقل</div>'; return; }
  const groups = quickSearchHits(q);
  if (!groups.length) { res.innerHTML = '<div class="empty">لا نتائج</div>'; return; }
  res.innerHTML = groups.map(({ g, gi, hits }) => '<div class="qs-g">' + esc(g.head) + '</div>' +
    hits.map((r) => '<button class="qs-hit" type="button" onclick="quickSearchOpen(' + gi + ',' + jsArg(r.id) + ')">' +
      '<b>' + esc(g.main(r)) + '</b><span>' + esc(g.sub(r)) + '</span></button>').join('')).join('');
}

function quickSearchOpen(gi, id) {
  const g = QS_GROUPS[gi];
  const rec = byId(g.coll, id);
  const mask = document.getElementById('qs-inp');
  if (mask) closeModal(mask.closest('.mask').id);
  if (rec) g.open(rec);
}
