// Tables on a computer and their phone cards, the key-figure card and action row, the sync
// notice, and the quick search over a small dataset.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');

const at = new Date().toISOString();
const rec = (o) => ({ rev: 1, createdAt: at, updatedAt: at, ...o });
const PRODUCTS = Array.from({ length: 8 }, (_, i) => rec({ id: 'p_' + i, code: 'IT-000' + (i + 1), name: (i < 7 ? 'شاي ' : 'سكر ') + (i + 1),
  barcode: '622000' + i, unit: 'قطعة', salePrice: 10, purchasePrice: 7, minQty: 0 }));
PRODUCTS.push(rec({ id: 'p_del', code: 'IT-0099', name: 'شاي محذوف', deleted: true }));
const CUSTOMERS = [rec({ id: 'c_1', code: 'C-0001', name: 'محمود حسن', phone: '01001234567', openingBalance: 150 })];
const SUPPLIERS = [rec({ id: 's_1', code: 'S-0001', name: 'شركة الشاي المتحدة', phone: '0223456789', openingBalance: 0 })];
const INVOICES = [rec({ id: 'inv_1', type: 'sale', number: 'S-2026-00042', partyId: 'c_1', partyName: 'محمود حسن', status: 'cancelled', date: '2026-01-05',
  warehouseId: 'w_1', lines: [{ productId: 'p_0', qty: 2, price: 10, cost: 7 }], discount: 0, paid: 0, paymentType: 'cash' })];

// Five columns and an action column, as a list screen draws them.
const TABLE = `(() => {
  if (!ACTIONS.testEdit) registerActions({ testEdit: (el, ev, code) => { window.__edit = code; } });
  const cols = [
    { t: 'الكود', k: 'code', cls: 'mono' },
    { t: 'الاسم', k: 'name' },
    { t: 'الهاتف', k: 'phone' },
    { t: 'الرصيد', f: (r) => fmtMoney(r.bal), cls: 'num' },
    { t: 'ملاحظات', k: 'note' },
    { t: '', f: (r) => '<button class="btn sm"' + actHTML('testEdit', r.code) + '>تعديل</button>', cls: 'act' },
  ];
  const rows = [
    { code: 'C-0001', name: 'أحمد <علي>', phone: '0100', bal: 1250.5, note: 'لا يظهر' },
    { code: 'C-0002', name: 'سارة', phone: '0111', bal: -20, note: 'لا يظهر' },
  ];
  return { cols, rows };
})()`;

let server;
before(async () => { server = await startServer(); });
after(() => server.close());

describe('tables and cards', () => {
  test('a wide window draws a table with its foot; a phone draws the default cards with the row buttons', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      const wide = await page.evaluate((T) => {
        const { cols, rows } = eval(T);
        const host = document.getElementById('view');
        host.innerHTML = tableHTML(cols, rows, { foot: { cells: { 3: fmtMoney(1230.5) } } }) + tableHTML(cols, []) + tableHTML(cols, [], { empty: 'لا يوجد عملاء' });
        const t = host.querySelector('table.tbl');
        return {
          wrap: !!host.querySelector('.tbl-wrap > table.tbl'), head: [...t.tHead.rows[0].cells].map((c) => c.textContent),
          first: [...t.tBodies[0].rows[0].cells].map((c) => [c.className, c.textContent]),
          foot: [...t.tFoot.rows[0].cells].map((c) => c.textContent),
          empties: [...host.querySelectorAll('.empty')].map((e) => e.textContent), cards: host.querySelectorAll('.mcard').length,
          numDir: getComputedStyle(t.tBodies[0].rows[0].cells[3]).direction,
        };
      }, TABLE);
      assert.equal(wide.wrap, true);
      assert.deepEqual(wide.head, ['الكود', 'الاسم', 'الهاتف', 'الرصيد', 'ملاحظات', '']);
      assert.deepEqual(wide.first, [['mono', 'C-0001'], ['', 'أحمد <علي>'], ['', '0100'], ['num', '\u202A1,250.50\u00A0ج.م\u202C'], ['', 'لا يظهر'], ['act', 'تعديل']]);
      assert.deepEqual(wide.foot, ['الإجمالي', '', '', '\u202A1,230.50\u00A0ج.م\u202C', '', '']);
      assert.deepEqual(wide.empties, ['لا توجد بيانات بعد', 'لا يوجد عملاء']);
      assert.equal(wide.cards, 0);
      assert.equal(wide.numDir, 'ltr');

      // At 761 pixels tables stay tables; at 760 the cards take over.
      for (const [width, cards] of [[761, 0], [760, 2]]) {
        await page.setViewportSize({ width, height: 844 });
        const n = await page.evaluate((T) => { const { cols, rows } = eval(T); const v = document.getElementById('view'); v.innerHTML = tableHTML(cols, rows); return [v.querySelectorAll('.mcard').length, v.querySelectorAll('table').length]; }, TABLE);
        assert.deepEqual(n, [cards, cards ? 0 : 1], 'at ' + width);
      }

      await page.setViewportSize({ width: 390, height: 844 });
      const phone = await page.evaluate((T) => {
        const { cols, rows } = eval(T);
        const v = document.getElementById('view');
        v.innerHTML = tableHTML(cols, rows) + tableHTML(cols, []) + tableHTML(cols, [], { empty: 'لا يوجد عملاء' }) +
          tableHTML(cols, rows.slice(0, 1), { card: (r) => '<div class="mcard own">' + esc(r.name) + '</div>' });
        const c = v.querySelector('.mob-list .mcard');
        return {
          shown: getComputedStyle(v.querySelector('.mob-list')).display,
          top: c.querySelector('.mc-top .mc-title').textContent, amt: c.querySelector('.mc-amt').textContent,
          mid: c.querySelector('.mc-mid').textContent, text: c.textContent, actions: c.querySelector('.mc-actions').textContent,
          empties: [...v.querySelectorAll('.empty')].map((e) => e.textContent), own: v.querySelectorAll('.mcard.own').length,
          overflow: document.documentElement.scrollWidth > innerWidth,
        };
      }, TABLE);
      assert.equal(phone.shown, 'block');
      assert.equal(phone.top, 'C-0001');
      assert.equal(phone.amt, '\u202A1,250.50\u00A0ج.م\u202C');
      assert.equal(phone.mid, 'أحمد <علي> · 0100');
      assert.equal(phone.text.includes('لا يظهر'), false);
      assert.equal(phone.actions, 'تعديل');
      assert.deepEqual(phone.empties, ['لا توجد بيانات', 'لا يوجد عملاء']);
      assert.equal(phone.own, 1);
      assert.equal(phone.overflow, false);
      await page.click('#view .mcard .mc-actions .btn');
      assert.equal(await page.evaluate(() => window.__edit), 'C-0001');

      // Cards drawn on a phone are hidden by the style sheet once the window is wide again.
      await page.setViewportSize({ width: 1000, height: 844 });
      assert.equal(await page.$eval('#view .mob-list', (l) => getComputedStyle(l).display), 'none');
    } finally { await app.close(); }
  });

  test('the default card for fewer columns', async () => {
    const app = await openLocal(server, { viewport: { width: 390, height: 844 }, localStorage: { 'zelta.db.v1': setupDoneDB() } });
    try {
      const cards = await app.page.evaluate(() => {
        const row = { a: 'A', b: 'B', c: 'C', d: 'D' };
        const col = (k, f) => (f ? { t: k, f: (r) => '<i>' + r[k] + '</i>' } : { t: k, k });
        const card = (cols) => {
          const v = document.createElement('div');
          v.innerHTML = tableHTML(cols, [row]);
          const c = v.querySelector('.mcard');
          return [c.querySelector('.mc-title').textContent, c.querySelector('.mc-amt').textContent, c.querySelector('.mc-mid').textContent, !!c.querySelector('.mc-actions')];
        };
        return [
          card([col('a')]),
          card([col('a'), col('b', true)]),
          card([col('a'), col('b', true), col('c')]),
          card([col('a'), col('b'), col('c', true), col('d')]),
          card([col('a'), col('b'), col('c'), col('d')]),
        ];
      });
      assert.deepEqual(cards, [
        ['A', '', '', false],
        ['A', '', 'B', false],
        ['A', 'B', 'B', false],
        ['A', 'C', 'B', false],
        ['A', '', 'B', false],
      ]);
    } finally { await app.close(); }
  });
});

describe('small pieces', () => {
  test('key-figure card, action row, and the sync notice for each state', async () => {
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      const kpi = await page.evaluate(() => {
        const v = document.getElementById('view');
        v.innerHTML = kpiCard('المبيعات <اليوم>', fmtMoney(10), 'فاتورتان', 'g', '') + kpiCard('الخزينة', '<b>5</b>') + pageHeader('لا يظهر', '<button class="btn p">+ جديد</button>', 'وصف <قصير>');
        const k = v.querySelectorAll('.kpi');
        const stripe = (el) => getComputedStyle(el).borderRightColor;
        return { cls: [...k].map((e) => e.className), label: k[0].querySelector('.kpi-l').textContent, subs: k[0].querySelectorAll('.kpi-s').length,
          raw: k[1].querySelector('.kpi-v b') !== null, stripes: [...k].map(stripe), head: v.querySelector('.page-head').textContent };
      });
      assert.deepEqual(kpi.cls, ['kpi g', 'kpi']);
      assert.equal(kpi.label, 'المبيعات <اليوم>');
      assert.equal(kpi.subs, 1);
      assert.equal(kpi.raw, true);
      assert.deepEqual(kpi.stripes, ['rgb(15, 157, 88)', 'rgb(21, 101, 192)']);
      assert.equal(kpi.head, 'وصف <قصير>+ جديد');

      const bars = await page.evaluate(() => {
        const cases = [
          [{ session: null }, ''],
          [{ session: { email: 'a@b.c' }, conflicts: [{}, {}], online: false, syncState: 'error' }, ''],
          [{ session: { email: 'a@b.c' }, conflicts: [], syncState: 'error', syncMsg: 'HTTP <500>' }, ''],
          [{ session: { email: 'a@b.c' }, conflicts: [], syncState: 'idle', online: true, dirty: new Set(['customers/c_1', 'products/p_1']) }, ''],
          [{ session: { email: 'a@b.c' }, conflicts: [], syncState: 'offline', online: false, dirty: new Set(['a/1', 'a/2', 'a/3']) }, ''],
          [{ session: { email: 'a@b.c' }, conflicts: [], syncState: 'offline', online: false, dirty: new Set() }, ''],
          [{ session: { email: 'a@b.c' }, conflicts: [], syncState: 'idle', online: true, dirty: new Set() }, ''],
        ];
        const keep = { session: S.session, conflicts: S.conflicts, online: S.online, syncState: S.syncState, syncMsg: S.syncMsg, dirty: S.dirty };
        const pc = window.pendingCount;
        window.pendingCount = () => S.dirty.size;
        const out = cases.map(([st]) => {
          Object.assign(S, st);
          renderSyncBar();
          const b = document.querySelector('#sync-bar .box');
          return b ? [b.className.replace(' sync-note', ''), b.textContent] : ['', ''];
        });
        Object.assign(S, keep);
        window.pendingCount = pc;
        return out;
      });
      assert.deepEqual(bars, [
        ['box warn', 'أنت تعمل على هذا الجهاز فقط. البيانات محفوظة محلياً، وسجّل الدخول من الإعدادات والمزامنة لمزامنتها بين الموبايل والكمبيوتر.'],
        ['box warn', 'يوجد 2 تعارض بين نسخة الجهاز والنسخة السحابية. راجع التعارض.'],
        ['box bad', 'تعذرت المزامنة: HTTP <500> إعادة المحاولة'],
        ['box warn', 'عندك 2 تعديل على الجهاز لم يُرفع للسحابة بعد. إرسال الآن'],
        ['box warn', 'لا يوجد اتصال بالإنترنت. عندك 3 تعديل غير مُرسل، التعديلات محفوظة وسترفع تلقائياً عند رجوع الاتصال.'],
        ['box warn', 'لا يوجد اتصال بالإنترنت. التعديلات محفوظة وسترفع تلقائياً عند رجوع الاتصال.'],
        ['', ''],
      ]);
    } finally { await app.close(); }
  });
});

describe('focus keeping', () => {
  test('typing in a list search box redraws the list on every key and keeps the focus and the caret', async () => {
    const app = await openLocal(server, { hash: '#/customers', localStorage: { 'zelta.db.v1': setupDoneDB() } });
    const { page } = app;
    try {
      await page.evaluate(() => {
        window.__draws = 0;
        registerActions({ testQuery: (el) => { S.ui.testQuery = el.value; renderKeepFocus(); } });
        SCREENS.customers = () => {
          window.__draws++;
          const q = S.ui.testQuery || '';
          return '<div class="card"><div class="card-h"><div class="search"><input class="inp" value="' + esc(q) + '"' +
            actHTML({ input: 'testQuery' }) + '></div></div><div id="echo">' + esc(q) + '</div></div>';
        };
        render();
      });
      await page.click('#view .search input');
      await page.keyboard.type('شاي');
      await page.keyboard.press('ArrowLeft'); // in a right-to-left box: towards the end, already there
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.type('ك');
      const st = await page.evaluate(() => ({ echo: document.getElementById('echo').textContent, draws: window.__draws,
        focused: document.activeElement === document.querySelector('#view .search input'), caret: document.activeElement.selectionStart }));
      assert.equal(st.echo, 'شكاي');
      assert.equal(st.focused, true);
      assert.equal(st.caret, 2);
      assert.ok(st.draws >= 5, 'drawn on every key: ' + st.draws);
    } finally { await app.close(); }
  });
});

describe('quick search', () => {
  test('two letters at least; products cut at six; a cancelled invoice found by number; a hit opens its screen', async () => {
    const db = setupDoneDB({ products: PRODUCTS, customers: CUSTOMERS, suppliers: SUPPLIERS, invoices: INVOICES });
    const app = await openLocal(server, { localStorage: { 'zelta.db.v1': db } });
    const { page } = app;
    try {
      await page.click('.tb-btn');
      await page.keyboard.press('Escape');
      // Opened from a dialog (as a screen may), the search replaces the dialog on top.
      await page.evaluate(() => { openModal('تحت', '', ''); quickSearch(); });
      assert.deepEqual(await page.$$eval('.mask .modal-h h3', (h) => h.map((x) => x.textContent)), ['بحث سريع']);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'qs-inp');
      assert.equal(await page.getAttribute('#qs-inp', 'autocomplete'), 'off');
      const results = async (q) => {
        await page.fill('#qs-inp', q);
        return page.$eval('#qs-res', (r) => ({ text: r.textContent, groups: [...r.querySelectorAll('.qs-g')].map((g) => g.textContent), hits: [...r.querySelectorAll('.qs-hit b')].map((b) => b.textContent) }));
      };
      assert.equal((await results('ش')).text, 'اكتب حرفين على الأقل');
      const tea = await results(' شا ');
      assert.deepEqual(tea.groups, ['أصناف', 'موردون']);
      assert.deepEqual(tea.hits, ['شاي 1', 'شاي 2', 'شاي 3', 'شاي 4', 'شاي 5', 'شاي 6', 'شركة الشاي المتحدة']);
      assert.deepEqual((await results('it-0008')).hits, ['سكر 8']);
      assert.deepEqual((await results('01001')).groups, ['عملاء']);
      const inv = await results('00042');
      assert.deepEqual([inv.groups, inv.hits], [['فواتير'], ['S-2026-00042']]);
      assert.match(inv.text, /محمود حسن · /);
      assert.equal((await results('zzz')).text, 'لا نتائج');

      await results('00042');
      await page.click('.qs-hit');
      await page.waitForFunction(() => S.route === 'sales');
      assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
    } finally { await app.close(); }
  });
});
