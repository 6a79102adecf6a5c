// Loads page units into a Node vm context, for the pure rules of the page. The context has an
// in-memory localStorage/sessionStorage, no IndexedDB and no DOM beyond a few inert stubs.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { unitsOf } = require('../../../tools/build-page.js');
const { PAGE_EXTRAS } = require('./page-extras');

const SRC = process.env.ZELTA_SRC || path.join(__dirname, '..', '..', 'src');

function memoryStorage(initial) {
  const m = new Map(Object.entries(initial || {}));
  return {
    getItem: (k) => (m.has(String(k)) ? m.get(String(k)) : null),
    setItem: (k, v) => { m.set(String(k), String(v)); },
    removeItem: (k) => { m.delete(String(k)); },
    clear: () => m.clear(),
    key: (i) => Array.from(m.keys())[i] ?? null,
    get length() { return m.size; },
    _map: m,
  };
}

function inertElement() {
  return {
    style: {}, classList: { add() {}, remove() {}, toggle() {}, contains: () => false },
    setAttribute() {}, getAttribute: () => null, appendChild() {}, remove() {},
    addEventListener() {}, removeEventListener() {}, querySelector: () => null,
    querySelectorAll: () => [], innerHTML: '', textContent: '',
  };
}

// opts.units: folders of page/src (or single units such as 'core/values'), loaded in the page's
// own load order and as the page runs them, the module lines taken out (default ['core']); opts.localStorage: initial keys;
// opts.now: a fixed clock (ms or ISO text) that Date.now() and new Date() follow;
// opts.timeZone: a TZ for the process is not changeable here, so date tests that depend on the
// zone run in a child process with TZ set (see runWithTZ).
function loadUnits(opts = {}) {
  const units = unitsOf(SRC, opts.units || ['core']);
  const localStorage = memoryStorage(opts.localStorage);
  const sessionStorage = memoryStorage(opts.sessionStorage);
  const listeners = {};
  const document = {
    visibilityState: 'visible',
    addEventListener: (t, f) => { (listeners['doc:' + t] ||= []).push(f); },
    removeEventListener() {},
    querySelector: () => null, querySelectorAll: () => [], getElementById: () => null,
    createElement: () => inertElement(), body: inertElement(), documentElement: inertElement(),
  };
  const ctx = {
    console, setTimeout, clearTimeout, setInterval, clearInterval, queueMicrotask,
    Intl, TextEncoder, TextDecoder, URL, URLSearchParams, structuredClone,
    crypto: globalThis.crypto, AbortController, Blob: globalThis.Blob, fetch: opts.fetch,
    localStorage, sessionStorage, document,
    navigator: { onLine: true, userAgent: 'node', webdriver: false },
    location: { hash: '', href: 'http://localhost/zelta.html', protocol: 'http:' },
    addEventListener: (t, f) => { (listeners['win:' + t] ||= []).push(f); },
    removeEventListener() {},
  };
  ctx.window = ctx; ctx.self = ctx; ctx.globalThis = ctx;
  vm.createContext(ctx);
  if (opts.now !== undefined) fixClock(ctx, opts.now);
  // The build settings the page carries ahead of its units.
  const config = path.join(SRC, 'config.json');
  if (fs.existsSync(config)) vm.runInContext('const ZELTA_CONFIG = ' + fs.readFileSync(config, 'utf8') + ';', ctx);
  for (const u of units) vm.runInContext(u.code, ctx, { filename: path.join(SRC, u.file) });
  vm.runInContext(PAGE_EXTRAS, ctx, { filename: 'page-extras.js' });
  const run = (code) => vm.runInContext(code, ctx);
  const fire = (kind, type) => (listeners[kind + ':' + type] || []).forEach((f) => f({ type }));
  return { ctx, run, localStorage, sessionStorage, document, fire };
}

// Replaces the context's Date with one whose "now" is fixed (and movable with ctx.__setNow).
function fixClock(ctx, now) {
  vm.runInContext(`(() => {
    const Real = Date;
    let fixed = ${JSON.stringify(typeof now === 'number' ? now : new Date(now).getTime())};
    function D(...a) { return a.length ? new Real(...a) : new Real(fixed); }
    D.prototype = Real.prototype; D.now = () => fixed; D.UTC = Real.UTC; D.parse = Real.parse;
    globalThis.Date = D;
    globalThis.__setNow = (v) => { fixed = typeof v === 'number' ? v : new Real(v).getTime(); };
  })()`, ctx);
}

module.exports = { loadUnits, memoryStorage, SRC };
