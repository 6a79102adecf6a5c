'use strict';
// The drawing that the layers below the shell ask for: the page redrawn, redrawn where a screen
// is on show, a dialog opened or closed, the notice of a second window. The shell puts its own
// functions here as it loads (the way the screens fill `SCREENS`); until then, as where the rules
// run without a page, a request draws nothing.

// Dialogs that a lower layer opens, by name, filled by the layer that draws them; each opens its
// dialog and returns the dialog's id. `datasetOffer(companyName, onClose, unsent)`: shell/dataset-offer.js.
export const DIALOGS = {};

export const DRAWING = {
  render() {},
  rerenderIfNeeded() {},
  openModal() { return null; },
  closeModal() {},
  async otherWindowNotice() {},
};
