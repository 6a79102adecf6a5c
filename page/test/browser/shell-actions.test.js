// The page's actions and its script policy: markup names actions that run from the table the
// modules fill (core/actions.js, shell/events.js), and markup that carries script (a record's
// text that slipped past esc, an inline handler) runs nothing under the page's policy.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const crypto = require('crypto');
const { PAGE } = require('../lib/browser.js');
const { startServer, openLocal, setupDoneDB } = require('./shell-support.js');

const at = new Date().toISOString();
const PRODUCTS = [{ id: 'p_1', code: 'P-0001', name: 'شاي العروسة', unit: 'علبة', salePrice: 25, costPrice: 18, rev: 1, createdAt: at, updatedAt: at }];

// Every policy violation the page reports, recorded before its scripts run.
const RECORD_VIOLATIONS = () => {
  sessionStorage.setItem('zelta.skipauth', '1');
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));
};

let server, app;
before(async () => {
  server = await startServer();
  app = await openLocal(server, { init: RECORD_VIOLATIONS, localStorage: { 'zelta.db.v1': setupDoneDB({ products: PRODUCTS }) } });
});
after(async () => { await app.close(); server.close(); });

describe('the page policy', () => {
  test('first in the head: script only by the hashes of the page\'s own scripts, no plugins, no base; connections and pictures left open', async () => {
    const html = fs.readFileSync(PAGE, 'utf8');
    const m = /<head>(<meta http-equiv="Content-Security-Policy" content="([^"]*)">)/.exec(html);
    assert.ok(m, 'the policy is the first element of the head');
    const rules = Object.fromEntries(m[2].split(';').map((r) => r.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
    assert.deepEqual(Object.keys(rules).sort(), ['base-uri', 'object-src', 'script-src']);
    assert.deepEqual(rules['object-src'], ["'none'"]);
    assert.deepEqual(rules['base-uri'], ["'none'"]);
    const sources = rules['script-src'];
    assert.deepEqual(sources.filter((s) => !s.startsWith("'sha256-")), ["'wasm-unsafe-eval'"]);
    // Each script element that runs at once is listed by the hash of its text.
    const hash = (t) => "'sha256-" + crypto.createHash('sha256').update(t, 'utf8').digest('base64') + "'";
    const running = [...html.matchAll(/<script( [^>]*)?>([\s\S]*?)<\/script>/g)].filter(([, attrs]) => !/\btype=/.test(attrs || ''));
    assert.ok(running.length > 50);
    for (const [, attrs, body] of running) assert.ok(sources.includes(hash(body)), 'listed: ' + attrs);
    // The page booted under it, every unit ran, nothing was refused.
    assert.deepEqual(app.errors, []);
    assert.deepEqual(await app.page.evaluate(() => window.__violations), []);
  });

  test('markup with script, inserted raw, runs nothing: a record named <img onerror>, an inline onclick, a javascript: link, an inserted script', async () => {
    const { page } = app;
    const ran = await page.evaluate(async () => {
      window.__ran = [];
      const view = document.getElementById('view');
      view.insertAdjacentHTML('beforeend', '<div id="raw">' + '<img src=x onerror="window.__ran.push(\'img\')">' +
        '<button id="raw-btn" onclick="window.__ran.push(\'onclick\')">x</button>' +
        '<a id="raw-link" href="javascript:window.__ran.push(\'link\')">y</a></div>');
      const img = view.querySelector('#raw img');
      await new Promise((r) => { if (img.complete) r(); else img.addEventListener('error', r); });
      document.getElementById('raw-btn').click();
      document.getElementById('raw-link').click();
      const s = document.createElement('script');
      s.textContent = 'window.__ran.push("script")';
      document.body.appendChild(s);
      await new Promise((r) => setTimeout(r, 200));
      document.getElementById('raw').remove();
      return window.__ran;
    });
    assert.deepEqual(ran, []);
    const refused = await page.evaluate(() => window.__violations);
    assert.deepEqual([...new Set(refused)].sort(), ['script-src-attr', 'script-src-elem']);
    assert.ok(refused.length >= 4, refused.join(' '));
  });
});

describe('actions', () => {
  test('the arguments an element carries reach its action as given, a record\'s text as text', async () => {
    const tricky = '"\'><img src=x onerror="window.__ran.push(1)">\\ & \n';
    const got = await app.page.evaluate(async (text) => {
      window.__ran = [];
      registerActions({ testEcho: (el, ev, ...args) => { window.__echo = { args, id: el.id, type: ev.type }; } });
      document.getElementById('view').insertAdjacentHTML('beforeend',
        '<button id="echo-btn" type="button"' + actHTML('testEcho', text, 3, true, null) + '><span>x</span></button>');
      document.querySelector('#echo-btn span').click(); // on a child: the button's action runs
      await new Promise((r) => setTimeout(r, 100));
      const out = { echo: window.__echo, ran: window.__ran, imgs: document.querySelectorAll('#echo-btn img').length };
      document.getElementById('echo-btn').remove();
      return out;
    }, tricky);
    assert.deepEqual(got, { echo: { args: [tricky, 3, true, null], id: 'echo-btn', type: 'click' }, ran: [], imgs: 0 });
  });

  test('every action named on every screen is registered', async () => {
    const { page } = app;
    const missing = await page.evaluate(async () => {
      const out = [];
      for (const route of ['home'].concat(ROUTES_ORDER)) {
        go(route);
        render();
        await new Promise((r) => setTimeout(r, 20));
        for (const el of document.querySelectorAll('*')) {
          for (const a of el.attributes) {
            if (/^data-act(-|$)/.test(a.name) && !ACTIONS[a.value]) out.push(route + ': ' + a.value);
          }
        }
      }
      go('home');
      return out;
    });
    assert.deepEqual(missing, []);
  });

  test('a sample of buttons, boxes and cards works through the table, nested ones as before', async () => {
    const { page } = app;
    // A home tile opens its screen.
    await page.evaluate(() => { go('home'); render(); });
    await page.click('.tile[data-route="products"]');
    assert.equal(await page.evaluate(() => S.route), 'products');
    // The quick search: its button opens it, typing searches, a hit opens what it found.
    await page.click('.tb-btn');
    await page.fill('#qs-inp', 'شاي');
    await page.waitForSelector('.qs-hit');
    assert.match(await page.textContent('.qs-hit'), /شاي العروسة/);
    // The dialog's cross closes it.
    await page.click('.mask .x');
    assert.equal(await page.$$eval('.mask', (m) => m.length), 0);
    // A phone's product card: the card opens the product, its movement button the movements only.
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => render());
    await page.click('.mcard .mc-actions .btn');
    assert.deepEqual(await page.$$eval('.mask .modal-h h3', (h) => h.map((x) => x.textContent)), ['حركة الصنف: شاي العروسة']);
    await page.click('.mask .modal-f .btn');
    await page.click('.mcard .mc-title');
    assert.deepEqual(await page.$$eval('.mask .modal-h h3', (h) => h.map((x) => x.textContent)), ['تعديل صنف']);
    await page.evaluate(() => { while (MODALS.length) closeTopModal(); });
    await page.setViewportSize({ width: 1400, height: 880 });
    assert.deepEqual(app.errors, []);
  });

  test('an action nobody registered is reported by name, and the page goes on', async () => {
    const { page } = app;
    const reported = new Promise((resolve) => page.once('pageerror', resolve));
    await page.evaluate(() => document.getElementById('view').insertAdjacentHTML('beforeend', '<button id="nobody" data-act="nobodyHasThis">x</button>'));
    await page.click('#nobody');
    assert.match((await reported).message, /no action named nobodyHasThis/);
    app.errors.length = 0;
    await page.evaluate(() => document.getElementById('nobody').remove());
    await page.click('.tb-btn');
    assert.equal(await page.$$eval('#qs-inp', (x) => x.length), 1);
    await page.keyboard.press('Escape');
  });
});
