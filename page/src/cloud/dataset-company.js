'use strict';
// Which company the device's dataset belongs to. Data of no company (kept on this device only)
// is copied into the first company its owner enters; data of one company is never sent into
// another: entering another company first offers a backup file of the device's data, then
// starts from an empty dataset that the company's pull fills.

import { registerCalls } from '../core/actions.js';
import { DIALOGS, DRAWING } from '../core/drawing.js';
import { myRole } from '../core/member-roles.js';
import { OWNER_ID, ensureOwnerActor, forgetActor } from '../core/profiles.js';
import { markDataset, putDataset } from '../core/records.js';
import { COLLECTIONS, S, defaultDB } from '../core/state.js';
import { persistQueue, saveLocal, saveNow } from '../core/store.js';
import { unqueue } from '../core/store-state.js';
import { readOrNull } from './companies.js';
import { setConflicts } from './conflicts.js';
import { settingsPath } from './endpoints.js';
import { hasLocalRecords } from './migration.js';
import { forgetNumberBlocks } from './number-blocks.js';

// Kept beside the collections of the dataset on this device, never sent: `dataCompany` the
// company whose records the dataset holds, `migratedInto` the company into which its records
// of no company were copied.
function datasetCompany() {
  return (S.db && (S.db.dataCompany || S.db.settings.migratedTo)) || '';
}

export function bindDataset(id) {
  if (S.db.dataCompany === id) return;
  markDataset({ dataCompany: id });
  saveLocal();
}

// Collections of records worth offering a backup of: the device's owner profile, its audit
// trail and the warehouses of its first-run setup are not.
const KEPT_COLLECTIONS = COLLECTIONS.filter((c) => !['appusers', 'audit', 'warehouses'].includes(c));

function hasKeptRecords() { return KEPT_COLLECTIONS.some((c) => (S.db[c] || []).length > 0); }

// What entering the company does with the device's dataset: `keep` it (it is the company's),
// `migrate` its records of no company into it, or set it aside for an empty one, `offer`ing a
// backup first when it holds records of the shop, else `fresh` at once. Only the owner copies
// records into a company; a member's device starts from the company's data.
export function datasetPlan(id) {
  const bound = datasetCompany();
  const owner = myRole() === 'owner';
  if (bound && bound !== id) return 'offer';
  if (owner && S.db.migratedInto !== id && hasLocalRecords()) return 'migrate';
  if (bound || owner) return 'keep';
  return hasKeptRecords() ? 'offer' : 'fresh';
}

// Collections a first-run setup fills: the warehouses it names, the owner profile every device
// seeds, and the audit rows of both.
const FIRST_RUN_COLLECTIONS = ['warehouses', 'appusers', 'audit'];

// The device holds nothing but its first-run setup: warehouses as the setup made them, its own
// owner profile, their audit rows.
function firstRunOnly() {
  const db = S.db;
  if (COLLECTIONS.some((c) => !FIRST_RUN_COLLECTIONS.includes(c) && (db[c] || []).length > 0)) return false;
  if ((db.appusers || []).some((u) => u.id !== OWNER_ID)) return false;
  return (db.warehouses || []).every((w) => Number(w.rev) === 1 && w.deleted !== true);
}

// An owner's device holding only its first-run setup, entering a company that was set up
// already (its settings are in the cloud): the company's warehouses and owner profile are
// taken instead of copying the device's beside them. A failed read counts as not set up, and
// the device's records are copied as usual.
export async function takesCompanySetup() {
  if (!firstRunOnly()) return false;
  return (await readOrNull(settingsPath(), 'settings')) !== null;
}

const DATASET_OFFER = { answer: null };

// Asks before the device's dataset is set aside: the person may download a backup file first
// (the dialog is the shell's, shell/dataset-offer.js; its buttons answer through
// answerDatasetOffer). Answers true to go on with an empty dataset, false to stay out of the
// company.
export function offerFreshDataset() {
  return new Promise((resolve) => {
    const name = (S.company && S.company.name) || '';
    let answered = false;
    const answer = (go) => { if (!answered) { answered = true; DATASET_OFFER.answer = null; resolve(go); } };
    DATASET_OFFER.answer = answer;
    DATASET_OFFER.modal = DIALOGS.datasetOffer(name, () => answer(false), S.dirty.size);
  });
}

function answerDatasetOffer(go) {
  const answer = DATASET_OFFER.answer;
  if (answer) answer(go);
  if (DATASET_OFFER.modal) DRAWING.closeModal(DATASET_OFFER.modal);
}

// An empty dataset of the company in place of the device's: the queue, the conflicts and the
// number blocks of the other company go with it. The owner profile seeded for it is the
// device's placeholder, not sent: the company's, of the same id, comes in with the pull.
export async function startFreshDataset(id) {
  const db = defaultDB();
  db.dataCompany = id;
  db.migratedInto = id;
  db.settings.migratedTo = id;
  putDataset(db, new Set());
  setConflicts([]);
  forgetActor();
  forgetNumberBlocks();
  ensureOwnerActor();
  unqueue('appusers/' + OWNER_ID);
  await saveNow();
  persistQueue();
}

// The offer's buttons (its backup button's action, `downloadDatasetBackup`, is the backup
// screen's).
registerCalls({ answerDatasetOffer });
