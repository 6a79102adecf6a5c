'use strict';
// Where a signed-in person goes: after a sign-in or sign-up the account is looked up and the
// company entered (signing out is the sync unit's `signOut`).

import { registerActions } from '../core/actions.js';
import { S } from '../core/state.js';
import { toast } from '../core/toast.js';
import { esc } from '../core/values.js';
import { setAccountState } from '../cloud/account-state.js';
import { lookUpAccount } from '../cloud/boot-auth.js';
import { enterCompany } from '../cloud/enter-company.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { render } from '../shell/render.js';
import { actionButtonHTML, runAction } from './actions.js';

export async function afterAuth() {
  setAccountState('loading');
  render();
  let state;
  // The pointer is read first: a read that cannot be made never counts as "no company".
  try { state = await lookUpAccount(); } catch (e) {
    toast('تعذر تحميل حسابك: ' + e.message, 'bad');
    state = 'loading';
  }
  setAccountState(state);
  if (state === 'ready') await enterCompanyOrOffer();
  else render();
}

// Enters the company now in the account state "ready" (the entry, with the migration and the
// first cycle, is the cloud's). A failed entry keeps the company and offers to try the entry
// again, never to create or join a second time.
export async function enterCompanyOrOffer(okMessage) {
  try {
    await enterCompany();
  } catch (e) {
    render();
    offerEntryRetry(e.message);
    return false;
  }
  if (okMessage) toast(okMessage, 'ok');
  return true;
}

function offerEntryRetry(message) {
  const name = (S.company && S.company.name) || '';
  openModal('تعذر فتح الشركة',
    '<div class="box warn">الشركة <b>' + esc(name) + '</b> جاهزة في حسابك، لكن تعذر نقل بيانات هذا الجهاز إليها: ' +
      esc(message) + '</div><div class="hint mt">إعادة المحاولة تفتح نفس الشركة ولا تنشئ شركة جديدة.</div>',
    actionButtonHTML('enter', 'p', 'retryEnterCompany'), { cls: 'entry-retry' });
}

function retryEnterCompany(btn) {
  const mask = btn && btn.closest('.mask');
  if (mask) closeModal(mask.id);
  return runAction('enter', () => enterCompanyOrOffer('تم فتح الشركة'));
}

registerActions({ retryEnterCompany: (el) => retryEnterCompany(el) });
