'use strict';
// The page's actions: what an element of the page's markup does when clicked, typed into,
// changed, and so on. Markup names the action and its arguments as data
// (`<button data-act="openUser" data-args='["u1"]'>`, written by `actHTML`), each module fills
// the table with its own actions next to the functions they call, and one listener per event on
// the page's root (shell/events.js) runs them. The markup carries no script.
//
// An action's name is the name of the function it runs; an action that does more than call one
// function is named for what it does. Every action is called as `(el, ev, ...args)`: the element
// that names it, the event, and the arguments from its `data-args` (a JSON array, so a record's
// text stays text).

import { esc } from './values.js';

const ACTIONS = Object.create(null);

// The events an element may name an action for: the attribute that names it, and whether an
// ancestor's action runs for an event on a descendant (events that bubble; the others run only
// on the element itself, as an inline handler would).
export const ACTION_EVENTS = {
  click: { attr: 'data-act', bubbles: true },
  input: { attr: 'data-act-input', bubbles: true },
  change: { attr: 'data-act-change', bubbles: true },
  keydown: { attr: 'data-act-keydown', bubbles: true },
  submit: { attr: 'data-act-submit', bubbles: true },
  mousedown: { attr: 'data-act-mousedown', bubbles: true },
  pointermove: { attr: 'data-act-pointermove', bubbles: true },
  pointerleave: { attr: 'data-act-pointerleave', bubbles: false },
  focus: { attr: 'data-act-focus', bubbles: false },
  blur: { attr: 'data-act-blur', bubbles: false },
  scroll: { attr: 'data-act-scroll', bubbles: false },
};

// Adds actions to the table: each entry `(el, ev, ...args) => …`. A name taken twice is an error
// of the page, found at load.
export function registerActions(table) {
  for (const [name, fn] of Object.entries(table)) {
    if (ACTIONS[name]) throw new Error('action ' + name + ' is registered twice');
    if (typeof fn !== 'function') throw new Error('action ' + name + ' is not a function');
    ACTIONS[name] = fn;
  }
}

// Adds actions that are plain calls of the named function with the element's arguments
// (`registerCalls({ openUser })`: `data-act="openUser" data-args='["u1"]'` runs openUser('u1')).
// The function is looked up by its page name when the action runs, so that one replaced under
// that name (as a suite does, or a person at the console) is the one that runs.
export function registerCalls(table) {
  const wrapped = {};
  for (const [name, fn] of Object.entries(table)) {
    wrapped[name] = (el, ev, ...args) => (typeof globalThis[name] === 'function' ? globalThis[name] : fn)(...args);
  }
  registerActions(wrapped);
}

// The attributes that name an element's actions and their arguments, to put inside its start
// tag: `actHTML('openUser', id)` for a click, `actHTML({ input: 'posSearch', keydown:
// 'posCodeKey' })` for other events. Starts with a space; everything in it is escaped.
export function actHTML(acts, ...args) {
  const named = typeof acts === 'string' ? { click: acts } : acts;
  let out = '';
  for (const [type, name] of Object.entries(named)) {
    const kind = ACTION_EVENTS[type];
    if (!kind) throw new Error('no action event ' + type);
    out += ' ' + kind.attr + '="' + esc(name) + '"';
  }
  if (args.length) out += ' data-args="' + esc(JSON.stringify(args)) + '"';
  return out;
}

function actionArgs(el) {
  const raw = el.getAttribute('data-args');
  return raw ? JSON.parse(raw) : [];
}

// Runs the action an element names for the event. A failing action is reported as an inline
// handler's would be, and the walk to the ancestors goes on.
function runElementAction(el, attr, ev) {
  const name = el.getAttribute(attr);
  const fn = ACTIONS[name];
  try {
    if (!fn) throw new Error('no action named ' + name);
    fn(el, ev, ...actionArgs(el));
  } catch (e) {
    if (typeof reportError === 'function') reportError(e);
    else throw e;
  }
}

// Runs the actions of an event: the target's, then for a bubbling event each ancestor's in turn,
// until one of them stops the event's propagation.
export function dispatchAction(ev) {
  const kind = ACTION_EVENTS[ev.type];
  if (!kind) return;
  const start = ev.target && ev.target.nodeType === 1 ? ev.target : ev.target && ev.target.parentElement;
  if (!start) return;
  if (!kind.bubbles) {
    if (start === ev.target && start.hasAttribute(kind.attr)) runElementAction(start, kind.attr, ev);
    return;
  }
  for (let el = start; el; el = el.parentElement) {
    if (el.hasAttribute(kind.attr)) {
      runElementAction(el, kind.attr, ev);
      if (ev.cancelBubble) return;
    }
  }
}
