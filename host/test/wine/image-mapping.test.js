'use strict';
// The in-memory loader on libraries this project did not build: every x86-64 library of
// Debian's Wine is read into memory and mapped from there by zelta-image-mapping-test.exe, and a
// few well-known ones answer known questions the same way as when the system loads them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { run, wineEnv, winDir, winPath } = require('./wine.js');

const PROGRAM = path.resolve(winDir, 'zelta-image-mapping-test.exe');
// One image may take this long to map, attach, resolve its exports and unmap.
const IMAGE_LIMIT_MS = 20000;

// The files of the package that holds Wine's x86-64 Windows libraries.
function winePackageFiles() {
  const owner = execFileSync('dpkg', ['-S', '*/x86_64-windows/kernel32.dll']).toString().split(':')
    .slice(0, 2).join(':');
  const files = execFileSync('dpkg', ['-L', owner]).toString().split('\n');
  return { owner, files: files.filter((f) => fs.statSync(f, { throwIfNoEntry: false })?.isFile()) };
}

// PE images for x86-64 that are marked as libraries.
function isX64Library(file) {
  const fd = fs.openSync(file, 'r');
  const head = Buffer.alloc(1024);
  const n = fs.readSync(fd, head, 0, head.length, 0);
  fs.closeSync(fd);
  if (n < 64 || head.toString('latin1', 0, 2) !== 'MZ') return false;
  const pe = head.readUInt32LE(0x3c);
  if (pe + 24 > n || head.toString('latin1', pe, pe + 4) !== 'PE\0\0') return false;
  return head.readUInt16LE(pe + 4) === 0x8664 && (head.readUInt16LE(pe + 22) & 0x2000) !== 0;
}

// The refusals a valid library may meet, and why. Any other reason (a relocation kind, a TLS
// or exception table the mapper cannot take) would be a gap of the mapper itself.
const EXPLAINED = [
  { reason: /^image is a driver of the native subsystem/,
    why: 'kernel drivers: their entry point is DriverEntry, never to be called as DllMain' },
  { reason: /^the library's DllMain refused to attach$/,
    why: 'the library\'s own DllMain answered FALSE (a library with a Unix half attaches it only when the system loaded it)' },
  { reason: /^the library raised exception 0x[0-9a-f]{8} while attaching$/,
    why: 'the library\'s own code faulted while attaching; the mapper caught it as the system\'s loader does' },
  { reason: /^imported library \S+ not found: /,
    why: 'the system could not load a library it imports' },
];

// Maps the images one after another in one process. A process that ends or stalls in the
// middle of an image has that image recorded as crashed or hung, and a new one takes the rest.
async function mapAll(images) {
  const results = new Map();  // Windows path -> { state, detail }
  const leaks = [];
  const env = { ...process.env, ...wineEnv() };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-images-'));
  try {
    let rest = images.map(winPath);
    while (rest.length) {
      const list = path.join(dir, 'list.txt');
      fs.writeFileSync(list, rest.join('\n') + '\n');
      await new Promise((resolve) => {
        const child = spawn(env.WINE64, [PROGRAM, 'map', winPath(list)], { cwd: dir, env });
        let pending = '';
        let current = null;
        let crash = '';
        let timer = null;
        const watch = () => {
          clearTimeout(timer);
          timer = setTimeout(() => {
            if (current) results.set(current, { state: 'hung', detail: `no answer within ${IMAGE_LIMIT_MS} ms` });
            current = null;
            child.kill('SIGKILL');
          }, IMAGE_LIMIT_MS);
        };
        const line = (l) => {
          let m;
          if ((m = /^image: (.*)$/.exec(l))) {
            current = m[1];
            watch();
          } else if ((m = /^mapped: (.*) exports=(\d+)\/(\d+) own-missing=(\d+)$/.exec(l))) {
            results.set(m[1], { state: 'mapped', resolved: +m[2], named: +m[3], ownMissing: +m[4] });
            current = null;
          } else if ((m = /^refused: (.*?): (.*)$/.exec(l))) {
            results.set(m[1], { state: 'refused', detail: m[2] });
            current = null;
          } else if (/^leak: /.test(l)) {
            leaks.push(l.slice(6));
          } else if (/^crashed: /.test(l)) {
            crash = l;
          }
        };
        child.stdout.on('data', (d) => {
          pending += d.toString().replace(/\r/g, '');
          const lines = pending.split('\n');
          pending = lines.pop();
          lines.forEach(line);
        });
        child.stderr.on('data', () => {});
        child.on('exit', (code) => {
          clearTimeout(timer);
          if (pending) line(pending);
          if (current) results.set(current, { state: 'crashed', detail: crash || `process ended with status ${code}` });
          resolve();
        });
      });
      if (!rest.some((p) => results.has(p))) {
        results.set(rest[0], { state: 'crashed', detail: 'the program ended before mapping anything' });
      }
      rest = rest.filter((p) => !results.has(p));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return { results, leaks };
}

test('every x86-64 library of Wine maps from memory or is refused with a reason', async (t) => {
  const { owner, files } = winePackageFiles();
  const images = files.filter((f) => f.includes('/x86_64-windows/') && isX64Library(f));
  assert.ok(images.length >= 100, `${owner} holds only ${images.length} x86-64 libraries`);
  const unixHalves = new Set(files.filter((f) => f.includes('/x86_64-unix/') && f.endsWith('.so'))
    .map((f) => path.basename(f, '.so')));

  const began = Date.now();
  const { results, leaks } = await mapAll(images);
  const seconds = ((Date.now() - began) / 1000).toFixed(1);

  const all = [...results.entries()].map(([p, r]) => ({ name: p.split('\\').pop(), ...r }));
  const count = (state) => all.filter((r) => r.state === state).length;
  t.diagnostic(`${owner}: ${images.length} x86-64 libraries in ${seconds} s: ${count('mapped')} mapped, ` +
    `${count('refused')} refused, ${count('crashed')} crashed, ${count('hung')} hung`);
  const exports = all.filter((r) => r.state === 'mapped').reduce((s, r) => s + r.resolved, 0);
  const named = all.filter((r) => r.state === 'mapped').reduce((s, r) => s + r.named, 0);
  t.diagnostic(`named exports of the mapped libraries resolved: ${exports} of ${named} ` +
    '(only forwards: one to a library or function that is not there resolves to nothing)');
  for (const row of EXPLAINED) {
    const refused = all.filter((r) => r.state === 'refused' && row.reason.test(r.detail));
    if (!refused.length) continue;
    t.diagnostic(`${refused.length} refused: ${row.why}`);
    for (const r of refused) {
      const half = unixHalves.has(r.name.replace(/\.[^.]+$/, '')) ? ' [has a Unix half]' : '';
      t.diagnostic(`  ${r.name}: ${r.detail}${half}`);
    }
  }

  assert.equal(results.size, images.length, 'every image has an outcome');
  const broken = all.filter((r) => r.state === 'crashed' || r.state === 'hung');
  assert.deepEqual(broken.map((r) => `${r.name}: ${r.state}: ${r.detail}`), []);
  const unexplained = all.filter((r) => r.state === 'refused' && !EXPLAINED.some((row) => row.reason.test(r.detail)));
  assert.deepEqual(unexplained.map((r) => `${r.name}: ${r.detail}`), []);
  assert.deepEqual(leaks, []);
  const missing = all.filter((r) => r.state === 'mapped' && r.ownMissing > 0);
  assert.deepEqual(missing.map((r) => `${r.name}: ${r.ownMissing} of its own exports did not resolve`), []);
  assert.ok(count('mapped') > images.length / 2, 'most libraries map');
});

test('known answers from shlwapi, msvcrt and bcrypt agree with the system\'s own loading', async () => {
  const { files } = winePackageFiles();
  const shlwapi = files.find((f) => f.endsWith('/x86_64-windows/shlwapi.dll'));
  assert.ok(shlwapi, 'shlwapi.dll is in the package');
  const r = await run('zelta-image-mapping-test.exe', ['known', winPath(path.dirname(shlwapi))]);
  const lines = r.stdout.split('\n').filter(Boolean);
  assert.deepEqual(lines.filter((l) => !l.startsWith('ok ')), [], r.stdout);
  assert.equal(r.code, 0, r.stdout);
  // Each library is mapped twice, with the same checks each time.
  const checks = [
    'named export SHAnsiToUnicode', 'ordinal export #215', 'SHAnsiToUnicode by ordinal', 'PathFindExtensionA',
    'forwarded export #459', 'call through the forward',
    'named export strtol', 'ordinal export #1111', 'sprintf', 'exception through qsort', 'qsort',
    'named export BCryptHash', 'ordinal export #34', 'SHA-256 of "abc"',
  ];
  for (const check of checks) {
    const seen = lines.filter((l) => l.includes(` mapping: ${check}:`));
    assert.equal(seen.length, 2, `${check}: ${seen.join(' | ')}`);
  }
  for (const name of ['shlwapi.dll', 'msvcrt.dll', 'bcrypt.dll']) {
    assert.ok(lines.includes(`ok ${name} second mapping unmapped: its memory is released`), r.stdout);
  }
});
