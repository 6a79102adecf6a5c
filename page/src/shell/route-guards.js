'use strict';
// What the acting device profile needs to open each screen: the device permission tested with
// `can` (or a test of its own), beside the company-role permission of the navigation table
// (`need`). A route not named here needs no device permission; the actions inside a screen test
// their own.

import { can, mayManageProfiles } from '../core/profiles.js';
import { ownEntry } from '../core/values.js';

const ROUTE_PERMS = {
  dashboard: 'accounts_view',  // the key figures, profit and the money accounts
  pos: 'pos',                  // the company role's `pos`, the profile's `sales`
  mysales: 'pos',
  sales: 'sales',
  purchases: 'purchases',
  treasury: 'treasury',
  expenses: 'expenses',
  returns: 'returns',
  customers: 'accounts_view',  // the lists show every party's balance
  suppliers: 'accounts_view',
  reports: 'accounts_view',
  users: () => mayManageProfiles(), // `users`, or the company's owner signed in, as the profile form
  audit: 'users',
};

export function routeProfileAllows(route) {
  const perm = ownEntry(ROUTE_PERMS, route);
  if (!perm) return true;
  return typeof perm === 'function' ? perm() : can(perm);
}
