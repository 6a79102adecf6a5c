'use strict';
// The host window and its message loop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { run } = require('./wine.js');

test('a 1400 x 880 window is centred on the 1366 x 768 screen at -17, -56', async () => {
  const r = await run('zelta-view-test.exe', ['window', 'title=placement', 'close=self']);
  assert.equal(r.code, 0, r.stderr);
  const [x, y] = r.out('window rect').split(' ').map(Number);
  assert.deepEqual([x, y], [-17, -56]);
});

test('moving and resizing the window are passed on to the engine', async () => {
  const r = await run('zelta-view-test.exe', ['window', 'title=resize', 'close=self', 'resize=1']);
  assert.equal(r.code, 0, r.stderr);
  const [w, h] = r.out('client size').split(' ');
  const after = r.log.slice(r.log.indexOf('put_AreDevToolsEnabled 0'));
  assert.ok(after.includes('NotifyParentWindowPositionChanged'), after.join('\n'));
  assert.ok(after.includes(`put_Bounds 0 0 ${w} ${h}`), after.join('\n'));
});

test('two Dispatch calls before a loop turn run in order in one batch', async () => {
  const r = await run('zelta-view-test.exe', ['dispatch', 'title=dispatch']);
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.out('queue empty while a runs'), 'yes');
  assert.equal(r.out('order'), 'abc', 'work queued during a batch runs in the next one');
});

test('the loop ends when the window closes', async (t) => {
  await t.test('by the close button (WM_CLOSE from outside)', async () => {
    const r = await run('zelta-view-test.exe', ['window', 'title=close button'], { closeWhenRunning: 'close button' });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.out('run'), 'ended');
  });
  await t.test('by Destroy from code', async () => {
    const r = await run('zelta-view-test.exe', ['window', 'title=destroy', 'close=self']);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.out('run'), 'ended');
  });
});
