'use strict';
// One owner per field of the state object: the owner named beside each field in core/state.js is
// the only file under page/src that assigns it (or one of its fields) or changes it through a
// list's or a set's own methods; the dataset's own fields and collections are assigned by
// core/records.js alone; no field is assigned that the state object does not declare.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');

const SRC = process.env.ZELTA_SRC || path.join(__dirname, '..', '..', 'src');

function sources(dir = SRC, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) sources(p, out);
    else if (e.name.endsWith('.js')) out.push(p);
  }
  return out;
}

// field (or ui.field) -> owner file, as core/state.js names them.
function owners() {
  const text = fs.readFileSync(path.join(SRC, 'core', 'state.js'), 'utf8');
  const block = text.slice(text.indexOf('const S = {'), text.indexOf('\n};', text.indexOf('const S = {')));
  const table = new Map();
  for (const line of block.split('\n')) {
    const field = /^ {2}(\w+):.*\/\/ owner: (\S+\.js)/.exec(line);
    const sub = /^ {2}\/\/ +((?:ui|db)\.[\w*]+): (\S+\.js)/.exec(line);
    if (field) table.set(field[1], field[2]);
    else if (sub) table.set(sub[1], sub[2]);
    else if (/^ {2}\w+:/.test(line)) table.set(/^ {2}(\w+):/.exec(line)[1], null);
  }
  return table;
}

// A field's own fields belong to its owner, except the listed fields of ui (a field of ui not
// listed has no owner) and of db; an undeclared field has none.
function ownerOf(table, field) {
  const [top] = field.split('.');
  if (table.has(field)) return table.get(field);
  if (field !== top && table.has(top + '.*')) return table.get(top + '.*');
  return field !== top && top === 'ui' ? null : table.get(top);
}

// An assignment to a field (or a field of a field), or a change through a list's or a set's own
// methods (S.dirty.add, S.conflicts.push).
const WRITE = /\bS\.([a-zA-Z_]+)(?:\.([a-zA-Z_]+))?\s*(?:=(?!=)|\+=|-=|\|\|=|\?\?=|&&=|\+\+|--)|\bS\.([a-zA-Z_]+)\.(?:add|delete|clear|push|pop|shift|unshift|splice|sort)\(/g;
const DB_WRITE = /\bS\.db(?:\.settings\.[a-zA-Z_]+|\.[a-zA-Z_]+|\[[^\]]+\])\s*(?:=(?!=)|\|\|=|\?\?=)|\bdelete S\.db\.[a-zA-Z_.]+/g;

// Every assignment to a field of S in the sources: [field or ui.field, file, line].
function writes(files) {
  const out = [];
  for (const f of files) {
    const rel = path.relative(SRC, f).split(path.sep).join('/');
    fs.readFileSync(f, 'utf8').split('\n').forEach((line, i) => {
      for (const m of line.matchAll(WRITE)) out.push([m[3] || (m[2] ? m[1] + '.' + m[2] : m[1]), rel, i + 1, m[0]]);
    });
  }
  return out;
}

describe('owners of the state object', () => {
  const table = owners();
  const files = sources();

  test('every declared field names an owner file that exists', () => {
    assert.ok(table.size >= 20, 'the state object is read');
    const missing = [...table].filter(([, owner]) => !owner || !fs.existsSync(path.join(SRC, owner)));
    assert.deepEqual(missing, []);
  });

  test('a field is assigned only in its owner file, and only a declared field is assigned', () => {
    const wrong = writes(files).filter(([field, file]) => ownerOf(table, field) !== file).map(([field, file, line, text]) => file + ':' + line + ' ' + text + ' (' + field + ')');
    assert.deepEqual(wrong, []);
  });

  test('the dataset\'s fields and collections are assigned by core/records.js alone, and S is never assigned whole', () => {
    const wrong = [];
    for (const f of files) {
      const rel = path.relative(SRC, f).split(path.sep).join('/');
      const text = fs.readFileSync(f, 'utf8');
      if (rel !== 'core/records.js') for (const m of text.matchAll(DB_WRITE)) wrong.push(rel + ' ' + m[0]);
      for (const m of text.matchAll(/Object\.assign\(S,/g)) wrong.push(rel + ' ' + m[0]);
    }
    assert.deepEqual(wrong, []);
  });

  test('the check finds a write from another file, an unlisted field of ui, an undeclared field and a change through a set\'s method', () => {
    const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'owners-'));
    const f = path.join(dir, 'stray.js');
    fs.writeFileSync(f, "S.route = 'x';\nS.ui.custQuery = '';\nS.nowhere = 1;\nif (S.route === 'home') {}\nS.dirty.delete(k);\n");
    try {
      const found = writes([f]);
      assert.deepEqual(found.map(([field]) => field), ['route', 'ui.custQuery', 'nowhere', 'dirty']);
      assert.deepEqual(found.filter(([field]) => ownerOf(table, field) !== 'shell/router.js').map(([field]) => field), ['ui.custQuery', 'nowhere', 'dirty']);
    } finally { fs.rmSync(dir, { recursive: true, force: true }); }
  });
});
