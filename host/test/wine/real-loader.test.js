'use strict';
// The real WebView2Loader.dll given to the build (ZELTA_LOADER_DLL), read into memory and mapped
// from there: under Wine, where no WebView2 runtime is installed, its version query and its
// environment creation both answer that the runtime is missing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { run, winPath } = require('./wine.js');

const dll = process.env.ZELTA_LOADER_DLL;
const skip = dll ? false : 'ZELTA_LOADER_DLL was not given to the build: there is no real loader library to map';

// An HRESULT failure whose code is the system's file-not-found (HRESULT_FROM_WIN32(2) and kin).
const runtimeMissing = (hex) => /^8[0-9a-f]{3}0002$/.test(hex);

test('the real loader maps from memory and answers that the runtime is missing', { skip }, async () => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-real-loader-'));
  try {
    const r = await run('zelta-image-mapping-test.exe', ['loader', winPath(dll), winPath(data)]);
    assert.equal(r.out('mapped'), 'yes', r.stdout);
    assert.ok(runtimeMissing(r.out('version')), `version query answered ${r.out('version')}`);
    assert.ok(runtimeMissing(r.out('environment')), `environment creation answered ${r.out('environment')}`);
    assert.equal(r.code, 0, r.stdout);
  } finally {
    fs.rmSync(data, { recursive: true, force: true });
  }
});
