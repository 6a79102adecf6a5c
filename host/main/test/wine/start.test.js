// A normal start of zelta.exe under Wine: the missing-runtime and installation-failure message
// boxes, and, with the engine test double, the application window, its icons, the navigation
// to the installed page and the page's open requests.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const z = require('../lib/zelta-wine.js');

test.afterEach(() => z.stopAll());
const { decodePng, share } = require('../lib/png.js');
const { readText, arabicWordsFound } = require('../lib/ocr.js');

const CAPTION = 'زلتا - نظام الحسابات والمخازن';
const RUNTIME_TEXT = [
  'زلتا يحتاج محرك Microsoft Edge WebView2 لتشغيل الشاشات.',
  'هذا المحرك موجود أصلاً في ويندوز 11 وفي معظم أجهزة ويندوز 10، ولا يحتاج أي إعداد منك.',
  'هل تريد فتح صفحة تنزيله من مايكروسوفت الآن؟ (التنزيل صغير والتثبيت دقيقة واحدة)',
].join(' ');
const LOADER_MISSING_LEAD = 'لم يجد زلتا مكتبة المحرك WebView2Loader.dll، لا بجانب البرنامج ولا في داخله، فلا يستطيع فتح الشاشات.';
const RUNTIME_MISSING_LEAD = 'لم يستطع زلتا تشغيل محرك Microsoft Edge WebView2 على هذا الجهاز، فلا يستطيع فتح الشاشات.';
const PLACE_LOADER_ADVICE = 'أو ضع ملف WebView2Loader.dll (نسخة x64) في مجلد البرنامج بجانب zelta.exe، ثم افتح زلتا من جديد.';
const DOWNLOAD_LINK = 'https://go.microsoft.com/fwlink/p/?LinkId=2124703';
const navy = ([r, g, b]) => b > r + 30 && b >= g && r < 60 && g < 80 && b < 140;

// A fresh application-data folder and opener log for one case.
function fresh(tag) {
  const dir = z.freshFolder(tag);
  const local = path.join(dir, 'Local');
  return { dir, local, base: path.join(local, 'ZELTA'), opener: path.join(dir, 'opened.log') };
}
const opened = (f) => (fs.existsSync(f.opener) ? fs.readFileSync(f.opener, 'utf8').split('\n').filter(Boolean) : []);

// The message box of the run: the one window of zelta.exe smaller than the application's.
async function messageBox() {
  return z.waitFor(() => z.windows().find((id) => z.geometry(id).width < 1000), 'the message box');
}

// Answers a message box with a key and waits for the run to end.
async function answer(box, key, run) {
  z.x(['xdotool', 'windowfocus', '--sync', box]);
  z.x(['xdotool', 'key', key]);
  return run.done;
}

// What the box says, read from a screenshot; the screenshot is kept as build/test-screens/<name>.png.
function boxText(box, name) {
  const g = z.geometry(box);
  const keep = path.join(z.WIN_DIR, '..', 'test-screens');
  fs.mkdirSync(keep, { recursive: true });
  const img = decodePng(z.screenshot(path.join(keep, `${name}.png`)));
  return readText(img, g);
}

test('without the runtime the missing-runtime box is shown in readable Arabic; Yes opens the download page', async () => {
  const f = fresh('start');
  const run = z.start([], { local: f.local, env: { ZELTA_OPENER_LOG: f.opener } });
  const box = await messageBox();
  assert.equal(z.x(['xdotool', 'getwindowname', box]).trim(), CAPTION);
  const text = boxText(box, 'missing-runtime');
  assert.match(text, /Microsoft Edge WebView2/);
  const found = arabicWordsFound(RUNTIME_TEXT, text);
  assert.ok(found >= 0.5, `Arabic words read back: ${Math.round(found * 100)}%\n${text}`);

  const r = await answer(box, 'Return', run);  // Yes is the default button
  assert.equal(r.status, 0, r.stderr);
  await z.waitFor(() => opened(f).length > 0, 'the opener');
  assert.deepEqual(opened(f), [DOWNLOAD_LINK]);
  assert.ok(!fs.existsSync(path.join(f.base, 'zelta.ico')), 'no icon before the runtime is found');
});

test('the start-up failure box says what happened and what to do, with the technical line below', async (t) => {
  const cases = [
    { name: 'loader-missing', lead: LOADER_MISSING_LEAD, advice: PLACE_LOADER_ADVICE,
      technical: [/WebView2Loader\.dll from disk/, /carries no loader image/] },
    { name: 'runtime-missing', script: ['version-result 0x80070002'], lead: RUNTIME_MISSING_LEAD,
      technical: [/GetAvailableCoreWebView2BrowserVersionString/, /runtime is installed/] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const f = fresh('start');
      const env = c.script ? z.withDouble(f.dir, c.script).env : {};
      const run = z.start([], { local: f.local, env: { ...env, ZELTA_OPENER_LOG: f.opener } });
      const box = await messageBox();
      const text = boxText(box, `start-failure-${c.name}`);
      for (const [what, words] of [['what happened', c.lead], ['what to do', RUNTIME_TEXT], ['other remedy', c.advice]]) {
        if (!words) continue;
        const found = arabicWordsFound(words, text);
        assert.ok(found >= 0.5, `${what}: Arabic words read back: ${Math.round(found * 100)}%\n${text}`);
      }
      if (!c.advice) assert.ok(arabicWordsFound(PLACE_LOADER_ADVICE, text) < 0.5, text);
      for (const line of c.technical) assert.match(text, line);
      const r = await answer(box, 'n', run);
      assert.equal(r.status, 0, r.stderr);
    });
  }
});

test('every way of missing the runtime shows the box; No opens nothing', async (t) => {
  const cases = [
    { name: 'version query fails', script: ['version-result 0x80004005'] },
    { name: 'runtime not installed', script: ['version-result 0x80070002'] },
    { name: 'empty version', script: ['version-null'] },
    { name: 'engine cannot be embedded', script: ['create-result 0x80004005'], window: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const f = fresh('start');
      const double = z.withDouble(f.dir, c.script);
      const run = z.start([], { local: f.local, env: { ...double.env, ZELTA_OPENER_LOG: f.opener } });
      const box = await messageBox();
      assert.equal(z.x(['xdotool', 'getwindowname', box]).trim(), CAPTION);
      const r = await answer(box, 'n', run);
      assert.equal(r.status, 0, r.stderr);
      await z.sleep(500);
      assert.deepEqual(opened(f), []);
      const log = double.log();
      assert.equal(log.some((l) => l.startsWith('create-environment ')), Boolean(c.window), log.join('\n'));
      assert.ok(!log.some((l) => l.startsWith('Navigate ')));
    });
  }
});

test('a page that cannot be installed is explained in a box and reported', async () => {
  const f = fresh('start');
  fs.mkdirSync(f.base, { recursive: true });
  fs.writeFileSync(path.join(f.base, 'app'), 'a file where the folder belongs');
  const run = z.start([], { local: f.local });
  const box = await messageBox();
  assert.equal(z.x(['xdotool', 'getwindowname', box]).trim(), CAPTION);
  // The Arabic intro is one short line, too little for the recogniser to read reliably (the
  // long missing-runtime text above shows that Arabic renders); the error text below it reads well.
  const text = boxText(box, 'install-failed');
  for (const word of [/mkdir/, /ZELTA/, /directory/]) assert.match(text, word);
  const r = await answer(box, 'Return', run);
  assert.equal(r.status, 0, r.stderr);
  const report = fs.readFileSync(path.join(f.base, 'selftest.txt'), 'utf8');
  assert.match(report, /^html: FAILED mkdir .*\n$/);
});

// Starts the application with the engine double, waits for the navigation, hands the case to
// `check` and closes the window like its close button.
async function withApplication(f, script, args, check) {
  const double = z.withDouble(f.dir, script);
  const run = z.start(args, { local: f.local, env: { ...double.env, ZELTA_OPENER_LOG: f.opener } });
  try {
    await z.waitFor(() => double.log().some((l) => l.startsWith('Navigate ')), 'the navigation');
    await check(double);
  } finally {
    z.winProgram('zelta-close-window.exe', [CAPTION, '20000']);
  }
  const r = await run.done;
  assert.equal(r.status, 0, r.stderr);
  return double.log();
}

test('with the engine: the window, its icons, the page under the virtual host and its open requests', async () => {
  const f = fresh('start');
  const app = 'https://zelta.example/zelta.html';
  const whatsapp = 'https://wa.me/201000000000?text=%D8%B4%D9%83%D8%B1%D8%A7';
  const script = [
    `on-navigate message ${app} string open:${whatsapp}`,
    'on-navigate message https://elsewhere.example/ string open:https://elsewhere.example/x',
    `on-navigate message ${app} string {"id":7,"method":"none","params":[]}`,
    `on-navigate permission ${app} 2`,
    'on-navigate permission https://elsewhere.example/ 2',
  ];
  const log = await withApplication(f, script, [], async () => {
    const facts = JSON.parse(z.winProgram('zelta-window-facts.exe'));
    assert.equal(facts.title, CAPTION);
    const [sw, sh] = facts.screen;
    const [x, y, w, h] = facts.rect;
    // Centred for 1400 x 880; the system cuts a window larger than the screen down to its
    // largest tracking size, as it does on Windows.
    assert.deepEqual([x, y], [Math.floor((sw - 1400) / 2), Math.floor((sh - 880) / 2)]);
    assert.deepEqual([w, h], [Math.min(1400, facts.maxTrack[0]), Math.min(880, facts.maxTrack[1])]);

    // The desktop gets the window's icons from Wine a moment after they are set.
    const xid = z.windows().find((id) => z.geometry(id).width >= 1000);
    let seen = [];
    const ours = () => {
      seen = z.netWmIcons(xid).map((icon) => ({ size: icon.width, navy: share(icon, navy) }));
      return seen.length > 0 && seen.every((icon) => icon.navy > 0.5);
    };
    await z.waitFor(ours, 'the navy icons on the window', 10000)
      .catch((e) => assert.fail(`${e.message}: ${JSON.stringify(seen)}`));
    await z.waitFor(() => opened(f).length > 0, 'the opener');
  });

  const at = (prefix) => log.findIndex((l) => l.startsWith(prefix));
  const thread = (prefix) => log.find((l) => l.startsWith(prefix)).match(/thread=(\d+)/)[1];
  assert.notEqual(thread('version-query '), thread('create-environment '),
    'the runtime is asked on a worker thread, the engine created on the window\'s');
  assert.ok(log.includes('AddScriptToExecuteOnDocumentCreated (function(){window.open=function(u){try{window.chrome.webview.postMessage(\'open:\'+String(u))}catch(e){};return null;};})();'));
  assert.ok(log.includes(`SetVirtualHostNameToFolderMapping zelta.example ${z.winPath(f.base)}\\app 1`));
  assert.ok(log.includes(`Navigate ${app}`));
  assert.ok(at('AddScriptToExecuteOnDocumentCreated (function(){window.open') < at('Navigate '));
  assert.ok(log.includes('ExecuteScript window._rpc[7].resolve(null); window._rpc[7] = undefined'), log.join('\n'));
  assert.ok(log.includes(`permission ${app} kind=2 state=1`));
  assert.ok(log.includes('permission https://elsewhere.example/ kind=2 state=0'));
  assert.deepEqual(opened(f), [whatsapp]);

  // The icon file is the carried one, written once and never replaced.
  const icon = path.join(f.base, 'zelta.ico');
  const carried = execFileSync('wrestool', ['-x', '--raw', '--type=10', '--name=102', z.EXE]);
  assert.ok(fs.readFileSync(icon).equals(carried));
  fs.writeFileSync(icon, 'the owner put another icon here');
  await withApplication(f, [], [], async () => {});
  assert.equal(fs.readFileSync(icon, 'utf8'), 'the owner put another icon here');
});

test('without the virtual host mapping the page opens from its file address', async (t) => {
  const cases = [
    { name: 'engine without ICoreWebView2_3', script: ['no-view3'] },
    { name: 'mapping refused', script: ['mapping-result 0x80070057'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const f = fresh('start');
      const file = `file:///${z.winPath(f.base).replace(/\\/g, '/')}/app/zelta.html`;
      const script = [...c.script, `on-navigate message ${file} string open:https://wa.me/1`];
      // Any first argument other than the two report switches starts the application too.
      const log = await withApplication(f, script, ['--not-a-report'], async () => {
        await z.waitFor(() => opened(f).length > 0, 'the opener');
      });
      assert.ok(log.includes(`Navigate ${file}`), log.join('\n'));
      assert.deepEqual(opened(f), ['https://wa.me/1']);
    });
  }
});
