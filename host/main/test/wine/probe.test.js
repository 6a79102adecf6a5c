// "--probe" under Wine: the self-test lines, then the runtime's version, the engine start and
// the virtual host mapping, with no loader at all and with the engine test double.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const z = require('../lib/zelta-wine.js');

test.afterEach(() => z.stopAll());

function probeLines(base) {
  const lines = fs.readFileSync(path.join(base, 'selftest.txt'), 'utf8').split('\n');
  assert.equal(lines.pop(), '', 'the report ends with a line feed');
  assert.deepEqual(lines.slice(0, 7).map((l) => l.split(': ')[0]),
    ['time', 'exe', 'html', 'html sha256', 'html expected', 'html match', 'localappdata']);
  assert.equal(lines[5], 'html match: true');
  return lines.slice(7);
}

test('no loader library reachable: NOT INSTALLED with the loader error, no engine', async () => {
  const local = path.join(z.freshFolder('probe'), 'Local');
  const r = await z.run(['--probe'], { local });
  assert.equal(r.status, 0, r.stderr);
  const [runtime, start, ...rest] = probeLines(path.join(local, 'ZELTA'));
  assert.match(runtime,
    /^webview2 runtime: NOT INSTALLED \(Unable to load WebView2Loader\.dll from disk: .+ -- or from memory: .+\)$/);
  assert.equal(start, 'webview2 start: false');
  assert.deepEqual(rest, []);
});

test('with the engine test double', async (t) => {
  const cases = [
    { name: 'runtime present', script: [],
      want: ['webview2 runtime: 120.0.2210.91', 'webview2 start: true', 'host mapping: true'] },
    { name: 'engine without ICoreWebView2_3', script: ['no-view3'],
      want: ['webview2 runtime: 120.0.2210.91', 'webview2 start: true', 'host mapping: no ICoreWebView2_3'] },
    { name: 'mapping refused', script: ['mapping-result 0x80070057'],
      want: ['webview2 runtime: 120.0.2210.91', 'webview2 start: true', 'host mapping: false'] },
    { name: 'no runtime installed', script: ['version-result 0x80070002', 'create-result 0x80070002'],
      want: ['webview2 runtime: ', 'webview2 start: false'] },
    { name: 'version query failing', script: ['version-result 0x80004005', 'version 1.2.3'],
      want: ['webview2 runtime: NOT INSTALLED (GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x80004005)',
        'webview2 start: true', 'host mapping: true'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const dir = z.freshFolder('probe');
      const local = path.join(dir, 'Local');
      const base = path.join(local, 'ZELTA');
      const double = z.withDouble(dir, c.script);
      const r = await z.run(['--probe'], { local, env: double.env });
      assert.equal(r.status, 0, r.stderr);
      assert.deepEqual(probeLines(base), c.want);

      const log = double.log();
      assert.ok(log.some((l) => l.startsWith('attach disk ')), 'the double was found on disk');
      if (c.want.includes('webview2 start: true')) {
        const folder = ` browser=null folder=${z.winPath(base)}\\webview2 options=null`;
        assert.ok(log.some((l) => l.startsWith('create-environment ') && l.endsWith(folder)), log.join('\n'));
      }
      if (c.want.includes('webview2 start: true')) {
        const thread = (prefix) => log.find((l) => l.startsWith(prefix)).match(/thread=(\d+)/)[1];
        assert.equal(thread('version-query '), thread('create-environment '), 'the probe asks on the UI thread');
      }
      if (c.want.includes('host mapping: true')) {
        assert.ok(log.includes(`SetVirtualHostNameToFolderMapping zelta.example ${z.winPath(base)}\\app 1`), log.join('\n'));
      }
      // The probe window is never navigated and gets no open-request script.
      assert.ok(!log.some((l) => l.startsWith('Navigate ')), log.join('\n'));
      assert.ok(!log.some((l) => l.includes('window.open')), log.join('\n'));
    });
  }
});

test('an engine that fails to start ends the probe with status 1 after the lines so far', async () => {
  const dir = z.freshFolder('probe');
  const local = path.join(dir, 'Local');
  const double = z.withDouble(dir, ['environment-result 0x80004005']);
  const r = await z.run(['--probe'], { local, env: double.env });
  assert.equal(r.status, 1);
  assert.match(r.stderr, /Creating environment failed with 80004005/);
  assert.deepEqual(probeLines(path.join(local, 'ZELTA')), ['webview2 runtime: 120.0.2210.91']);
});
