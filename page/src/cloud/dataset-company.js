'use strict';
// Which company the device's dataset belongs to. Data of no company (kept on this device only)
// is copied into the first company its owner enters; data of one company is never sent into
// another: entering another company first offers a backup file of the device's data, then
// starts from an empty dataset that the company's pull fills.

import { registerCalls } from '../core/actions.js';
import { DIALOGS, DRAWING } from '../core/drawing.js';
import { myRole } from '../core/member-roles.js';
import { ensureOwnerActor, forgetActor } from '../core/profiles.js';
import { markDataset, putDataset } from '../core/records.js';
import { COLLECTIONS, S, defaultDB } from '../core/state.js';
import { persistQueue, saveLocal, saveNow } from '../core/store.js';
import { setConflicts } from './conflicts.js';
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
    DATASET_OFFER.modal = DIALOGS.datasetOffer(name, () => answer(false));
  });
}

function answerDatasetOffer(go) {
  const answer = DATASET_OFFER.answer;
  if (answer) answer(go);
  if (DATASET_OFFER.modal) DRAWING.closeModal(DATASET_OFFER.modal);
}

// An empty dataset of the company in place of the device's: the queue, the conflicts and the
// number blocks of the other company go with it.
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
  await saveNow();
  persistQueue();
}

// The offer's buttons (its backup button's action, `downloadDatasetBackup`, is the backup
// screen's).
registerCalls({ answerDatasetOffer });
