'use strict';
// The page's one listener per event, on its root element: every action named in the markup runs
// from here (core/actions.js). The root sits below the document, so an action runs before the
// document's own listeners (the dialogs' Escape key) and can stop them, as an inline handler
// could. Events that do not bubble are caught on their way down.

import { ACTION_EVENTS, dispatchAction } from '../core/actions.js';

function listenForActions(root) {
  for (const [type, kind] of Object.entries(ACTION_EVENTS)) {
    root.addEventListener(type, dispatchAction, !kind.bubbles);
  }
}

if (typeof document !== 'undefined' && document.documentElement) listenForActions(document.documentElement);
