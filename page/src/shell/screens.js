'use strict';
// The screen registry and the shell's measures, below everything that draws: the screens fill
// the registry, `render` reads it. `uiTry` runs one piece of the drawing, so that a failure is
// logged and the rest is still drawn.

// Screen registry: route name -> function returning the screen's markup; "<route>_after" runs
// once the markup is in the document.
export const SCREENS = {};

// The keys a screen takes for itself, for the shortcuts help list: { title, rows: [[keys, what]] }
// by route, filled by the screen's file.
export const SHORTCUT_NOTES = {};
// The account's own views, filled by the account folder: the sign-in screen, and the frame
// around the account's pages while no company is entered.
export const ACCOUNT_VIEWS = { signIn: null, frame: null };

export const UI_BRAND = 'زلتا';
export const FIRST_RUN_DELAY = 500;
export const UPDATE_CHECK_DELAY = 1500;
export const REFIT_DELAY = 120;
export const PHONE_MAX = 760;

export function uiTry(what, fn) {
  try { return fn(); } catch (e) { console.error(what, e); return undefined; }
}
