'use strict';
// The roles of company members and what each may do.

import { S } from './state.js';

export const ROLE_LABEL = { owner: 'مالك الشركة', sales: 'مدير مبيعات', cashier: 'كاشير', viewer: 'مشاهدة فقط' };

const ROLE_CAN = {
  owner: { all: true },
  sales: keySet(['sales', 'customers_edit', 'receipts', 'reports', 'accounts_view', 'products_view',
    'warehouses_view', 'stock_view', 'customers_view', 'price_edit', 'pos', 'returns', 'returns_purchase']),
  cashier: keySet(['pos', 'expenses', 'returns']),
  viewer: keySet(['reports', 'accounts_view', 'products_view', 'warehouses_view', 'stock_view', 'customers_view']),
};

function keySet(keys) { const o = {}; for (const k of keys) o[k] = true; return o; }

export function myRole() { return S.member ? (S.member.role || null) : null; }

export function isOwnerRole() { return !S.member || S.member.role === 'owner'; }

export function roleAllows(key) {
  if (!S.member) return true;
  const can = Object.prototype.hasOwnProperty.call(ROLE_CAN, S.member.role) ? ROLE_CAN[S.member.role] : null;
  if (!can) return false;
  return can.all === true || can[key] === true;
}
