'use strict';
// The engine loader: disk library first, then the carried image mapped from memory once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { run, logEntries } = require('./wine.js');

const COMBINED = /^Unable to load WebView2Loader\.dll from disk: (.+) -- or from memory: (.+)$/;

test('version query answers', async (t) => {
  const cases = [
    { name: 'installed runtime', script: ['version 121.0.2277.83'], version: '121.0.2277.83', error: 'none' },
    { name: 'no runtime (file-not-found HRESULT)', script: ['version-result 80070002'], version: '', error: 'none' },
    { name: 'no runtime (other facility, low word 2)', script: ['version-result 80040002'], version: '', error: 'none' },
    { name: 'no runtime (S_OK, null string)', script: ['version-null'], version: '', error: 'none' },
    { name: 'failure', script: ['version-result 80004005'], version: '',
      error: 'GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x80004005' },
    { name: 'S_FALSE is not success', script: ['version-result 1'], version: '',
      error: 'GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x1' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await run('zelta-view-test.exe', ['loader'], { script: c.script });
      assert.equal(r.code, 0, r.stderr);
      assert.equal(r.out('version'), c.version);
      assert.equal(r.out('version error'), c.error);
    });
  }
});

test('a loader library on the search path is used and the carried image is never mapped', async () => {
  const r = await run('zelta-view-test.exe', ['loader'], { diskLibrary: true });
  assert.equal(r.out('version error'), 'none');
  assert.equal(r.out('create error'), 'none');
  assert.deepEqual(r.log.filter((l) => l.startsWith('attach')).map((l) => l.split(' ')[1]), ['disk']);
  assert.ok(r.log.some((l) => l.startsWith('create-environment ')), r.log.join('\n'));
});

test('without a disk library the carried image is mapped exactly once for both threads', async () => {
  const r = await run('zelta-view-test.exe', ['startup'], {});
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.out('version'), '120.0.2210.91');
  assert.equal(r.out('version error'), 'none');
  assert.equal(r.out('window'), 'created');
  assert.deepEqual(r.log.filter((l) => l.startsWith('attach')), ['attach memory']);
  const thread = (prefix) => /thread=(\d+)/.exec(r.log.find((l) => l.startsWith(prefix)))[1];
  assert.notEqual(thread('version-query'), thread('create-environment'),
    'the version query ran on a worker thread, the environment on the UI thread');
});

test('an image that cannot be mapped fails both calls with the combined message', async (t) => {
  const cases = [
    { name: 'corrupt image', program: 'zelta-view-test-corrupt.exe', memory: /truncated/ },
    { name: 'no image carried', program: 'zelta-view-test-noimage.exe', memory: /carries no loader image/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await run(c.program, ['loader']);
      assert.equal(r.code, 0, r.stderr);
      assert.equal(r.out('version'), '');
      const versionError = r.out('version error');
      const m = COMBINED.exec(versionError);
      assert.ok(m, versionError);
      assert.match(m[2], c.memory);
      assert.equal(r.out('version error cause'), m[2]);
      assert.equal(r.out('create error'), versionError, 'the later request fails the same way');
      assert.equal(r.out('create result'), '00000000');
      assert.deepEqual(r.log, [], 'nothing of the double ran');
    });
  }
});

test('a window whose loader cannot be reached is not created', async () => {
  const r = await run('zelta-view-test-noimage.exe', ['window', 'title=unreachable']);
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.out('window'), 'none');
  const entries = logEntries(r.stderr);
  assert.equal(entries.length, 1, r.stderr);
  assert.match(entries[0], /^Error calling Webview2Loader: Unable to load WebView2Loader\.dll from disk: .+ -- or from memory: this executable carries no loader image$/);
});
