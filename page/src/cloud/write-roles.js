'use strict';
// Which changed records a member's device may send, by role.

import { myRole } from '../core/member-roles.js';

const WRITE_ALL_ROLES = ['owner'];
const WRITING_ROLES = ['sales', 'cashier'];
// Per collection: the field read from the record and, per value, the roles it is allowed for.
// A collection absent here is refused to every writing role; `any` names the roles it is allowed
// for whatever the record.
const ROLE_WRITES = {
  // Customers are master records: only the roles holding `customers_edit` write them.
  customers: { any: ['sales'] },
  audit: { any: WRITING_ROLES },
  invoices: { field: 'type', allow: { sale: WRITING_ROLES } },
  vouchers: { field: 'kind', allow: { receipt: WRITING_ROLES, expense: WRITING_ROLES, income: WRITING_ROLES } },
  returns: { field: 'type', allow: { sale_return: WRITING_ROLES }, otherwise: ['sales'] },
  stockmoves: {
    field: 'kind',
    allow: {
      sale: WRITING_ROLES, sale_cancel: WRITING_ROLES, sale_return: WRITING_ROLES, sale_return_cancel: WRITING_ROLES,
      purchase_return: ['sales'], purchase_return_cancel: ['sales'],
    },
  },
};

export function canRoleWrite(collection, record) {
  const role = myRole();
  if (!role || WRITE_ALL_ROLES.includes(role)) return true;
  if (!WRITING_ROLES.includes(role)) return false;
  // A record flagged deleted comes only from the owner (a restored backup); the page deletes nothing.
  if (record && record.deleted === true) return false;
  const rule = ROLE_WRITES[collection];
  if (!rule) return false;
  if (rule.any) return rule.any.includes(role);
  if (!record) return false;
  const value = record[rule.field];
  const roles = Object.prototype.hasOwnProperty.call(rule.allow, value) ? rule.allow[value] : rule.otherwise;
  return !!roles && roles.includes(role);
}
