'use strict';
// Entering the company once the account is `ready`: the device's dataset settled for it (kept,
// copied into it, or set aside for an empty one), the shell drawn, number blocks reserved and a
// first cycle run.

async function enterCompany() {
  const id = companyId();
  if (!id) return;
  LIFE.entered = null;
  rememberCompany();
  const plan = datasetPlan(id);
  if (plan === 'fresh') {
    render();
    if (!(await offerFreshDataset())) { signOut(); return; }
    await startFreshDataset(id);
  } else if (plan === 'adopt' && myRole() !== 'owner') {
    // A member's device sends nothing it held before it entered the company.
    S.dirty.clear();
    persistQueue();
  }
  bindDataset(id);
  LIFE.entered = id;
  render();
  if (plan === 'migrate') {
    const counts = await migrateLocalData();
    if (counts.copied > 0) toast('تم نقل ' + counts.copied + ' سجل موجود إلى الشركة', 'ok');
  }
  await companyCycle();
  render();
}
