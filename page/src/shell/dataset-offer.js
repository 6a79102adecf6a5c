'use strict';
// The dialog that asks before the device's dataset is set aside for another company's (the
// question and its answer are cloud/dataset-company.js's): a backup file may be downloaded first.

import { actHTML } from '../core/actions.js';
import { DIALOGS } from '../core/drawing.js';
import { esc } from '../core/values.js';
import { openModal } from './dialogs.js';

DIALOGS.datasetOffer = (companyName, onClose, unsent = 0) => openModal('بيانات هذا الجهاز تخص شركة أخرى',
  (unsent > 0
    ? '<div class="box bad" data-offer-unsent="' + esc(unsent) + '">على هذا الجهاز ' + esc(unsent) +
      ' تغيير لم يُرسل بعد إلى الشركة التي تخصها بياناته، ويضيع إن تابعت ببيانات الشركة الأخرى. ' +
      'ارجع وسجّل الدخول بحساب تلك الشركة لإرسالها أولاً.</div>'
    : '') +
  '<div class="box warn">بيانات هذا الجهاز ليست من بيانات <b>' + esc(companyName) + '</b>، ولن تُرسل إليها. ' +
    'نزّل نسخة احتياطية منها إن أردت الاحتفاظ بها، ثم يبدأ الجهاز ببيانات الشركة من السحابة.</div>',
  '<button class="btn" type="button" data-offer="backup"' + actHTML('downloadDatasetBackup') + '>تنزيل نسخة احتياطية</button>' +
  (unsent > 0
    ? '<button class="btn p" type="button" data-offer="send"' + actHTML('answerDatasetOffer', false) + '>رجوع لإرسال التغييرات أولاً</button>' +
      '<button class="btn" type="button" data-offer="go"' + actHTML('answerDatasetOffer', true) + '>متابعة وترك ' + esc(unsent) + ' تغيير غير مُرسل</button>'
    : '<button class="btn p" type="button" data-offer="go"' + actHTML('answerDatasetOffer', true) + '>متابعة ببيانات الشركة</button>' +
      '<button class="btn" type="button" data-offer="leave"' + actHTML('answerDatasetOffer', false) + '>تسجيل الخروج</button>'),
  { cls: 'dataset-offer', onClose });
