'use strict';
// The home screen: greeting, three headline figures and the grid of coloured tiles, fitted so
// that every tile shows on one screen of a computer; plus the tile icon set.

// Line drawings on a 24 x 24 grid, strokes only (svgIcon sets the stroke).
const ICONS = {
  dashboard: '<rect x="3.5" y="3.5" width="7" height="7" rx="1.8"/><rect x="13.5" y="3.5" width="7" height="7" rx="1.8"/>' +
    '<rect x="3.5" y="13.5" width="7" height="7" rx="1.8"/><rect x="13.5" y="13.5" width="7" height="7" rx="1.8"/>',
  sales: '<path d="M6 3h8.5L19 7.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14.5 3v4.5H19"/>' +
    '<path d="M8.5 11.5h7M8.5 14.5h7M8.5 17.5h4"/>',
  purchases: '<path d="M4 12v8a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-8"/><path d="M3 12h18"/><path d="M9.5 16h5"/>' +
    '<path d="M12 2.5v6.5M9 6.5l3 3 3-3"/>',
  customers: '<circle cx="9" cy="8" r="3.3"/><path d="M3 20.5a6 6 0 0 1 12 0"/>' +
    '<path d="M15 4.9a3 3 0 1 1 .9 5.8"/><path d="M17.2 13.6a5.6 5.6 0 0 1 3.8 5.4"/>',
  suppliers: '<path d="M2.5 6.5h11v9.5h-11z"/><path d="M13.5 9.5h4l3 3.5V16h-7"/>' +
    '<circle cx="6.5" cy="17.5" r="1.9"/><circle cx="16.8" cy="17.5" r="1.9"/>',
  products: '<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5"/><path d="M12 12v9"/>',
  warehouses: '<path d="M2.8 10L12 4l9.2 6"/><path d="M5 8.6V20.5h14V8.6"/><path d="M8.5 20.5v-7h7v7"/><path d="M8.5 16.8h7"/>',
  stockmoves: '<path d="M4 8h15M15.5 4.5L19 8l-3.5 3.5"/><path d="M20 16H5M8.5 12.5L5 16l3.5 3.5"/>',
  treasury: '<path d="M4 8h14a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z"/><path d="M4 8.5L15.5 4.5V8"/>' +
    '<path d="M20 11.5h-3.5a2 2 0 0 0 0 4H20"/><circle cx="16.6" cy="13.5" r=".7"/>',
  statement: '<path d="M6 3h8.5L19 7.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14.5 3v4.5H19"/>' +
    '<path d="M8.5 11h7M8.5 14h7M8.5 17h3.5"/>',
  statementOut: '<path d="M6 3h8.5L19 7.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14.5 3v4.5H19"/>' +
    '<path d="M8.5 10.5h7M8.5 13h4.5"/><path d="M16 17.5H8.5M11 15l-2.5 2.5L11 20"/>',
  reports: '<path d="M3.5 20.5h17"/><rect x="5" y="13.5" width="3.4" height="7" rx=".6"/>' +
    '<rect x="10.3" y="9" width="3.4" height="11.5" rx=".6"/><rect x="15.6" y="4.5" width="3.4" height="16" rx=".6"/>',
  users: '<circle cx="10" cy="8" r="3.6"/><path d="M3.5 20.5a6.5 6.5 0 0 1 13 0"/><path d="M18.5 3v4.4M16.3 5.2h4.4"/>',
  settings: '<path d="M4 6h3M11 6h9M4 12h9M17 12h3M4 18h1.5M9.5 18H20"/>' +
    '<circle cx="9" cy="6" r="2"/><circle cx="15" cy="12" r="2"/><circle cx="7.5" cy="18" r="2"/>',
};

function svgIcon(name, size) {
  const s = size || 40;
  return '<svg viewBox="0 0 24 24" width="' + s + '" height="' + s + '" fill="none" stroke="#ffffff" stroke-width="1.7" ' +
    'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + (ICONS[name] || ICONS.dashboard) + '</svg>';
}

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

const HOME_ACTIONS = {
  customerStatement: () => (typeof customerStatement === 'function' ? customerStatement() : toast('هذه الشاشة غير متاحة بعد.')),
  supplierStatement: () => (typeof supplierStatement === 'function' ? supplierStatement() : toast('هذه الشاشة غير متاحة بعد.')),
};

function homeTileAction(name) { HOME_ACTIONS[name](); }

function homeDateText() {
  try {
    return new Date().toLocaleDateString('ar-EG-u-nu-arab', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
  } catch (e) { return fmtDate(todayISO()); }
}

function tileHTML(t) {
  const title = t.memberTitle && !isOwnerRole() ? t.memberTitle : t.title;
  const click = t.route ? 'go(' + jsArg(t.route) + ')' : 'homeTileAction(' + jsArg(t.action) + ')';
  return '<button class="tile" type="button" style="background-color:' + t.color + '"' +
    (t.route ? ' data-route="' + t.route + '"' : '') + ' onclick="' + click + '">' +
    svgIcon(t.icon, 54) + '<span class="tt">' + esc(title) + '</span></button>';
}

SCREENS.home = function () {
  const k = typeof kpis === 'function' ? kpis() : {};
  const actor = currentActor();
  const company = S.db.settings.company || 'زلتا';
  const greet = actor && actor.id !== 'u_admin' ? 'أهلاً ' + (actor.name || company) : 'أهلاً بك في ' + company;
  const fig = (label, v) => '<div class="hh-fig"><span>' + label + '</span><b>' + esc(fmtMoney(v || 0)) + '</b></div>';
  return '<div class="home-head">' +
      '<div class="hh-text"><div class="hh-greet">' + esc(greet) + '</div>' +
        '<div class="hh-date">' + esc(homeDateText() + ' · ' + company) + '</div></div>' +
      '<div class="hh-figs no-print">' + fig('المبيعات', k.salesTotal) + fig('الخزينة', k.treasury) +
        fig('المديونيات', k.receivables) + '</div>' +
    '</div>' +
    '<div id="home-tiles" class="tiles">' +
      TILES.filter((t) => !t.need || roleAllows(t.need)).map(tileHTML).join('') +
    '</div>';
};

// Shares the height left under the head among the grid's rows; on a phone the style sheet's
// fixed sizes apply. Returns the figures used, or nothing when it did not fit.
function fitHomeGrid() {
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
