'use strict';
// Account actions that talk to the cloud: each runs once at a time, and its button is disabled
// with a busy label while it runs, also when the page is redrawn in the middle of the action
// (a second click on "create company" must not create a second company).

import { actHTML } from '../core/actions.js';
import { $$, esc } from '../core/values.js';

// Action name -> the button's label and its label while the action runs.
export const ACCOUNT_ACTIONS = {
  signin: { label: 'دخول', busy: 'جاري الدخول...' },
  signup: { label: 'إنشاء الحساب', busy: 'جاري الإنشاء...' },
  create: { label: 'إنشاء الشركة والبدء', busy: 'جاري إنشاء الشركة...' },
  resume: { label: 'إكمال إنشاء الشركة', busy: 'جاري الإكمال...' },
  enter: { label: 'إعادة المحاولة', busy: 'جاري فتح الشركة...' },
  join: { label: 'انضم إلى الشركة', busy: 'جاري الانضمام...' },
  decline: { label: 'رفض الدعوة', busy: 'جاري رفض الدعوة...' },
  recheck: { label: 'تحقق من الدعوة مرة أخرى', busy: 'جاري البحث...' },
  verifySend: { label: 'إرسال رسالة التحقق مرة أخرى', busy: 'جاري الإرسال...' },
  verifyCheck: { label: 'تحققت، ابحث مرة أخرى', busy: 'جاري التحقق...' },
  invite: { label: 'إنشاء الدعوة', busy: 'جاري إنشاء الدعوة...' },
  members: { label: 'تحديث', busy: 'جاري التحديث...' },
};

const ACCOUNT_RUNNING = new Set();

export function actionRunning(name) { return ACCOUNT_RUNNING.has(name); }

export function actionLabel(name) {
  const a = ACCOUNT_ACTIONS[name];
  return a ? (actionRunning(name) ? a.busy : a.label) : '';
}

// A button of an action: `cls` its classes beside "btn", `act` the page action its click runs
// (core/actions.js), `type` "submit" for a form's button.
export function actionButtonHTML(name, cls, act, type) {
  const busy = actionRunning(name);
  return '<button class="btn' + (cls ? ' ' + cls : '') + '" type="' + (type || 'button') + '" data-action="' + name + '"' +
    (act ? actHTML(act) : '') + (busy ? ' disabled' : '') + '>' + esc(actionLabel(name)) + '</button>';
}

// Buttons of the action get their label and state; other controls that belong to it (a
// member's drop-down) carry `data-busy` with its name and are only disabled.
function refreshActionButtons(name) {
  const q = CSS.escape(name);
  for (const b of $$('[data-action="' + q + '"]')) {
    b.disabled = actionRunning(name);
    b.textContent = actionLabel(name);
  }
  for (const el of $$('[data-busy="' + q + '"]')) el.disabled = actionRunning(name);
}

// Runs fn as the action `name` unless that action is running already; returns fn's result.
export async function runAction(name, fn) {
  if (actionRunning(name)) return undefined;
  ACCOUNT_RUNNING.add(name);
  refreshActionButtons(name);
  try { return await fn(); } finally {
    ACCOUNT_RUNNING.delete(name);
    refreshActionButtons(name);
  }
}
