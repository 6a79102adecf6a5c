'use strict';
// Records changed on two devices: the conflict list (the person's decision is
// cloud/conflict-choice.js), and the settings record, whose counters and untouched fields merge without asking.

import { OWN_KIND_COLLECTIONS } from '../core/record-checks.js';
import { replaceSettings } from '../core/records.js';
import { S, defaultSettings, mergeCounters } from '../core/state.js';
import { SYNCED_AT } from './doc-batches.js';
import { settingsPath } from './endpoints.js';
import { setMeta, setSyncStateFields } from './sync-meta.js';

function conflictAt(coll, id) {
  return S.conflicts.findIndex((c) => c.coll === coll && c.id === id);
}

export function hasConflict(coll, id) { return conflictAt(coll, id) >= 0; }

// The conflict list in place (emptied on a sign-out or a fresh dataset, put back when a
// restore is undone).
export function setConflicts(list) { S.conflicts = list; }

// The conflict at that place of the list is decided and leaves it.
export function dropConflict(index) { S.conflicts.splice(index, 1); }

// Lists a conflict, replacing an earlier entry of the same record.
export function listConflict(entry) {
  const at = conflictAt(entry.coll, entry.id);
  if (at >= 0) S.conflicts[at] = entry; else S.conflicts.push(entry);
}

// A copy of a cloud document as a local record: without the service's fields, and without the
// collection name that the document carries under `kind` where the record has no kind of its own.
export function localCopy(doc, coll) {
  const out = { ...doc };
  delete out.__updateTime;
  delete out.__coll;
  delete out[SYNCED_AT];
  if (!OWN_KIND_COLLECTIONS.includes(coll) && out.kind === coll) delete out.kind;
  return out;
}

// Fields of the settings record that say nothing about what the person chose.
const SETTINGS_STAMP_FIELDS = ['rev', 'updatedAt', 'dirty', 'kind', 'counters', '__updateTime', SYNCED_AT];

function sameValue(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

// Merges the device's settings with the cloud's, given the copy both last agreed on (`base`, or
// null when unknown). Counters take the larger value; a field changed on one side only takes
// that side's value; a field the two changed differently (or, without a base, any field that
// differs) is a clash. Answers { merged, clashes }.
export function mergeSettings(local, cloud, base) {
  const merged = { ...local };
  const clashes = [];
  const names = new Set([...Object.keys(local), ...Object.keys(cloud)]);
  for (const k of names) {
    if (SETTINGS_STAMP_FIELDS.includes(k) || !(k in cloud) || sameValue(local[k], cloud[k])) continue;
    if (base && sameValue(local[k], base[k])) merged[k] = cloud[k];
    else if (!(base && sameValue(cloud[k], base[k]))) clashes.push(k);
  }
  merged.counters = mergeCounters(local.counters, cloud.counters);
  return { merged, clashes };
}

// The cloud's settings in place of the device's: laid over the defaults, counters merged, not
// pending; remembered as the copy both sides agree on.
export function takeCloudSettings(cloud) {
  const st = S.db.settings;
  const copy = localCopy(cloud, 'settings');
  delete copy.kind;
  const next = Object.assign(defaultSettings(st.createdAt), copy);
  next.counters = mergeCounters(st.counters, cloud.counters);
  delete next.dirty;
  replaceSettings(next);
  setMeta(settingsPath(), cloud.__updateTime, Number(cloud.rev) || 0);
  setSyncStateFields({ base: copy });
}

export function settingsPending() { return S.db.settings.dirty === true; }
