// The module rules of the page's units, as the build enforces them: a copy of page/src with one
// fault put in makes the build fail with a message naming the file and the name; the tree itself
// builds, its units as classic scripts with their line numbers kept and the structure drawing's
// arrows pointing down the layers.
'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { build } = require('../../../tools/build-page.js');
const { pageUnits, graph, layerOf, listUnits } = require('../../../tools/page-modules.js');
const { plan } = require('../../../tools/page-imports.js');
const { SRC } = require('../lib/vm-page');

function copyTree() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-src-'));
  fs.cpSync(SRC, dir, { recursive: true });
  return dir;
}

const append = (file, text) => (dir) => fs.appendFileSync(path.join(dir, file), '\n' + text + '\n');
// Puts an import line after the unit's opening 'use strict'.
const importInto = (file, line) => (dir) => {
  const p = path.join(dir, file);
  fs.writeFileSync(p, fs.readFileSync(p, 'utf8').replace("'use strict';\n", "'use strict';\n" + line + '\n'));
};
const both = (...fs) => (dir) => fs.forEach((f) => f(dir));

// Each fault: what is done to the copy, and the words the build's message must hold.
const FAULTS = [
  { name: 'an import from a higher layer',
    put: both(importInto('core/values.js', "import { render } from '../shell/render.js';"),
      append('core/values.js', 'export function drawAgain() { render(); }')),
    says: ['core/values.js', 'render', 'higher layer'] },
  { name: 'an import across one layer (pos from screens)',
    put: both(importInto('pos/today.js', "import { openCustomer } from '../screens/parties.js';"),
      append('pos/today.js', 'export function todayCustomer(id) { openCustomer(id); }')),
    says: ['pos/today.js', 'openCustomer', 'across one layer'] },
  { name: 'a name used without an import or a declaration',
    put: append('ledger/common.js', 'export function lostName() { return noSuchFunction(1); }'),
    says: ['ledger/common.js', 'noSuchFunction', 'neither declared nor imported'] },
  { name: 'a page name used without its import',
    put: append('ledger/common.js', 'export function lostImport() { return render(); }'),
    says: ['ledger/common.js', 'render', 'declared in shell/render.js'] },
  { name: 'an import of a name that the file does not export',
    put: importInto('core/state.js', "import { nothingOfThatName } from './values.js';"),
    says: ['core/state.js', 'nothingOfThatName', 'core/values.js does not export it'] },
  { name: 'an assignment to an imported binding',
    put: append('ledger/common.js', 'export function replaceState() { S = null; }'),
    says: ['ledger/common.js', 'S', 'imported binding'] },
  { name: 'a cycle of imports',
    put: both(importInto('core/values.js', "import { S } from './state.js';"),
      append('core/values.js', 'export function stateNow() { return S; }')),
    says: ['a cycle of imports', 'core/values.js', 'core/state.js'] },
  { name: 'one top-level name in two units',
    put: append('ledger/common.js', 'function esc(s) { return s; }'),
    says: ['ledger/common.js', 'esc', 'also declared in core/values.js'] },
];

describe('the build refuses a unit that breaks the module rules', () => {
  for (const f of FAULTS) {
    test(f.name, () => {
      const dir = copyTree();
      try {
        f.put(dir);
        assert.throws(() => build(dir), (e) => {
          for (const w of f.says) assert.ok(e.message.includes(w), 'the message names ' + w + ':\n' + e.message);
          return true;
        });
      } finally { fs.rmSync(dir, { recursive: true, force: true }); }
    });
  }
});

describe('the real tree', () => {
  test('builds: every unit once, start.js last, no module line left, every line where it was', () => {
    const units = pageUnits(SRC);
    assert.deepEqual(units.map((u) => u.unit).sort(), listUnits(SRC).sort());
    assert.equal(units[units.length - 1].unit, 'start');
    for (const u of units) {
      const text = fs.readFileSync(path.join(SRC, u.file), 'utf8');
      assert.equal(u.code.split('\n').length, text.split('\n').length, u.file);
      assert.doesNotMatch(u.code, /^\s*(import|export)\s/m, u.file);
    }
    const html = build(SRC);
    for (const u of units) assert.ok(html.includes('<script data-unit="' + u.unit + '">'), u.unit);
  });

  test('a unit loads after every unit it imports from', () => {
    const seen = new Set();
    for (const u of pageUnits(SRC)) {
      const text = fs.readFileSync(path.join(SRC, u.file), 'utf8');
      for (const m of text.matchAll(/from '([^']+)'/g)) {
        const from = path.posix.normalize(path.posix.join(path.posix.dirname(u.unit), m[1])).slice(0, -3);
        assert.ok(seen.has(from), u.unit + ' loads after ' + from);
      }
      seen.add(u.unit);
    }
  });

  test('the structure drawing points only down the layers', () => {
    const edges = [...graph(SRC).matchAll(/^ {2}"([^"]+)" -> "([^"]+)";$/gm)];
    assert.ok(edges.length > 100, 'the drawing has the imports of the page');
    for (const [, from, to] of edges) {
      if (from === 'start') continue;
      assert.ok(layerOf(to) <= layerOf(from), from + ' -> ' + to);
    }
  });
});

describe('the import tool', () => {
  test('works out again the import lines and exports that a unit lost', () => {
    const dir = copyTree();
    try {
      const lost = ['ledger/figures.js', 'shell/render.js', 'pos/cashier.js'];
      const before = new Map(lost.concat('core/values.js').map((f) => [f, fs.readFileSync(path.join(dir, f), 'utf8')]));
      for (const f of lost) {
        const p = path.join(dir, f);
        fs.writeFileSync(p, fs.readFileSync(p, 'utf8').replace(/^import \{[^}]*\} from '[^']+';\n/gm, ''));
      }
      const values = path.join(dir, 'core/values.js');
      fs.writeFileSync(values, fs.readFileSync(values, 'utf8').replace('export function esc(', 'function esc('));
      assert.throws(() => build(dir), /esc/);
      const changes = plan(dir);
      assert.deepEqual(changes.map((c) => c.file).sort(), [...before.keys()].sort());
      for (const c of changes) fs.writeFileSync(c.path, c.text);
      for (const [f, text] of before) assert.equal(fs.readFileSync(path.join(dir, f), 'utf8'), text, f);
      assert.deepEqual(plan(dir), [], 'a second run changes nothing');
    } finally { fs.rmSync(dir, { recursive: true, force: true }); }
  });
});
