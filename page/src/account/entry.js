'use strict';
// Where a signed-in person goes: after a sign-in or sign-up the account is looked up and the
// company entered (signing out is the sync unit's `signOut`).

async function afterAuth() {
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

// Enters the company now in the account state "ready". The entry (migration and the first
// cycle) belongs to the sync unit; without it the shell is only drawn. A failed entry keeps the
// company and offers to try the entry again, never to create or join a second time.
async function enterCompanyOrOffer(okMessage) {
  try {
    if (typeof enterCompany === 'function') await enterCompany();
    else render();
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
    actionButtonHTML('enter', 'p', 'retryEnterCompany(this)'), { cls: 'entry-retry' });
}

function retryEnterCompany(btn) {
  const mask = btn && btn.closest('.mask');
  if (mask) closeModal(mask.id);
  return runAction('enter', () => enterCompanyOrOffer('تم فتح الشركة'));
}
