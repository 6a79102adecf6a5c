#!/usr/bin/env node
// Works out the import lines of every unit of page/src from the names it uses, and the `export`
// of the declarations other units use. After a merge, or after moving a function to another
// file, this brings the module lines back in step with the code:
//
//   node tools/page-imports.js           lists the units whose module lines would change
//   node tools/page-imports.js --write   rewrites them
//
// A unit's imports stand as one block after its opening comment: one line per source file, the
// files by layer and path, the names sorted. A name that no unit declares is left alone (the
// build then names it). A declaration is exported when another unit imports it, and only then.
'use strict';
const fs = require('fs');
const path = require('path');
const { listUnits, readUnit, declaredNames, KNOWN, layerOf, fileOf, ROOT } = require('./page-modules.js');

const WIDTH = 100;

function relativeSource(from, to) {
  let rel = path.posix.relative(path.posix.dirname(from), to) + '.js';
  if (!rel.startsWith('.')) rel = './' + rel;
  return rel;
}

function importLine(names, source) {
  const one = 'import { ' + names.join(', ') + ' } from \'' + source + '\';';
  if (one.length <= WIDTH) return one;
  const rows = [];
  let row = '';
  for (const n of names) {
    if (row && ('  ' + row + ' ' + n + ',').length > WIDTH) { rows.push('  ' + row); row = ''; }
    row += (row ? ' ' : '') + n + ',';
  }
  rows.push('  ' + row);
  return 'import {\n' + rows.join('\n') + '\n} from \'' + source + '\';';
}

// The import block a unit needs: its free names and its present imports, each resolved to the
// unit that declares it.
function importsFor(info, owner) {
  const bySource = new Map();
  const want = new Set([...info.free.keys()].filter((n) => !KNOWN.has(n)));
  for (const name of info.usedImports) want.add(name);
  for (const name of want) {
    const at = owner.get(name);
    if (!at || at === info.unit) continue;
    if (!bySource.has(at)) bySource.set(at, []);
    bySource.get(at).push(name);
  }
  const sources = [...bySource.keys()].sort((a, b) => layerOf(a) - layerOf(b) || (a < b ? -1 : a > b ? 1 : 0));
  return sources.map((u) => ({ unit: u, names: bySource.get(u).sort() }));
}

// The text of a unit with its import block replaced and `export ` put before the named
// declarations.
function rewrite(info, block, exportNames) {
  const edits = []; // [start, end, text]
  const lines = info.text.split('\n');
  const lineStart = (n) => lines.slice(0, n - 1).reduce((t, l) => t + l.length + 1, 0);
  for (const node of info.ast.body) {
    if (node.type === 'ImportDeclaration') {
      let end = node.end;
      if (info.text[end] === '\n') end++;
      edits.push([node.start, end, '']);
    }
  }
  for (const node of info.ast.body) {
    if (node.type === 'ImportDeclaration') continue;
    const exported = node.type === 'ExportNamedDeclaration';
    const wanted = declaredNames(exported ? node.declaration : node).some((n) => exportNames.has(n));
    if (wanted && !exported) edits.push([node.start, node.start, 'export ']);
    if (!wanted && exported) edits.push([node.start, node.declaration.start, '']);
  }
  if (block.length) {
    const text = block.map((b) => importLine(b.names, relativeSource(info.unit, b.unit))).join('\n') + '\n';
    // After the opening 'use strict' and the comment lines that follow it, and their blank line.
    let n = 1;
    if (/^'use strict';/.test(lines[0])) n = 2;
    while (n <= lines.length && /^\s*\/\//.test(lines[n - 1])) n++;
    const imports = info.ast.body.filter((x) => x.type === 'ImportDeclaration');
    if (imports.length) {
      edits.push([imports[0].start, imports[0].start, text]);
    } else if (lines[n - 1] === '') {
      edits.push([lineStart(n + 1), lineStart(n + 1), text + '\n']);
    } else {
      edits.push([lineStart(n), lineStart(n), '\n' + text + '\n']);
    }
  }
  // From the end backwards; at one place the import block goes in last, so it stands first.
  const block0 = edits.length - (block.length ? 1 : 0);
  edits.forEach((e, i) => { e[3] = i >= block0 ? 1 : 0; });
  edits.sort((a, b) => b[0] - a[0] || b[1] - a[1] || a[3] - b[3]);
  let out = info.text;
  for (const [a, b, t] of edits) out = out.slice(0, a) + t + out.slice(b);
  return out.replace(/^(import [^;]* from '[^']+';\n)\n{2,}/gm, '$1\n');
}

// The unit's text without its import declarations (as this tool writes them), so that a name
// moved into the unit since, still imported, does not stop the parse.
const IMPORT_RE = /(?:^import \{[^}]*\} from '[^']+';\n)+\n?/gm;

function plan(srcDir) {
  const infos = listUnits(srcDir).map((u) => {
    const text = fs.readFileSync(path.join(srcDir, fileOf(u)), 'utf8');
    const info = readUnit(srcDir, u, text.replace(IMPORT_RE, ''));
    info.original = text;
    return info;
  });
  const owner = new Map();
  for (const info of infos) for (const name of info.declared.keys()) if (!owner.has(name)) owner.set(name, info.unit);
  const blocks = new Map(infos.map((i) => [i.unit, importsFor(i, owner)]));
  const exported = new Map(infos.map((i) => [i.unit, new Set()]));
  for (const [, block] of blocks) for (const b of block) for (const n of b.names) exported.get(b.unit).add(n);
  const changes = [];
  for (const info of infos) {
    const text = rewrite(info, blocks.get(info.unit), exported.get(info.unit));
    if (text !== info.original) changes.push({ file: fileOf(info.unit), path: path.join(srcDir, fileOf(info.unit)), text });
  }
  return changes;
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const src = args.find((a) => !a.startsWith('--')) || path.join(__dirname, '..', 'page', 'src');
  const changes = plan(src);
  for (const c of changes) {
    if (args.includes('--write')) fs.writeFileSync(c.path, c.text);
    console.log((args.includes('--write') ? 'rewrote ' : 'would change ') + c.file);
  }
}

module.exports = { plan, importLine, relativeSource, ROOT };
