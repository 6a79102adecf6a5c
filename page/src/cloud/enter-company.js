'use strict';
// Entering the company once the account is `ready`: the device's dataset settled for it (kept,
// copied into it, or set aside for an empty one), the shell drawn, number blocks reserved and a
// first cycle run.

import { DRAWING } from '../core/drawing.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import {
  bindDataset, datasetPlan, offerFreshDataset, startFreshDataset, takesCompanySetup,
} from './dataset-company.js';
import { LIFE, companyCycle, rememberCompany } from './device-life.js';
import { companyId } from './endpoints.js';
import { migrateLocalData } from './migration.js';
import { signOut } from './sign-out.js';

export async function enterCompany() {
  const id = companyId();
  if (!id) return;
  LIFE.entered = null;
  await rememberCompany();
  let plan = datasetPlan(id);
  if (plan === 'migrate' && await takesCompanySetup()) plan = 'fresh';
  if (plan === 'offer') {
    DRAWING.render();
    if (!(await offerFreshDataset())) { leaveToSend(); return; }
  }
  if (plan === 'offer' || plan === 'fresh') await startFreshDataset(id);
  bindDataset(id);
  LIFE.entered = id;
  DRAWING.render();
  let copied = 0;
  if (plan === 'migrate') copied = (await migrateLocalData()).copied;
  await companyCycle();
  DRAWING.render();
  // Shown after the message of the step that started the entry ("company created").
  if (copied > 0) setTimeout(() => toast('تم نقل ' + copied + ' سجل موجود إلى الشركة', 'ok'), 0);
}

// Out of the company, the device's dataset and its queue untouched; what is unsent waits for
// an account of the company it belongs to.
function leaveToSend() {
  const unsent = S.dirty.size;
  signOut();
  if (unsent > 0) toast('لم يُحذف شيء: سجّل الدخول بحساب الشركة التي تخصها بيانات الجهاز لإرسال ' + unsent + ' تغيير', 'warn');
}
