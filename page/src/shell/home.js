'use strict';
// The home screen: greeting, three headline figures and the grid of coloured tiles, fitted so
// that every tile shows on one screen of a computer.

import { actHTML, registerCalls } from '../core/actions.js';
import { coll } from '../core/collections.js';
import { isOwnerRole, roleAllows } from '../core/member-roles.js';
import { can, currentActor } from '../core/profiles.js';
import { S } from '../core/state.js';
import { clamp, esc, fmtDate, fmtMoney, todayISO } from '../core/values.js';
import { kpis } from '../ledger/key-figures.js';
import { figuresWarm } from '../ledger/memo.js';
import { svgIcon } from './icons.js';
import { routeProfileAllows } from './route-guards.js';
import { SCREENS, uiTry } from './screens.js';

// Tiles in display order: a route to open or an action to call; `need` is the role permission.
const TILES = [
  { route: 'dashboard', title: 'لوحة التحكم', icon: 'dashboard', color: '#0f766e', need: 'accounts_view' },
  { route: 'pos', title: 'نقطة البيع', icon: 'sales', color: '#0e7490', need: 'pos' },
  { route: 'sales', title: 'فواتير المبيعات', icon: 'sales', color: '#15803d', need: 'sales' },
  { route: 'returns', title: 'المرتجعات', icon: 'returns', color: '#b91c1c', need: 'returns' },
  { route: 'purchases', title: 'فواتير المشتريات', icon: 'purchases', color: '#c2410c', need: 'purchases' },
  { route: 'customers', title: 'العملاء', icon: 'customers', color: '#1d4ed8', need: 'customers_view' },
  { route: 'suppliers', title: 'الموردون', icon: 'suppliers', color: '#6d28d9', need: 'suppliers' },
  { route: 'products', title: 'الأصناف', icon: 'products', color: '#0e7490', need: 'products_view' },
  { route: 'warehouses', title: 'المخازن', icon: 'warehouses', color: '#b45309', need: 'warehouses_view' },
  { route: 'stockmoves', title: 'حركة المخزون', icon: 'stockmoves', color: '#4d7c0f', need: 'stock_view' },
  { route: 'treasury', title: 'الخزينة والسندات', icon: 'treasury', color: '#a21caf', need: 'receipts' },
  { route: 'expenses', title: 'المصروفات', icon: 'statement', color: '#7c3aed', need: 'expenses' },
  { action: 'customerStatement', title: 'كشف حساب عميل', icon: 'statementOut', color: '#b91c1c', need: 'customers_view' },
  { action: 'supplierStatement', title: 'كشف حساب مورد', icon: 'statement', color: '#0369a1', need: 'suppliers' },
  { route: 'reports', title: 'التقارير', icon: 'reports', color: '#047857', need: 'reports' },
  { route: 'settings', title: 'الإعدادات', memberTitle: 'المزامنة والحساب', icon: 'settings', color: '#475569' },
];

const TILE_MIN = 74;
const TILE_MAX = 168;
const TILE_RESERVE = 14;

// The tiles that open a dialog instead of a route, by action: filled by the screens that own
// the dialogs.
export const HOME_ACTIONS = {};

function homeTileAction(name) { HOME_ACTIONS[name](); }

// A tile shows when the company role allows it and the acting profile may open its screen; the
// statements show every party's balance, as the party lists do.
function tileAllowed(t) {
  if (t.need && !roleAllows(t.need)) return false;
  return t.route ? routeProfileAllows(t.route) : can('accounts_view');
}

function homeDateText() {
  try {
    return new Date().toLocaleDateString('ar-EG-u-nu-arab', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
  } catch (e) { return fmtDate(todayISO()); }
}

function tileHTML(t) {
  const title = t.memberTitle && !isOwnerRole() ? t.memberTitle : t.title;
  const act = t.route ? actHTML('go', t.route) : actHTML('homeTileAction', t.action);
  return '<button class="tile" type="button" style="background-color:' + t.color + '"' +
    (t.route ? ' data-route="' + t.route + '"' : '') + act + '>' +
    svgIcon(t.icon, 54) + '<span class="tt">' + esc(title) + '</span></button>';
}

// Whether the key figures can be read within a drawing: the dataset is small, or the ledger's
// memo holds the move table and the document figures of the present dataset (the warm-up that
// boot starts after the first drawing builds them).
const COLD_FIGURES_LIMIT = 20000;   // stored moves and invoices worked out cold within a drawing
const FIGURES_POLL_MS = 100;
const FIGURES_WAIT_MS = 4000;       // then the figures are worked out whatever the warm-up did

export function keyFiguresReady() {
  const moves = coll('stockmoves');
  if (moves.length + coll('invoices').length <= COLD_FIGURES_LIMIT) return true;
  return figuresWarm(moves);
}

// Calls fn once the key figures are ready (at the latest after FIGURES_WAIT_MS).
export function whenKeyFigures(fn) {
  const until = Date.now() + FIGURES_WAIT_MS;
  const poll = () => {
    if (keyFiguresReady() || Date.now() > until) uiTry('key figures', fn);
    else setTimeout(poll, FIGURES_POLL_MS);
  };
  setTimeout(poll, FIGURES_POLL_MS);
}

function homeFiguresHTML(k) {
  const fig = (label, v) => '<div class="hh-fig"><span>' + label + '</span><b>' + (k ? esc(fmtMoney(v || 0)) : '<span class="skel"></span>') + '</b></div>';
  return fig('صافي المبيعات', k && k.netSales) + fig('الخزينة', k && k.treasury) + fig('المديونيات', k && k.receivables);
}

SCREENS.home = function () {
  const figures = can('accounts_view');
  const k = figures && keyFiguresReady() ? kpis() : null;
  const actor = currentActor();
  const company = S.db.settings.company || 'زلتا';
  const greet = actor && actor.id !== 'u_admin' ? 'أهلاً ' + (actor.name || company) : 'أهلاً بك في ' + company;
  return '<div class="home-head">' +
      '<div class="hh-text"><div class="hh-greet">' + esc(greet) + '</div>' +
        '<div class="hh-date">' + esc(homeDateText() + ' · ' + company) + '</div></div>' +
      (figures ? '<div class="hh-figs no-print" id="home-figs"' + (k ? '' : ' data-waiting="1"') + '>' + homeFiguresHTML(k) + '</div>' : '') +
    '</div>' +
    '<div id="home-tiles" class="tiles">' +
      TILES.filter(tileAllowed).map(tileHTML).join('') +
    '</div>';
};

SCREENS.home_after = function () {
  if (!document.querySelector('#home-figs[data-waiting]')) return;
  whenKeyFigures(() => {
    const el = document.getElementById('home-figs');
    if (!el || S.route !== 'home') return;
    el.innerHTML = homeFiguresHTML(kpis());
    el.removeAttribute('data-waiting');
  });
};

// Shares the height left under the head among the grid's rows; on a phone the style sheet's
// fixed sizes apply. Returns the figures used, or nothing when it did not fit.
export function fitHomeGrid() {
  const grid = document.getElementById('home-tiles');
  if (!grid) return undefined;
  const st = grid.style;
  if (window.innerWidth <= 760) {
    st.gridTemplateRows = '';
    ['--tile-icon', '--tile-title', '--tile-gap'].forEach((v) => st.removeProperty(v));
    return undefined;
  }
  const cs = getComputedStyle(grid);
  let gap = parseFloat(cs.rowGap);
  if (!Number.isFinite(gap)) gap = 12;
  const tpl = (cs.gridTemplateColumns || '').trim();
  const columns = tpl && tpl !== 'none' ? tpl.split(/\s+/).length : 4;
  const tiles = grid.children.length || 16;
  const rows = Math.max(1, Math.ceil(tiles / columns));
  const top = Math.round(grid.getBoundingClientRect().top + window.scrollY);
  const fit = (reserve) => clamp(Math.floor((window.innerHeight - top - reserve - gap * (rows - 1)) / rows), TILE_MIN, TILE_MAX);
  let reserve = TILE_RESERVE;
  let h = fit(reserve);
  st.gridTemplateRows = 'repeat(' + rows + ', ' + h + 'px)';
  const bottom = grid.getBoundingClientRect().bottom + window.scrollY;
  const below = Math.max(0, Math.round(document.documentElement.scrollHeight - bottom));
  if (below > reserve && h > TILE_MIN) {
    reserve = below;
    h = fit(reserve);
    st.gridTemplateRows = 'repeat(' + rows + ', ' + h + 'px)';
  }
  st.setProperty('--tile-icon', clamp(Math.round(h * 0.33), 22, 34) + 'px');
  st.setProperty('--tile-title', (h < 92 ? 11.5 : h < 118 ? 13 : 14.5) + 'px');
  st.setProperty('--tile-gap', gap + 'px');
  return { h, rows, columns, reserve, top };
}

registerCalls({ homeTileAction });
