'use strict';
// The message bridge: which documents reach the host, what the callback receives, open
// requests as the desktop's opener sees them, binding calls and their replies, permissions.
const test = require('node:test');
const assert = require('node:assert/strict');
const { run, logEntries, openedAddresses, tempFile } = require('./wine.js');

const APP = 'https://zelta.test/zelta.html';
const OTHER = 'https://elsewhere.example/page.html';
const bridgeArgs = (title, ...more) => ['window', `title=${title}`, 'origin=https://zelta.test/', 'hook=1',
  'close=self', ...more];

const message = (source, text) => `on-navigate message ${source} string ${text}`;
const executed = (r) => r.log.filter((l) => l.startsWith('ExecuteScript ')).map((l) => l.slice(14));

test('messages from the application page reach the callback; others are ignored', async () => {
  const r = await run('zelta-view-test.exe', bridgeArgs('messages'), {
    script: [
      message(APP, 'first'),
      message(OTHER, 'from elsewhere'),
      `on-navigate message ${APP} json {"id":1,"method":"m","params":[]}`,
      message('https://zelta.test.elsewhere.example/', 'look-alike host'),
      message(APP, 'last'),
    ],
  });
  assert.equal(r.code, 0, r.stderr);
  // A JSON object message reaches the callback as empty text.
  assert.deepEqual(r.outAll('callback'), ['[first]', '[]', '[last]']);
  assert.equal(r.log.filter((l) => l.startsWith('message-delivered')).length, 5);
});

test('binding calls: the reply script for the call number, invalid calls dropped', async () => {
  const r = await run('zelta-view-test.exe', bridgeArgs('calls'), {
    script: [
      message(APP, '{"id":7,"method":"anything","params":[]}'),
      message(APP, 'Open:x'),
      message(APP, 'not json'),
      message(APP, '{"id":"7","method":"m","params":[]}'),
      message(APP, '{"id":12,"method":"m","params":[1,{"a":[2]},"s"],"extra":true}'),
    ],
  });
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(executed(r), [
    'window._rpc[7].resolve(null); window._rpc[7] = undefined',
    'window._rpc[12].resolve(null); window._rpc[12] = undefined',
  ]);
  const entries = logEntries(r.stderr);
  assert.equal(entries.length, 3, r.stderr);
  for (const e of entries) assert.match(e, /^invalid RPC message: ./);
  // The reply runs on a later turn of the loop, after the engine's message event returned.
  const delivered = r.log.indexOf(`message-delivered ${APP}`);
  assert.ok(delivered >= 0 && delivered < r.log.findIndex((l) => l.startsWith('ExecuteScript')));
});

test('registered bindings answer with their result or reject with their error', async () => {
  const r = await run('zelta-view-test.exe', bridgeArgs('bindings', 'bindings=1'), {
    script: [
      message(APP, '{"id":3,"method":"echo","params":[1,"x",{"k":null}]}'),
      message(APP, '{"id":4,"method":"fail","params":[]}'),
      message(APP, '{"id":5,"method":"missing","params":[true]}'),
    ],
  });
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(executed(r), [
    'window._rpc[3].resolve([1,"x",{"k":null}]); window._rpc[3] = undefined',
    'window._rpc[4].reject("no \\"fail\\" today"); window._rpc[4] = undefined',
    'window._rpc[5].resolve(null); window._rpc[5] = undefined',
  ]);
});

test('open requests reach the desktop opener through the shell', async () => {
  const opener = tempFile('opened.log');
  const wa = 'https://wa.me/201001234567?text=%D8%B4%D9%83%D8%B1%D8%A7';
  const r = await run('zelta-view-test.exe', bridgeArgs('open'), {
    script: [
      message(APP, `open:${wa}`),
      message(OTHER, 'open:https://elsewhere.example/from-other-document'),
      message(APP, 'open:C:\\windows\\system32\\notepad.exe'),
    ],
    env: { ZELTA_OPENER_LOG: opener },
  });
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.outAll('callback'), [], 'open requests do not reach the call handler');
  assert.deepEqual(await openedAddresses(opener), [wa]);
  assert.deepEqual(logEntries(r.stderr),
    ['open request refused (not a web or mail address): C:\\windows\\system32\\notepad.exe']);
  assert.deepEqual(executed(r), []);
});

test('permission requests', async (t) => {
  const requests = [
    `on-navigate permission ${APP} 6`, // clipboard read
    `on-navigate permission ${APP} 2`, // camera
    `on-navigate permission ${OTHER} 2`,
    `on-navigate permission ${OTHER} 6`,
  ];
  const cases = [
    { name: 'per-kind table only', args: [], states: ['1', '0', '0', '0'] },
    { name: 'global answer allow', args: ['global=allow'], states: ['1', '1', '0', '0'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await run('zelta-view-test.exe', bridgeArgs(c.name, ...c.args), { script: requests });
      assert.equal(r.code, 0, r.stderr);
      const states = r.log.filter((l) => l.startsWith('permission ')).map((l) => /state=(\d)/.exec(l)[1]);
      assert.deepEqual(states, c.states);
    });
  }
});
