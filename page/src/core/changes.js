'use strict';
// The change notice: what a write of the records tells the layers above the core without
// knowing them. The ledger's memo listens for the record that changed; the sync scheduler
// listens for the end of a local write (the dataset changed and was saved). Where a unit is not
// loaded (the core's rules running alone) nobody listens and nothing happens.

const CHANGE_LISTENERS = { record: [], written: [] };

// `fn(name, id)` runs when a record of the collection is inserted, updated or deleted, before
// it is saved.
export function onRecordChange(fn) { CHANGE_LISTENERS.record.push(fn); }
// `fn()` runs once a local write is done and saved.
export function onLocalWrite(fn) { CHANGE_LISTENERS.written.push(fn); }

export function recordChanged(name, id) { for (const fn of CHANGE_LISTENERS.record) fn(name, id); }
export function localWriteDone() { for (const fn of CHANGE_LISTENERS.written) fn(); }
