'use strict';
// The gate's verification card: the verification mail sent again, and looking again once the
// person has followed its link (joining a company needs a verified address).

import { registerCalls } from '../core/actions.js';
import { toast } from '../core/toast.js';
import { addressVerified, refreshToken, sendVerificationMail } from '../cloud/session.js';
import { render } from '../shell/render.js';
import { runAction } from './actions.js';
import { lookAgain } from './gate.js';

function resendVerification() {
  return runAction('verifySend', async () => {
    try {
      toast('أرسلنا رسالة التحقق إلى ' + await sendVerificationMail(), 'ok');
    } catch (e) { toast('تعذر إرسال رسالة التحقق: ' + e.message, 'bad'); }
  });
}

// A new id token carries the address's current verification; then the account is looked up
// again.
function recheckVerified() {
  return runAction('verifyCheck', async () => {
    try { await refreshToken(); } catch (e) {
      toast('تعذر التحقق: ' + e.message, 'bad');
      render();
      return;
    }
    if (!addressVerified()) {
      toast('لم يتم التحقق من بريدك بعد. افتح الرابط في رسالة التحقق ثم اضغط مرة أخرى.', 'bad');
      render();
      return;
    }
    await lookAgain();
  });
}

registerCalls({ recheckVerified, resendVerification });
