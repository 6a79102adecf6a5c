'use strict';
// Saving a form dialog once: the save button is ignored while disabled and disabled while the
// record is written; saved, the dialog closes, the screen is redrawn and `save`'s message shown;
// refused, the button is enabled again and the refusal shown, the dialog kept as typed.

import { toast } from '../core/toast.js';
import { closeModal, modalRoot } from '../shell/dialogs.js';
import { render } from '../shell/render.js';

export function saveDialogOnce(mid, buttonId, save) {
  const root = modalRoot(mid);
  const btn = root && root.querySelector('#' + buttonId);
  if (!btn || btn.disabled) return;
  btn.disabled = true;
  try {
    const message = save(root);
    closeModal(mid);
    render();
    toast(message, 'ok');
  } catch (e) {
    btn.disabled = false;
    toast(e && e.message ? e.message : String(e), 'bad');
  }
}
