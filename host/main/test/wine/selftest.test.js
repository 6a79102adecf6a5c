// "--selftest" under Wine: installing the carried page into a fresh application-data folder,
// keeping a good installation as it is, repairing a damaged one, and reporting failures.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const z = require('../lib/zelta-wine.js');

test.afterEach(() => z.stopAll());

const page = fs.readFileSync(z.PAGE);
const digest = crypto.createHash('sha256').update(page).digest('hex');

function reportLines(base) {
  const text = fs.readFileSync(path.join(base, 'selftest.txt'), 'utf8');
  assert.ok(text.endsWith('\n') && !text.includes('\r'), 'lines end in a bare line feed');
  return text.slice(0, -1).split('\n');
}

// The seven lines of a healthy installation in `base`.
function assertHealthyReport(base, { match = true } = {}) {
  const lines = reportLines(base);
  assert.equal(lines.length, 7, lines.join('\n'));
  const [time, exe, html, sha, expected, matchLine, local] = lines;
  const m = time.match(/^time: (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))$/);
  assert.ok(m, time);
  assert.ok(Math.abs(Date.parse(m[1]) - Date.now()) < 5 * 60e3, `${time} is now`);
  assert.equal(exe, `exe: ${z.winPath(z.EXE)}`);
  assert.equal(html, `html: ${z.winPath(base)}\\app\\zelta.html`);
  assert.equal(sha, `html sha256: ${match ? digest : sha.slice(13)}`);
  assert.equal(expected, `html expected: ${digest}`);
  assert.equal(matchLine, `html match: ${match}`);
  assert.equal(local, `localappdata: ${z.winPath(base)}`);
}

test('a clean profile gets the base folder, app, the page and the seven-line report', async () => {
  const local = path.join(z.freshFolder('selftest'), 'Local');
  const base = path.join(local, 'ZELTA');
  const r = await z.run(['--selftest'], { local });
  assert.equal(r.status, 0, r.stderr);
  assert.ok(fs.readFileSync(path.join(base, 'app', 'zelta.html')).equals(page));
  assertHealthyReport(base);
  // The report run opens no window and writes nothing else.
  assert.deepEqual(fs.readdirSync(base).sort(), ['app', 'selftest.txt']);
  assert.deepEqual(fs.readdirSync(path.join(base, 'app')), ['zelta.html']);
});

test('a second run rewrites nothing and the report holds only that run', async () => {
  const local = path.join(z.freshFolder('selftest'), 'Local');
  const base = path.join(local, 'ZELTA');
  const installed = path.join(base, 'app', 'zelta.html');
  assert.equal((await z.run(['--selftest'], { local })).status, 0);
  const old = new Date(Date.now() - 3 * 86400e3);
  fs.utimesSync(installed, old, old);
  fs.appendFileSync(path.join(base, 'selftest.txt'), 'left from before\n');
  const before = fs.statSync(installed);

  assert.equal((await z.run(['--selftest'], { local })).status, 0);
  const st = fs.statSync(installed);
  assert.equal(st.mtimeMs, before.mtimeMs, 'page not rewritten');
  assert.equal(st.ino, before.ino, 'page not replaced');
  assertHealthyReport(base);
});

test('a changed or truncated page and a stale temporary copy are replaced', async (t) => {
  const cases = [
    { name: 'changed', page: Buffer.concat([page, Buffer.from('<!-- edited -->')]) },
    { name: 'truncated', page: page.subarray(0, 1000) },
    { name: 'emptied', page: Buffer.alloc(0) },
    { name: 'stale temporary copy', page: page.subarray(0, 10), temp: Buffer.alloc(page.length * 2, 'x') },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const local = path.join(z.freshFolder('selftest'), 'Local');
      const app = path.join(local, 'ZELTA', 'app');
      fs.mkdirSync(app, { recursive: true });
      fs.writeFileSync(path.join(app, 'zelta.html'), c.page);
      if (c.temp) fs.writeFileSync(path.join(app, 'zelta.html.tmp'), c.temp);
      const r = await z.run(['--selftest'], { local });
      assert.equal(r.status, 0, r.stderr);
      assert.ok(fs.readFileSync(path.join(app, 'zelta.html')).equals(page));
      assert.ok(!fs.existsSync(path.join(app, 'zelta.html.tmp')));
      assertHealthyReport(path.join(local, 'ZELTA'));
    });
  }
});

test('an app folder that cannot be created adds one "html: FAILED " line per run', async (t) => {
  for (const arg of ['--selftest', '--probe', '--some-other-switch']) {
    await t.test(arg, async () => {
      const local = path.join(z.freshFolder('selftest'), 'Local');
      const base = path.join(local, 'ZELTA');
      fs.mkdirSync(base, { recursive: true });
      fs.writeFileSync(path.join(base, 'app'), 'a file where the folder belongs');
      fs.writeFileSync(path.join(base, 'selftest.txt'), 'earlier: line\n');
      for (let i = 0; i < 2; i++) {
        // With an argument no message box is shown: the run ends by itself.
        const r = await z.run([arg], { local, timeoutMs: 60000 });
        assert.equal(r.status, 0, r.stderr);
      }
      const lines = reportLines(base);
      assert.equal(lines.length, 3, lines.join('\n'));
      assert.equal(lines[0], 'earlier: line');
      for (const line of lines.slice(1)) {
        assert.ok(line.startsWith('html: FAILED mkdir '), line);
        assert.ok(line.includes(`${z.winPath(base)}\\app`), line);
      }
      assert.equal(fs.readFileSync(path.join(base, 'app'), 'utf8'), 'a file where the folder belongs');
    });
  }
});

test('an Arabic user name with a space in the folder path', async () => {
  const local = path.join(z.freshFolder('selftest'), 'أحمد علي', 'AppData', 'Local');
  const r = await z.run(['--selftest'], { local });
  assert.equal(r.status, 0, r.stderr);
  const base = path.join(local, 'ZELTA');
  assert.ok(fs.readFileSync(path.join(base, 'app', 'zelta.html')).equals(page));
  assertHealthyReport(base);
});

test('with LOCALAPPDATA empty the base folder lies in the roaming folder', async () => {
  const dir = z.freshFolder('selftest');
  const roaming = path.join(dir, 'Roaming');
  const r = await z.run(['--selftest'], { local: '', roaming });
  assert.equal(r.status, 0, r.stderr);
  const base = path.join(roaming, 'ZELTA');
  assert.ok(fs.readFileSync(path.join(base, 'app', 'zelta.html')).equals(page));
  assertHealthyReport(base);
});
