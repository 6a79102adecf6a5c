'use strict';
// The screen registry and the drawing of the whole page: the shell around the screen, the
// no-access and not-yet cards, and `render`.

// Screen registry: route name -> function returning the screen's markup; "<route>_after" runs
// once the markup is in the document.
const SCREENS = {};

const UI_BRAND = 'زلتا';
const FIRST_RUN_DELAY = 500;
const UPDATE_CHECK_DELAY = 1500;
const REFIT_DELAY = 120;
const PHONE_MAX = 760;

// The side menu on a phone: the menu button opens and closes it, the scrim behind it closes it.
registerActions({
  toggleNav: () => document.body.classList.toggle('nav-open'),
  closeNav: () => document.body.classList.remove('nav-open'),
});

function shellHTML(body) {
  return '<div id="app">' +
    '<div class="scrim"' + actHTML('closeNav') + '></div>' +
    '<aside class="side">' +
      '<div class="brand"><div class="brand-mark">' + UI_BRAND[0] + '</div><div>' +
        '<div class="brand-name">' + UI_BRAND + '</div><div class="brand-sub">نظام الحسابات والمخازن</div></div></div>' +
      '<nav class="nav">' + navHTML() + '</nav>' +
      '<div class="side-foot">' + sideFootHTML() + '</div>' +
    '</aside>' +
    '<div class="main">' +
      '<header class="topbar">' +
        '<button class="menu-btn" type="button" aria-label="القائمة"' + actHTML('toggleNav') + '>☰</button>' +
        '<h1 class="tb-title">' + esc(routeTitle(S.route)) + '</h1>' +
        actorBarHTML() +
        '<span id="sync-chip" class="chip gray">● غير متصل بحساب</span>' +
        '<button class="btn sm tb-btn" type="button"' + actHTML('quickSearch') + '>بحث سريع</button>' +
      '</header>' +
      '<div id="sync-bar"></div>' +
      '<div id="update-bar"></div>' +
      '<div id="view" class="content">' + body + '</div>' +
    '</div>' +
  '</div>';
}

function noAccessHTML(route) {
  const row = ownEntry(NAV_ROW, route);
  if (row && (!row.need || roleAllows(row.need))) return profileNoAccessHTML();
  const label = ROLE_LABEL[myRole()] || '';
  return '<div class="card no-access"><div class="card-b">' +
    '<h3>لا تملك صلاحية لهذه الشاشة</h3>' +
    '<div class="box info">دورك في الشركة (' + esc(label) +
      ') لا يسمح بفتح هذه الشاشة. مالك الشركة يعدّل الأدوار من شاشة الأعضاء.</div>' +
    '<button class="btn p" type="button"' + actHTML('go', 'home') + '>العودة إلى الرئيسية</button>' +
  '</div></div>';
}

// The company role allows the screen, the acting device profile does not.
function profileNoAccessHTML() {
  const actor = currentActor();
  return '<div class="card no-access"><div class="card-b">' +
    '<h3>لا تملك صلاحية لهذه الشاشة</h3>' +
    '<div class="box info">صلاحيات ' + esc(actor ? actor.name || '' : '') +
      ' على هذا الجهاز لا تسمح بفتح هذه الشاشة. المدير يعدّل الصلاحيات من شاشة مستخدمي الجهاز.</div>' +
    '<button class="btn p" type="button"' + actHTML('go', 'home') + '>العودة إلى الرئيسية</button>' +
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
  if (S.syncing) return 'syncing';
  if (S.conflicts && S.conflicts.length) return 'conflict';
  return S.online ? 'idle' : 'offline';
}

// The text box being typed in inside the page (dialogs sit outside it and survive a redraw):
// a redraw gives it back its focus, caret and typed text.
function typingState(root) {
  const a = document.activeElement;
  if (!a || !root.contains(a) || !a.matches('input, textarea')) return null;
  let start = null, end = null;
  try { start = a.selectionStart; end = a.selectionEnd; } catch (e) { /* no caret in this kind of box */ }
  return { id: a.id, search: !!a.closest('.search'), value: a.value, start, end };
}

function restoreTyping(t) {
  if (!t) return;
  let el = t.id ? document.getElementById(t.id) : null;
  if (!el && t.search) el = document.querySelector('#root .search input, #root .search textarea');
  if (!el || !el.matches('input, textarea')) return;
  if (el.value !== t.value) el.value = t.value;
  el.focus();
  if (t.start !== null) { try { el.setSelectionRange(t.start, t.end); } catch (e) { /* not a text box */ } }
}

function render() {
  const root = document.getElementById('root');
  if (!root || !S.db) return;
  const typing = typingState(root);
  if (!S.session && !skipAuthChosen() && typeof authScreenHTML === 'function') {
    root.innerHTML = authScreenHTML();
    document.body.removeAttribute('data-route');
    restoreTyping(typing);
    return;
  }
  if (S.session && S.accountState !== 'ready' && typeof accountShellHTML === 'function') {
    root.innerHTML = accountShellHTML(screenBody('account', SCREENS.account || (() => '')));
    document.body.removeAttribute('data-route');
    restoreTyping(typing);
    return;
  }
  if (actorLocked()) {
    root.innerHTML = chooserHTML();
    document.body.setAttribute('data-route', 'chooser');
    restoreTyping(typing);
    return;
  }
  const route = S.route;
  const screen = screenFor(route);
  const allowed = routeAllowed(route);
  const body = allowed ? screenBody(route, screen.fn) : noAccessHTML(route);
  root.innerHTML = shellHTML(body);
  document.body.setAttribute('data-route', route);
  const state = currentSyncFacts();
  if (typeof setSyncState === 'function') uiTry('sync state', () => setSyncState(state));
  else { S.syncState = state; S.syncMsg = ''; uiTry('sync bar', renderSyncBar); }
  if (typeof renderUpdateBar === 'function') uiTry('update bar', renderUpdateBar);
  const after = allowed && ownEntry(SCREENS, screen.key + '_after');
  if (typeof after === 'function') uiTry('after ' + screen.key, after);
  uiTry('home grid', () => { if (typeof fitHomeGrid === 'function') fitHomeGrid(); });
  restoreTyping(typing);
}

function rerenderIfNeeded() { if (document.getElementById('view')) render(); }

function restoreFocus() {}
