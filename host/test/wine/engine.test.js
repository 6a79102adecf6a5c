'use strict';
// Engine embedding: environment and controller completion, subscriptions, settings, focus,
// and the failures of each step.
const test = require('node:test');
const assert = require('node:assert/strict');
const { run, logEntries } = require('./wine.js');

const windowArgs = (title) => ['window', `title=${title}`, 'close=self'];

test('embedding creates environment and controller, subscribes in order, then sets inited', async () => {
  const r = await run('zelta-view-test.exe', windowArgs('embed'), { script: ['environment-delay 300'] });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.out('window'), 'created');
  const calls = r.log.filter((l) => !l.startsWith('attach') && !l.startsWith('put_Bounds'))
    .map((l) => l.replace(/ thread=\d+/, ''));
  // The window was activated while the engine was still being created: that focus request
  // is carried out as soon as the controller is ready, before anything else happens. (Later
  // activations may focus the view again.)
  const subscribed = calls.indexOf('subscribe AcceleratorKeyPressed');
  assert.equal(calls[subscribed + 1], 'MoveFocus 0');
  assert.deepEqual(calls.filter((l) => l !== 'MoveFocus 0').slice(0, 15), [
    'create-environment browser=null folder=C:\\zelta-test\\webview2 options=null',
    'environment-completed',
    'CreateCoreWebView2Controller parent=window',
    'controller-completed',
    'subscribe WebMessageReceived',
    'subscribe PermissionRequested',
    'subscribe WebResourceRequested',
    'subscribe NavigationCompleted',
    'subscribe AcceleratorKeyPressed',
    'AddScriptToExecuteOnDocumentCreated window.external={invoke:s=>window.chrome.webview.postMessage(s)}',
    'get_Settings',
    'put_AreDefaultContextMenusEnabled 0',
    'put_AreDevToolsEnabled 0',
    'AddScriptToExecuteOnDocumentCreated /* second script */',
    'Navigate https://zelta.test/zelta.html',
  ]);
  // The view fills the client area once it exists.
  const bounds = r.log.filter((l) => l.startsWith('put_Bounds'));
  assert.ok(bounds.length >= 1);
  assert.match(bounds[0], /^put_Bounds 0 0 [1-9]\d* [1-9]\d*$/);
  assert.deepEqual(logEntries(r.stderr), []);
});

test('failures while embedding', async (t) => {
  const cases = [
    { name: 'environment request refused', script: ['create-result 80070005'], code: 0,
      window: 'none', entry: 'Result: 80070005' },
    { name: 'environment creation failed', script: ['environment-result 80004005'], code: 1,
      entry: 'Creating environment failed with 80004005' },
    { name: 'controller request refused', script: ['controller-request-result 8007000e'], code: 1,
      entry: 'Creating controller failed with 8007000e' },
    { name: 'controller creation failed', script: ['controller-result 80004004'], code: 1,
      entry: 'Creating controller failed with 80004004' },
    { name: 'settings unreadable', script: ['settings-result 80004005'], code: 1,
      entry: 'ICoreWebView2::get_Settings failed with HRESULT 0x80004005' },
    { name: 'context menus setting refused', script: ['put-contextmenus-result 80070057'], code: 1,
      entry: 'put_AreDefaultContextMenusEnabled failed with HRESULT 0x80070057' },
    { name: 'developer tools setting refused', script: ['put-devtools-result 80070057'], code: 1,
      entry: 'put_AreDevToolsEnabled failed with HRESULT 0x80070057' },
    { name: 'script for Eval is not UTF-8', script: [], args: ['eval=invalid-utf8'], code: 1,
      window: 'created', entry: 'invalid UTF-8 at byte 2' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await run('zelta-view-test.exe', [...windowArgs(c.name), ...(c.args || [])], { script: c.script });
      assert.equal(r.code, c.code, r.stdout + r.stderr);
      assert.deepEqual(logEntries(r.stderr), [c.entry]);
      if (c.window) assert.equal(r.out('window'), c.window);
      else assert.equal(r.out('window'), undefined, 'the process ended inside NewWithOptions');
    });
  }
});

test('virtual host mapping', async (t) => {
  const cases = [
    { name: 'mapped', script: [], view3: 'offered', error: 'none' },
    { name: 'refused', script: ['mapping-result 80070003'], view3: 'offered',
      error: 'SetVirtualHostNameToFolderMapping failed with HRESULT 0x80070003' },
    { name: 'engine without ICoreWebView2_3', script: ['no-view3'], view3: 'none' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await run('zelta-view-test.exe', [...windowArgs(c.name), 'view3=1'], { script: c.script });
      assert.equal(r.code, 0, r.stderr);
      assert.equal(r.out('view3'), c.view3);
      assert.equal(r.out('mapping error'), c.error);
      if (c.view3 === 'offered') {
        assert.ok(r.log.includes('SetVirtualHostNameToFolderMapping zelta.test C:\\zelta-test\\app 1'));
      }
    });
  }
});

test('the engine goes with its window: the view is closed, then its objects released, the newest first', async () => {
  const r = await run('zelta-view-test.exe', [...windowArgs('release'), 'view3=1']);
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.out('run'), 'ended');
  const end = ['Close', 'released view', 'released controller', 'released environment'];
  assert.deepEqual(r.log.filter((l) => end.includes(l)), end);
  // Nothing was released while the view was in use.
  assert.ok(r.log.indexOf('Close') > r.log.indexOf('Navigate https://zelta.test/zelta.html'), r.log.join('\n'));
});

test('closing the window before the engine is ready ends the process quietly', async () => {
  const r = await run('zelta-view-test.exe', ['window', 'title=early close'],
    { script: ['environment-delay 5000'], closeAtOnce: 'early close' });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.out('window'), undefined);
  assert.ok(!r.log.includes('environment-completed'), r.log.join('\n'));
  assert.deepEqual(logEntries(r.stderr), []);
});
