'use strict';
// The navigation table and what each row needs, the side navigation and its foot.

import { ROLE_LABEL, isOwnerRole, myRole, roleAllows } from '../core/member-roles.js';
import { S } from '../core/state.js';
import { esc, ownEntry } from '../core/values.js';
import { routeProfileAllows } from './route-guards.js';
import { UI_BRAND } from './screens.js';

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
export const NAV_ROW = Object.fromEntries(NAV.filter((n) => n.route).map((n) => [n.route, n]));
const ROUTE_TITLES = Object.fromEntries(NAV.filter((n) => n.route).map((n) => [n.route, n.title]));
export const ROUTES_ORDER = NAV.filter((n) => n.route).map((n) => n.route);

function navAllowed(n) { return (!n.need || roleAllows(n.need)) && routeProfileAllows(n.route); }
function navTitle(n) { return n.memberTitle && !isOwnerRole() ? n.memberTitle : n.title; }
export function routeTitle(r) {
  const row = ownEntry(NAV_ROW, r);
  return row ? navTitle(row) : (ownEntry(ROUTE_TITLES, r) || UI_BRAND);
}
export function routeAllowed(r) { const row = ownEntry(NAV_ROW, r); return row ? navAllowed(row) : true; }

export function navHTML() {
  return NAV.map((n) => {
    if (n.group) return '<div class="nav-g">' + esc(n.group) + '</div>';
    if (n.hidden || !navAllowed(n)) return '';
    return '<a href="#/' + n.route + '" data-route="' + n.route + '"' + (S.route === n.route ? ' class="on"' : '') +
      '><span class="ni">' + n.icon + '</span><span>' + esc(navTitle(n)) + '</span></a>';
  }).join('');
}

export function sideFootHTML() {
  if (!S.session) return '<div class="sf-name">وضع محلي</div><div>غير مسجل الدخول</div>';
  const m = S.member || {};
  const who = m.name || m.email || S.session.email || '';
  const company = S.company && S.company.name ? ' · ' + S.company.name : '';
  return '<div class="sf-name">' + esc(who) + '</div><div>' + esc((ROLE_LABEL[myRole()] || '') + company) + '</div>';
}
