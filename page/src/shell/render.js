'use strict';
// The drawing of the whole page: the shell around the screen, the no-access and not-yet cards,
// and `render` (the screens register in shell/screens.js).

import { actHTML, registerActions } from '../core/actions.js';
import { DRAWING } from '../core/drawing.js';
import { ROLE_LABEL, myRole, roleAllows } from '../core/member-roles.js';
import { actorLocked, currentActor } from '../core/profiles.js';
import { S, SKIP_AUTH_KEY } from '../core/state.js';
import { esc, ownEntry } from '../core/values.js';
import { setSyncState, syncChip } from '../cloud/sync.js';
import { fitHomeGrid } from './home.js';
import {
  NAV_ROW, ROUTES_ORDER, navHTML, routeAllowed, routeTitle, sideFootHTML,
} from './navigation.js';
import { renderSyncBar } from './notices.js';
import { actorBarHTML, chooserHTML } from './profile-chooser.js';
import { ACCOUNT_VIEWS, SCREENS, UI_BRAND, uiTry } from './screens.js';
import { renderUpdateBar } from './update-notice.js';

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
        syncChipHTML() +
        '<button class="btn sm tb-btn" type="button"' + actHTML('quickSearch') + '>بحث سريع</button>' +
      '</header>' +
      '<div id="sync-bar"></div>' +
      '<div id="update-bar"></div>' +
      '<div id="view" class="content">' + body + '</div>' +
    '</div>' +
  '</div>';
}

// The sync chip as the sync state stands (without the sync unit: not signed in).
function syncChipHTML() {
  const [style, text] = syncChip(S.syncState);
  // A click lists what waits unsent and why.
  return '<span id="sync-chip" class="chip' + (style ? ' ' + style : '') + '" role="button" title="' + esc(S.syncMsg) + '"' +
    actHTML('showUnsent') + '>● ' + esc(text) + '</span>';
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

export function render() {
  const root = document.getElementById('root');
  if (!root || !S.db) return;
  const typing = typingState(root);
  if (!S.session && !skipAuthChosen() && ACCOUNT_VIEWS.signIn) {
    root.innerHTML = ACCOUNT_VIEWS.signIn();
    document.body.removeAttribute('data-route');
    restoreTyping(typing);
    return;
  }
  if (S.session && S.accountState !== 'ready' && ACCOUNT_VIEWS.frame) {
    root.innerHTML = ACCOUNT_VIEWS.frame(screenBody('account', SCREENS.account || (() => '')));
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
  // The chip is drawn with the markup; the bar is drawn unless a change of state just drew both.
  const reported = uiTry('sync state', () => setSyncState(state));
  if (!reported) uiTry('sync bar', renderSyncBar);
  uiTry('update bar', renderUpdateBar);
  const after = allowed && ownEntry(SCREENS, screen.key + '_after');
  if (typeof after === 'function') uiTry('after ' + screen.key, after);
  uiTry('home grid', fitHomeGrid);
  restoreTyping(typing);
}

export function rerenderIfNeeded() { if (document.getElementById('view')) render(); }

// Registered by name, as every hook of the page is, so that the page's `render` is the one
// called (a script run in the page may put another in its place).
Object.assign(DRAWING, { render: () => render(), rerenderIfNeeded: () => rerenderIfNeeded() });

// Draws the page again with the focus and caret kept in the screen's search box.
export function renderKeepFocus() {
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
