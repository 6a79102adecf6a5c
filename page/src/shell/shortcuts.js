'use strict';
// The page's keyboard shortcuts: the keys that work on every screen, and the help list shown on
// "?" (which also lists the keys a screen takes for itself, SHORTCUT_NOTES of shell/screens.js).

import { registerCalls } from '../core/actions.js';
import { S } from '../core/state.js';
import { esc } from '../core/values.js';
import { MODALS, openModal } from './dialogs.js';
import { routeAllowed, routeTitle } from './navigation.js';
import { quickSearch } from './quick-search.js';
import { go } from './router.js';
import { SHORTCUT_NOTES } from './screens.js';

// Alt with a digit goes to a main screen (by the key's place, whatever the keyboard's language).
const SCREEN_KEYS = [['Digit1', 'home'], ['Digit2', 'pos'], ['Digit3', 'sales'], ['Digit4', 'products'], ['Digit5', 'customers'],
  ['Digit6', 'treasury'], ['Digit7', 'reports']];

// The keys of every screen: how each is told (on a keydown) and what it does, with its help row.
const SHORTCUTS = [
  { keys: '/', what: 'بحث سريع', when: (e) => e.key === '/' && !e.altKey && !e.ctrlKey && !inField(e), run: () => quickSearch() },
  { keys: 'Ctrl+K', what: 'بحث سريع', when: (e) => (e.ctrlKey || e.metaKey) && e.code === 'KeyK', run: () => quickSearch() },
  { keys: '? / F1', what: 'قائمة الاختصارات', when: (e) => (e.key === '?' && !inField(e)) || e.key === 'F1', run: () => shortcutsHelp() },
  ...SCREEN_KEYS.map(([code, route]) => ({ keys: 'Alt+' + code.slice(-1), route, what: () => routeTitle(route),
    when: (e) => e.altKey && !e.ctrlKey && e.code === code, run: () => { if (routeAllowed(route)) go(route); } })),
];

function inField(e) {
  const t = e.target;
  return !!(t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable));
}

function helpRowsHTML(rows) {
  return rows.map(([keys, what]) => '<div class="kv sc-row"><span>' + esc(what) + '</span><kbd dir="ltr">' + esc(keys) + '</kbd></div>').join('');
}

function shortcutsHelp() {
  const general = SHORTCUTS.filter((s) => !s.route || routeAllowed(s.route)).map((s) => [s.keys, typeof s.what === 'function' ? s.what() : s.what]);
  general.push(['Enter', 'فتح أول نتيجة في البحث السريع'], ['Esc', 'رجوع / إغلاق النافذة']);
  const notes = Object.keys(SHORTCUT_NOTES).map((r) => SHORTCUT_NOTES[r]);
  const body = '<div class="sc-help"><h4>في كل الشاشات</h4>' + helpRowsHTML(general) +
    notes.map((n) => '<h4>' + esc(n.title) + '</h4>' + helpRowsHTML(n.rows)).join('') + '</div>';
  return openModal('اختصارات لوحة المفاتيح', body, '', { cls: 'sc-modal' });
}

document.addEventListener('keydown', (e) => {
  if (MODALS.length || !S.db || e.defaultPrevented) return;
  const s = SHORTCUTS.find((x) => x.when(e));
  if (!s) return;
  e.preventDefault();
  s.run();
});

registerCalls({ shortcutsHelp });
