// Dialogs, confirmations, form fields and toasts, and the two device-profile dialogs, driven
// with the keyboard and the mouse in Chromium.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');

let server;
let app;
let page;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
  page = app.page;
});
after(async () => { await app.close(); await server.close(); });

const openTitles = () => page.$$eval('.mask', (ms) => ms.map((m) => m.querySelector('.modal-h h3').textContent));
const closeAll = () => page.evaluate(() => { while (MODALS.length) closeTopModal(); });

describe('dialog stack', () => {
  test('two dialogs stack; Escape closes only the upper one, a second Escape the other', async () => {
    const ids = await page.evaluate(() => [
      openModal('الأول', '<p>a</p>', '<button class="btn">ok</button>'),
      openModal('الثاني <i>', '<p>b</p>', '', { wide: true, cls: 'extra' }),
    ]);
    assert.notEqual(ids[0], ids[1]);
    ids.forEach((id) => assert.match(id, /^modal-\d+$/));
    assert.deepEqual(await openTitles(), ['الأول', 'الثاني <i>']);
    const upper = await page.$eval('#' + ids[1], (m) => ({ cls: m.firstElementChild.className, foot: !!m.querySelector('.modal-f'), parent: m.parentElement.tagName }));
    assert.deepEqual(upper, { cls: 'modal wide extra', foot: false, parent: 'BODY' });
    // The upper dialog covers the lower one.
    const z = await page.$$eval('.mask', (ms) => ms.map((m) => document.elementFromPoint(innerWidth / 2, 40).closest('.mask') === m));
    assert.deepEqual(z, [false, true]);
    await page.keyboard.press('Escape');
    assert.deepEqual(await openTitles(), ['الأول']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await openTitles(), []);
    assert.equal(await page.evaluate(() => MODALS.length), 0);
    await page.keyboard.press('Escape'); // nothing left: harmless

    // A dialog taken out of the document by other code does not swallow the next Escape.
    await page.evaluate(() => { openModal('باقٍ', '', ''); const gone = openModal('محذوف', '', ''); document.getElementById(gone).remove(); });
    await page.keyboard.press('Escape');
    assert.deepEqual(await openTitles(), []);
  });

  test('the cross closes its own dialog; a page redraw leaves an open dialog with what was typed', async () => {
    await page.evaluate(() => {
      openModal('نموذج', field('الاسم', input('name', 'قيمة')) + field('العدد', input('qty', 3, { type: 'number', num: true })), '<button class="btn p">حفظ</button>');
    });
    await page.fill('.mask #f-name', '  أحمد  علي ');
    await page.fill('.mask #f-qty', '١٢٫٥'); // Arabic-Indic digits and decimal sign
    await page.evaluate(() => { render(); go('customers'); render(); });
    const form = await page.evaluate(() => readForm(document.querySelector('.mask')));
    assert.deepEqual(form, { name: '  أحمد  علي ', qty: 12.5 });
    await page.click('.mask .x');
    assert.deepEqual(await openTitles(), []);
  });

  test('an after function runs once the markup is in place; its failure is logged and the dialog stays', async () => {
    const result = await page.evaluate(() => new Promise((resolve) => {
      const errors = [];
      const realError = console.error;
      console.error = (...a) => errors.push(String(a[0]));
      let seen = null;
      openModal('بعد', '<input id="aft">', '', { after: (id) => { seen = !!document.querySelector('#' + id + ' #aft'); } });
      openModal('فشل', '', '', { after: () => { throw new Error('x'); } });
      setTimeout(() => { console.error = realError; resolve({ seen, errors, open: MODALS.length }); }, 120);
    }));
    assert.equal(result.seen, true);
    assert.equal(result.open, 2);
    assert.equal(result.errors.length, 1);
    await closeAll();
  });

  test('a tall dialog keeps its head and foot on screen and scrolls only its body', async () => {
    await page.evaluate(() => openModal('طويل', '<div style="height:3000px">x</div>', '<button class="btn p" id="tall-ok">حفظ</button>'));
    const m = await page.evaluate(() => {
      const r = (s) => document.querySelector('.mask ' + s).getBoundingClientRect();
      const b = document.querySelector('.mask .modal-b');
      return { headTop: r('.modal-h').top, footBottom: r('.modal-f').bottom, h: innerHeight, scrolls: b.scrollHeight > b.clientHeight, bodyOverflow: getComputedStyle(b).overflowY };
    });
    assert.ok(m.headTop >= 0 && m.footBottom <= m.h, JSON.stringify(m));
    assert.equal(m.scrolls, true);
    assert.equal(m.bodyOverflow, 'auto');
    await page.click('#tall-ok'); // reachable without scrolling
    await closeAll();
  });
});

describe('confirmations', () => {
  test('a dangerous confirmation shows an amber box and a red button; "رجوع" calls nothing, confirm closes then calls', async () => {
    await page.evaluate(() => { window.__yes = []; confirmBox('إلغاء الفاتورة', 'هل تريد <إلغاء> الفاتورة؟', () => window.__yes.push(MODALS.length), 'إلغاء نهائي', true); });
    const look = await page.evaluate(() => ({
      box: document.querySelector('.mask .modal-b .box').className, text: document.querySelector('.mask .modal-b .box').textContent,
      buttons: [...document.querySelectorAll('.mask .modal-f .btn')].map((b) => [b.className, b.textContent]),
      colour: getComputedStyle(document.querySelector('.mask .modal-f .btn.d')).color,
    }));
    assert.deepEqual(look.buttons, [['btn d', 'إلغاء نهائي'], ['btn', 'رجوع']]);
    assert.equal(look.box, 'box warn');
    assert.equal(look.text, 'هل تريد <إلغاء> الفاتورة؟');
    assert.equal(look.colour, 'rgb(198, 40, 40)');
    await page.click('.mask .modal-f .btn:not(.d)');
    assert.deepEqual(await page.evaluate(() => [window.__yes, MODALS.length]), [[], 0]);

    await page.evaluate(() => confirmBox('تأكيد', 'متابعة؟', () => window.__yes.push(MODALS.length)));
    assert.deepEqual(await page.$$eval('.mask .modal-f .btn', (bs) => bs.map((b) => [b.className, b.textContent])), [['btn p', 'تأكيد'], ['btn', 'رجوع']]);
    assert.equal(await page.$eval('.mask .modal-b .box', (b) => b.className), 'box info');
    await page.click('.mask .modal-f .btn.p');
    assert.deepEqual(await page.evaluate(() => window.__yes), [0]);
  });

  test('a refused confirmed action shows its message in a red toast', async () => {
    await page.evaluate(() => confirmBox('حذف', 'حذف؟', () => { throw new Error('لا يمكن حذف هذا السجل'); }, 'حذف', true));
    await page.click('.mask .modal-f .btn.d');
    await page.waitForSelector('.toast.bad');
    assert.equal(await page.textContent('.toast.bad:last-child'), 'لا يمكن حذف هذا السجل');
  });
});

describe('form fields', () => {
  test('fields, boxes and drop-downs carry their names, escaped values and options', async () => {
    const r = await page.evaluate(() => {
      const host = document.createElement('div');
      host.innerHTML = field('الهاتف "المحمول"', input('phone', 'a"b<c', { dir: 'ltr', ph: '01…', readonly: true, min: 0, step: '0.01', type: 'tel' }), 'تلميح')
        + select('wh', [{ v: 1, t: 'الأول' }, { v: 2, t: 'الثاني <2>' }, { v: '', t: 'بدون' }], 2)
        + input('empty', null) + input('zero', 0, { type: 'number', min: 0 });
      const i = host.querySelector('#f-phone');
      return {
        label: host.querySelector('.field .lbl').textContent, for: host.querySelector('.field .lbl').htmlFor,
        value: i.value, attrs: ['dir', 'placeholder', 'min', 'step', 'type', 'data-field'].map((a) => i.getAttribute(a)), ro: i.readOnly,
        hint: host.querySelector('.hint').textContent,
        sel: host.querySelector('#f-wh').value, opts: [...host.querySelectorAll('option')].map((o) => o.textContent),
        empty: host.querySelector('#f-empty').value, zeroMin: host.querySelector('#f-zero').getAttribute('min'),
        read: readForm(host),
      };
    });
    assert.deepEqual(r.attrs, ['ltr', '01…', '0', '0.01', 'tel', 'phone']);
    assert.equal(r.label, 'الهاتف "المحمول"');
    assert.equal(r.for, 'f-phone');
    assert.equal(r.value, 'a"b<c');
    assert.equal(r.ro, true);
    assert.equal(r.hint, 'تلميح');
    assert.equal(r.sel, '2');
    assert.deepEqual(r.opts, ['الأول', 'الثاني <2>', 'بدون']);
    assert.equal(r.empty, '');
    assert.equal(r.zeroMin, '0');
    assert.deepEqual(r.read, { phone: 'a"b<c', wh: '2', empty: '', zero: 0 });
  });

  test('readForm keeps equal names of two dialogs apart and lets a later element win', async () => {
    const r = await page.evaluate(() => {
      const a = openModal('أ', input('name', 'في الأول'), '');
      const b = openModal('ب', input('name', 'في الثاني') + input('n', '1,250.5', { type: 'number' }) + input('n', 'آخر'), '');
      const out = [readForm(document.getElementById(a)), readForm(document.getElementById(b))];
      closeModal(b); closeModal(a);
      return out;
    });
    assert.deepEqual(r, [{ name: 'في الأول' }, { name: 'في الثاني', n: 'آخر' }]);
  });
});

describe('toasts and permissions', () => {
  test('toasts stack at the bottom right above dialogs, let clicks through, and each leaves three seconds after its start', async () => {
    await page.evaluate(() => document.querySelectorAll('#toasts .toast').forEach((t) => t.remove()));
    await page.evaluate(() => {
      registerActions({ testClickUnder: () => { window.__clicked = 1; } });
      openModal('تحت', '<button class="btn" id="under"' + actHTML('testClickUnder') + '>اضغط</button>', '');
    });
    const started = await page.evaluate(async () => {
      const at = [];
      for (const [m, k] of [['واحد', 'ok'], ['اثنان', 'bad'], ['ثلاثة', ''], ['أربعة', 'ok']]) {
        toast(m, k); at.push(performance.now());
        await new Promise((r) => setTimeout(r, 200));
      }
      return at;
    });
    const look = await page.evaluate(() => {
      const box = document.getElementById('toasts');
      const r = box.getBoundingClientRect();
      const mask = document.querySelector('.mask');
      return { texts: [...box.children].map((t) => t.textContent), right: Math.round(innerWidth - r.right), bottom: Math.round(innerHeight - r.bottom),
        pe: getComputedStyle(box).pointerEvents, above: +getComputedStyle(box).zIndex > +getComputedStyle(mask).zIndex,
        bad: getComputedStyle(box.children[1]).backgroundColor };
    });
    assert.deepEqual(look.texts, ['واحد', 'اثنان', 'ثلاثة', 'أربعة']);
    assert.deepEqual([look.right, look.bottom, look.pe, look.above, look.bad], [18, 18, 'none', true, 'rgb(165, 32, 32)']);
    // A toast lying over a button does not catch its click.
    const t = await page.$eval('#toasts .toast', (el) => { const r = el.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
    await page.evaluate(({ x, y }) => {
      const b = document.getElementById('under');
      Object.assign(b.style, { position: 'fixed', left: (x - 40) + 'px', top: (y - 15) + 'px', width: '80px', height: '30px', zIndex: 70 });
    }, t);
    await page.mouse.click(t.x, t.y);
    assert.equal(await page.evaluate(() => window.__clicked), 1);
    // Each leaves about three seconds after its own start.
    const gone = await page.evaluate(async (starts) => {
      const out = [];
      const box = document.getElementById('toasts');
      const seen = new Set([...box.children]);
      await new Promise((resolve) => {
        const obs = new MutationObserver((muts) => {
          for (const m of muts) for (const n of m.removedNodes) if (seen.has(n)) out.push(performance.now());
          if (out.length === 4) { obs.disconnect(); resolve(); }
        });
        obs.observe(box, { childList: true });
      });
      return out.map((t, i) => Math.round(t - starts[i]));
    }, started);
    gone.forEach((ms) => assert.ok(ms >= 2900 && ms < 5000, 'removed after ' + ms + ' ms'));
    await closeAll();
  });

  test('permGuard passes what the profile may do and otherwise says no in a red toast', async () => {
    const r = await page.evaluate(() => {
      S.db.appusers.push({ id: 'u_clerk', name: 'موظف', role: 'user', perms: { sales: true }, pin: '' });
      S.actorId = 'u_clerk';
      const out = [permGuard('sales'), permGuard('purchases'), permGuard('expenses', 'المصروفات للمدير فقط')];
      S.actorId = 'u_admin';
      return out;
    });
    assert.deepEqual(r, [true, false, false]);
    const texts = await page.$$eval('#toasts .toast.bad', (ts) => ts.map((t) => t.textContent).slice(-2));
    assert.deepEqual(texts, ['لا تملك صلاحية لهذه العملية', 'المصروفات للمدير فقط']);
  });
});

describe('device profiles', () => {
  test('a new profile saved from the profile dialog, then switched to with its code; a wrong code keeps the dialog open', async () => {
    await page.evaluate(() => openUser());
    assert.deepEqual(await openTitles(), ['مستخدم جديد']);
    const labels = await page.$$eval('.mask .field .lbl', (ls) => ls.map((l) => l.textContent));
    assert.deepEqual(labels, ['الاسم', 'المسمى الوظيفي', 'الدور', 'البريد الإلكتروني (للدخول)', 'رمز الدخول السريع (4 أرقام)']);
    assert.equal(await page.$$eval('.mask input[type="checkbox"]', (b) => b.length), 10);
    await page.fill('.mask #f-name', 'منى');
    await page.fill('.mask #f-jobTitle', 'كاشير');
    await page.fill('.mask #f-pin', '4321');
    await page.check('.mask .chk:nth-of-type(1) input');
    await page.click('.mask .modal-f .btn:first-child');
    await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast.ok')].some((t) => t.textContent === 'تم الحفظ'));
    assert.equal(await page.evaluate(() => MODALS.length), 0);
    const saved = await page.evaluate(() => S.db.appusers.find((u) => u.name === 'منى'));
    assert.equal(saved.role, 'user');
    assert.equal(saved.id.slice(0, 2), 'u_');
    assert.equal(Object.keys(saved.perms).length, 10);
    assert.equal(saved.perms.sales, true);

    await page.evaluate((id) => switchActor(id), saved.id);
    assert.deepEqual(await openTitles(), ['رمز الدخول']);
    assert.equal(await page.textContent('.mask .field .lbl'), 'أدخل رمز منى');
    assert.equal(await page.$eval('.mask #f-pin', (i) => [i.type, i.maxLength, getComputedStyle(i).direction].join()), 'password,4,ltr');
    await page.fill('.mask #f-pin', '1111');
    await page.click('.mask .modal-f .btn:first-child');
    await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast.bad')].some((t) => t.textContent === 'رمز غير صحيح'));
    assert.deepEqual(await openTitles(), ['رمز الدخول']);
    assert.equal(await page.evaluate(() => S.actorId), 'u_admin');

    await page.fill('.mask #f-pin', '4321');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => S.actorId !== 'u_admin');
    assert.deepEqual(await openTitles(), []);
    await page.evaluate(() => go('home'));
    assert.equal(await page.textContent('.hh-greet'), 'أهلاً منى');
  });
});
