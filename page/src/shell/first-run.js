'use strict';
// The first-run setup of a new shop.

import { actHTML, registerActions } from '../core/actions.js';
import { active } from '../core/collections.js';
import { insert, nextCode } from '../core/records.js';
import { S } from '../core/state.js';
import { flushLocal, saveNow } from '../core/store.js';
import { noteChange } from '../core/store-state.js';
import { toast } from '../core/toast.js';
import { nowISO, uid } from '../core/values.js';
import { closeModal, formValues, openModal } from './dialogs.js';
import { field, input, readForm } from './form-fields.js';
import { render } from './render.js';
import { FIRST_RUN_DELAY, UI_BRAND } from './screens.js';

const FIRST_RUN_WAREHOUSES = [
  { field: 'wh1', label: 'المخزن الأول' },
  { field: 'wh2', label: 'المخزن الثاني' },
  { field: 'wh3', label: 'المخزن الثالث' },
];

function firstRunNeeded() { return !S.db.settings.setupDone && active('warehouses').length === 0; }

export function maybeFirstRun() {
  if (S.session && S.accountState !== 'ready') return;
  if (S.session && S.member && S.member.role !== 'owner') return;
  if (!firstRunNeeded()) return;
  setTimeout(firstRunWhenFree, FIRST_RUN_DELAY);
}

// Asked again when the delay ends: a restore or a pull in the meantime may have settled it. A
// dialog the person opened meanwhile is left alone: the setup waits until it is closed.
function firstRunWhenFree() {
  if (!document.getElementById('view') || !firstRunNeeded()) return;
  if (document.querySelector('.mask')) { setTimeout(firstRunWhenFree, FIRST_RUN_DELAY); return; }
  firstRunSetup();
}

function firstRunSetup() {
  const body = '<div class="box info">خطوة واحدة قبل البدء: اسم النشاط وأسماء المخازن. كل شيء قابل للتعديل لاحقاً.</div>' +
    '<div class="form-grid mt">' +
      '<div class="full">' + field('اسم النشاط', input('fr_company', S.db.settings.company)) + '</div>' +
      FIRST_RUN_WAREHOUSES.map((w) => field(w.label, input('fr_' + w.field, w.label))).join('') +
    '</div>';
  // Closing it by Escape or its ✕ once something was typed asks first; untouched, it just closes.
  const typed = { at: '' };
  const mid = openModal('إعداد زلتا', body,
    '<button class="btn p" type="button"' + actHTML('saveFirstRun') + '>ابدأ العمل</button>',
    { cls: 'first-run', changed: () => formValues(mid) !== typed.at });
  typed.at = formValues(mid);
  return mid;
}

async function saveFirstRun(btn) {
  const mask = btn.closest('.mask');
  const f = readForm(mask);
  const st = S.db.settings;
  st.company = String(f.fr_company ?? '').trim() || UI_BRAND;
  FIRST_RUN_WAREHOUSES.forEach((w, i) => {
    const name = String(f['fr_' + w.field] ?? '').trim() || 'المخزن ' + (i + 1);
    insert('warehouses', { id: uid('w_'), code: nextCode('warehouse', 'W-'), name, location: '', keeper: '' });
  });
  st.warehousesSeeded = true;
  st.setupDone = true;
  st.rev = (Number(st.rev) || 0) + 1;
  st.updatedAt = nowISO();
  st.dirty = true;
  noteChange('settings', 'main');
  saveNow();
  closeModal(mask.id);
  render();
  try { await flushLocal(); } catch (e) {
    console.error('first run save', e);
    toast('تعذر حفظ البيانات محلياً.', 'bad');
    return;
  }
  toast('زلتا جاهز للعمل', 'ok');
}

registerActions({ saveFirstRun: (el) => saveFirstRun(el) });
