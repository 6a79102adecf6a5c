// The executable's resources and headers, read with Debian's tools (icoutils, mingw binutils):
// the icon group, the carried page and icon file, the version block, the manifest, the GUI
// subsystem and the DLLs it imports.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { decodePng, share } = require('../lib/png.js');

const EXE = path.join(process.env.ZELTA_WIN_DIR, 'zelta.exe');
const PAGE = process.env.ZELTA_PAGE;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const SIZES = [16, 24, 32, 48, 64, 128, 256];

const run = (cmd, args) => execFileSync(cmd, args, { maxBuffer: 64 << 20 });
const resource = (type, name) => run('wrestool', ['-x', '--raw', `--type=${type}`, `--name=${name}`, EXE]);

// Entries of an icon directory: a .ico file's header, or a group-icon resource (whose entries
// are 14 bytes and end in a resource number instead of a file offset).
function iconDirectory(buf, entrySize) {
  assert.equal(buf.readUInt16LE(0), 0);
  assert.equal(buf.readUInt16LE(2), 1, 'type 1: icon');
  const n = buf.readUInt16LE(4);
  return Array.from({ length: n }, (_, i) => {
    const e = 6 + i * entrySize;
    return {
      width: buf[e] || 256, height: buf[e + 1] || 256, bitCount: buf.readUInt16LE(e + 6),
      bytes: buf.readUInt32LE(e + 8),
      ref: entrySize === 16 ? buf.readUInt32LE(e + 12) : buf.readUInt16LE(e + 12),
    };
  });
}

test('icon group 1 holds seven 32-bit PNG images of the seven sizes, in order', () => {
  const group = iconDirectory(resource(14, 1), 14);
  assert.deepEqual(group.map((e) => e.width), SIZES);
  assert.deepEqual(group.map((e) => e.height), SIZES);
  for (const e of group) {
    assert.equal(e.bitCount, 32, `${e.width}px entry is 32-bit`);
    const image = resource(3, e.ref);
    assert.equal(image.length, e.bytes);
    assert.ok(image.subarray(0, 8).equals(PNG_SIGNATURE), `${e.width}px image is PNG-compressed`);
    assert.equal(image.readUInt32BE(16), e.width, 'PNG width');
    assert.equal(image[25], 6, 'PNG colour type RGBA');
  }
});

test('the carried icon file has the same images as the icon group', () => {
  const file = resource(10, 102);
  const entries = iconDirectory(file, 16);
  const group = iconDirectory(resource(14, 1), 14);
  assert.equal(entries.length, group.length);
  entries.forEach((e, i) => {
    const image = file.subarray(e.ref, e.ref + e.bytes);
    assert.ok(image.equals(resource(3, group[i].ref)), `image ${i} (${e.width}px)`);
  });
  // icotool reads it as an ordinary icon file.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-ico-'));
  const tmp = path.join(dir, 'zelta.ico');
  fs.writeFileSync(tmp, file);
  let listed;
  try {
    listed = run('icotool', ['-l', tmp]).toString().trim().split('\n');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(listed.length, 7);
  listed.forEach((line, i) => assert.match(line, new RegExp(`--width=${SIZES[i]} .*--bit-depth=32`)));
});

test('the icon shows white lettering on a dark navy square', () => {
  const group = iconDirectory(resource(14, 1), 14);
  const img = decodePng(resource(3, group[6].ref));
  const navy = ([r, g, b]) => b > r + 30 && b >= g && r < 60 && g < 80 && b < 140;
  const white = ([r, g, b]) => r > 220 && g > 220 && b > 220;
  assert.ok(share(img, navy) > 0.5, 'mostly navy');
  assert.ok(share(img, white) > 0.03, 'white lettering');
  const corner = img.rgba.readUInt32BE(((128 * 256) + 4) * 4);  // left edge, middle row: navy
  assert.ok(navy([corner >>> 24, (corner >>> 16) & 255, (corner >>> 8) & 255]));
});

test('the carried page is the built page, and the carried digest is its SHA-256', () => {
  const page = fs.readFileSync(PAGE);
  assert.ok(resource(10, 101).equals(page));
  const digest = crypto.createHash('sha256').update(page).digest('hex');
  assert.ok(fs.readFileSync(EXE).includes(Buffer.from(digest, 'latin1')), 'digest text carried');
});

test('version block 1.2.17 (1.2.17.0) with the product name', () => {
  const v = resource(16, 1);
  const fixed = v.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));  // VS_FIXEDFILEINFO signature
  assert.ok(fixed > 0);
  const words = (off) => [v.readUInt16LE(off + 2), v.readUInt16LE(off), v.readUInt16LE(off + 6), v.readUInt16LE(off + 4)];
  assert.deepEqual(words(fixed + 8), [1, 2, 17, 0], 'file version');
  assert.deepEqual(words(fixed + 16), [1, 2, 17, 0], 'product version');
  const text = v.toString('utf16le');
  const value = (key) => {
    const m = text.match(new RegExp(`${key}\\0+([^\\0]*)`));
    return m && m[1];
  };
  assert.equal(value('ProductName'), 'زلتا');
  assert.equal(value('FileVersion'), '1.2.17');
  assert.equal(value('ProductVersion'), '1.2.17');
});

test('the page declares the version the executable carries', (t) => {
  const m = fs.readFileSync(PAGE, 'utf8').match(/\bAPP_VERSION\s*=\s*['"]([^'"]+)['"]/);
  if (!m) return t.skip('the page does not declare APP_VERSION yet');
  assert.equal(m[1], '1.2.17');
});

test('the manifest: compatibility, DPI awareness, asInvoker, Common Controls 6', () => {
  const xml = resource(24, 1).toString('utf8');
  for (const os of ['35138b9a-5d96-4fbd-8e2d-a2440225f93a', '4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38',
    '1f676c76-80e1-4239-95bb-83d0f6d0da78', '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a']) {
    assert.match(xml, new RegExp(`<supportedOS Id="\\{${os}\\}"/>`, 'i'));
  }
  assert.match(xml, /<dpiAware[^>]*>true<\/dpiAware>/);
  assert.match(xml, /<dpiAwareness[^>]*>permonitorv2,system<\/dpiAwareness>/);
  assert.match(xml, /<requestedExecutionLevel level="asInvoker" uiAccess="false"\/>/);
  assert.match(xml, /name="Microsoft\.Windows\.Common-Controls" version="6\.0\.0\.0"/);
});

test('a GUI-subsystem x86-64 program importing only DLLs that Windows ships', () => {
  const dump = run('x86_64-w64-mingw32-objdump', ['-p', EXE]).toString();
  assert.match(dump, /file format pei-x86-64/);
  assert.match(dump, /^Subsystem\s+00000002\s+\(Windows GUI\)/m);
  const dlls = [...dump.matchAll(/DLL Name: (\S+)/g)].map((m) => m[1].toLowerCase());
  assert.ok(dlls.includes('kernel32.dll'));
  const windows = new Set(['kernel32.dll', 'user32.dll', 'gdi32.dll', 'shell32.dll', 'ole32.dll',
    'oleaut32.dll', 'advapi32.dll', 'msvcrt.dll', 'comctl32.dll', 'shlwapi.dll', 'version.dll']);
  assert.deepEqual(dlls.filter((d) => !windows.has(d)), []);
});
