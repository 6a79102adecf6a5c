'use strict';
// Which company the device's dataset belongs to. Data of no company (kept on this device only)
// is copied into the first company its owner enters; data of one company is never sent into
// another: entering another company first offers a backup file of the device's data, then
// starts from an empty dataset that the company's pull fills.

// Kept beside the collections of the dataset on this device, never sent: `dataCompany` the
// company whose records the dataset holds, `migratedInto` the company into which its records
// of no company were copied.
function datasetCompany() {
  return (S.db && (S.db.dataCompany || S.db.settings.migratedTo)) || '';
}

function bindDataset(id) {
  if (S.db.dataCompany === id) return;
  S.db.dataCompany = id;
  noteChange('settings');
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
function datasetPlan(id) {
  const bound = datasetCompany();
  const owner = myRole() === 'owner';
  if (bound && bound !== id) return 'offer';
  if (owner && S.db.migratedInto !== id && hasLocalRecords()) return 'migrate';
  if (bound || owner) return 'keep';
  return hasKeptRecords() ? 'offer' : 'fresh';
}

const DATASET_OFFER = { answer: null };

// Asks before the device's dataset is set aside: the person may download a backup file first.
// Answers true to go on with an empty dataset, false to stay out of the company.
function offerFreshDataset() {
  return new Promise((resolve) => {
    const name = (S.company && S.company.name) || '';
    let answered = false;
    const answer = (go) => { if (!answered) { answered = true; DATASET_OFFER.answer = null; resolve(go); } };
    DATASET_OFFER.answer = answer;
    const id = openModal('بيانات هذا الجهاز تخص شركة أخرى',
      '<div class="box warn">بيانات هذا الجهاز ليست من بيانات <b>' + esc(name) + '</b>، ولن تُرسل إليها. ' +
        'نزّل نسخة احتياطية منها إن أردت الاحتفاظ بها، ثم يبدأ الجهاز ببيانات الشركة من السحابة.</div>',
      '<button class="btn" type="button" data-offer="backup"' + actHTML('downloadDatasetBackup') + '>تنزيل نسخة احتياطية</button>' +
      '<button class="btn p" type="button" data-offer="go"' + actHTML('answerDatasetOffer', true) + '>متابعة ببيانات الشركة</button>' +
      '<button class="btn" type="button" data-offer="leave"' + actHTML('answerDatasetOffer', false) + '>تسجيل الخروج</button>',
      { cls: 'dataset-offer', onClose: () => answer(false) });
    DATASET_OFFER.modal = id;
  });
}

function answerDatasetOffer(go) {
  const answer = DATASET_OFFER.answer;
  if (answer) answer(go);
  if (DATASET_OFFER.modal) closeModal(DATASET_OFFER.modal);
}

// An empty dataset of the company in place of the device's: the queue, the conflicts and the
// number blocks of the other company go with it.
async function startFreshDataset(id) {
  S.db = defaultDB();
  S.db.dataCompany = id;
  S.db.migratedInto = id;
  S.db.settings.migratedTo = id;
  S.dirty = new Set();
  S.conflicts = [];
  forgetActor();
  forgetNumberBlocks();
  invalidateLedger();
  ensureOwnerActor();
  noteAllChanged();
  await saveNow();
  persistQueue();
}

// The offer's buttons; the backup is named for the day it is taken.
registerCalls({ answerDatasetOffer });
registerActions({
  downloadDatasetBackup: () => downloadBackup('zelta-backup-' + todayISO() + '.json'),
});
