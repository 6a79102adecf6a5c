'use strict';
// Reading the records: a collection's list, a record by id, the records not deleted.

import { S } from './state.js';

export function coll(name) { return (S.db && Array.isArray(S.db[name])) ? S.db[name] : []; }

export function byId(name, id) { return coll(name).find((r) => r && r.id === id) || null; }

export function active(name) { return coll(name).filter((r) => r && r.deleted !== true); }

