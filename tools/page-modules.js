#!/usr/bin/env node
// The page's units as modules: each file of page/src states what it uses (`import { a } from
// '../core/values.js'`) and what it offers (`export` on its top-level declarations). This file
// reads them with a JavaScript parser, checks the rules below, orders the units by their imports
// and takes the module lines out again, so that the built page runs them as classic scripts in
// one shared scope (every function and state object reachable by its plain name, as from a
// script run in the page).
//
// The rules, each a failure naming the file and the name:
// - a name is declared in the unit, imported, or one of the browser's own (`globals`) or of
//   EXTRA_GLOBALS;
// - an import names a file of the page that exports that name;
// - an imported binding is never assigned;
// - no cycle of imports between files;
// - a unit imports only from its own folder or a lower layer (LAYERS); `start.js` may import
//   anything;
// - no top-level name is declared in two units (they share one scope in the built page).
//
//   node tools/page-modules.js [SRC_DIR]            checks the tree, prints the load order
//   node tools/page-modules.js --graph [SRC_DIR]    prints the structure drawing (DOT), file by
//                                                   file; with --folders, folder by folder
//   node tools/page-modules.js --stats [SRC_DIR]    prints the structure's figures
'use strict';
const fs = require('fs');
const path = require('path');
const acorn = require('acorn');
const eslintScope = require('eslint-scope');
const globals = require('globals');

// The layers, lowest first; the folders of one row are the same level and may not import each
// other.
const LAYERS = [['core'], ['ledger'], ['cloud'], ['shell'], ['account'], ['screens', 'pos']];
// The composition root: loaded last, may import from every layer.
const ROOT = 'start';
// Names the page has without declaring them: the build settings the build emits ahead of the
// units, the libraries loaded ahead of them, and the Android host's bridge.
const EXTRA_GLOBALS = ['ZELTA_CONFIG', 'fflate', 'Android'];
// Files at the top of the source folder that are not units of a folder.
const TOP_FILES = new Set(['shell.html', 'style.css', 'config.json', ROOT + '.js']);

const KNOWN = new Set([
  ...Object.keys(globals.builtin), ...Object.keys(globals.browser), ...EXTRA_GLOBALS,
]);

const FOLDERS = LAYERS.flat();
const layerOf = (unit) => (unit === ROOT ? LAYERS.length : LAYERS.findIndex((row) => row.includes(unit.split('/')[0])));
const folderOf = (unit) => (unit === ROOT ? '' : unit.split('/')[0]);
const fileOf = (unit) => unit + '.js';

class PageModuleError extends Error {}

// Every unit of the source folder ("core/values", ..., "start"), by folder in layer order and by
// name inside a folder. A folder or file the layers do not know is an error, so that nothing is
// left out of the page unnoticed.
function listUnits(srcDir) {
  for (const e of fs.readdirSync(srcDir, { withFileTypes: true })) {
    if (e.isDirectory() ? !FOLDERS.includes(e.name) : !TOP_FILES.has(e.name)) {
      throw new PageModuleError(e.name + ': not a folder of the layers in tools/page-modules.js');
    }
  }
  const list = [];
  for (const folder of FOLDERS) {
    const dir = path.join(srcDir, folder);
    if (!fs.existsSync(dir)) continue;
    for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.js')).sort()) list.push(folder + '/' + f.slice(0, -3));
  }
  if (fs.existsSync(path.join(srcDir, ROOT + '.js'))) list.push(ROOT);
  return list;
}

// The unit an import's source names, from the importing unit ("../core/values.js" from
// "ledger/memo" is "core/values"), or null when it leaves the source folder.
function resolveSource(unit, source) {
  if (!source.startsWith('./') && !source.startsWith('../')) return null;
  if (!source.endsWith('.js')) return null;
  const joined = path.posix.normalize(path.posix.join(path.posix.dirname(unit), source));
  if (joined.startsWith('../')) return null;
  return joined.slice(0, -3);
}

function parse(text, file) {
  try {
    return acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'module', ranges: true, locations: true });
  } catch (e) {
    throw new PageModuleError(file + ':' + (e.loc ? e.loc.line : '?') + ': ' + e.message);
  }
}

// The names a top-level declaration binds.
function declaredNames(node) {
  if (node.type === 'FunctionDeclaration' || node.type === 'ClassDeclaration') return [node.id.name];
  if (node.type === 'VariableDeclaration') {
    const out = [];
    const walk = (p) => {
      if (!p) return;
      if (p.type === 'Identifier') out.push(p.name);
      else if (p.type === 'ObjectPattern') p.properties.forEach((q) => walk(q.type === 'RestElement' ? q.argument : q.value));
      else if (p.type === 'ArrayPattern') p.elements.forEach(walk);
      else if (p.type === 'RestElement') walk(p.argument);
      else if (p.type === 'AssignmentPattern') walk(p.left);
    };
    node.declarations.forEach((d) => walk(d.id));
    return out;
  }
  return [];
}

// One unit read: its imports, exports, top-level names, the names it uses without declaring
// them, and the assignments to its imported bindings.
function readUnit(srcDir, unit, given) {
  const file = fileOf(unit);
  const text = given === undefined ? fs.readFileSync(path.join(srcDir, file), 'utf8') : given;
  const ast = parse(text, file);
  const errors = [];
  const imports = []; // { name, from, source, node }
  const exports = new Set();
  const declared = new Map(); // name -> line
  for (const node of ast.body) {
    if (node.type === 'ImportDeclaration') {
      const from = resolveSource(unit, node.source.value);
      if (!from) errors.push(file + ':' + node.loc.start.line + ': import from ' + node.source.value + ' is not a relative path to a .js file of the page');
      for (const s of node.specifiers) {
        if (s.type !== 'ImportSpecifier' || s.imported.name !== s.local.name) {
          errors.push(file + ':' + node.loc.start.line + ': ' + s.local.name + ': only plain named imports (import { a } from ...)');
          continue;
        }
        imports.push({ name: s.local.name, from, source: node.source.value, line: node.loc.start.line });
      }
      continue;
    }
    if (node.type === 'ExportDefaultDeclaration' || node.type === 'ExportAllDeclaration' ||
        (node.type === 'ExportNamedDeclaration' && !node.declaration)) {
      errors.push(file + ':' + node.loc.start.line + ': only `export` on a declaration (export function, export const, export let)');
      continue;
    }
    const decl = node.type === 'ExportNamedDeclaration' ? node.declaration : node;
    for (const name of declaredNames(decl)) {
      declared.set(name, decl.loc.start.line);
      if (decl !== node) exports.add(name);
    }
  }
  const scopes = eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType: 'module' });
  const free = new Map(); // name -> first line used
  for (const ref of scopes.globalScope.through) {
    const name = ref.identifier.name;
    if (!free.has(name)) free.set(name, ref.identifier.loc.start.line);
  }
  const importWrites = [];
  const usedImports = new Set();
  const moduleScope = scopes.globalScope.childScopes[0];
  for (const v of moduleScope ? moduleScope.variables : []) {
    if (!v.defs.some((d) => d.type === 'ImportBinding')) continue;
    if (v.references.length) usedImports.add(v.name);
    for (const ref of v.references) {
      if (ref.isWrite()) importWrites.push({ name: v.name, line: ref.identifier.loc.start.line });
    }
  }
  return { unit, file, text, ast, imports, exports, declared, free, usedImports, importWrites, errors };
}

// Kahn's order over the import edges; among the units ready at a step, the lowest layer first,
// then by folder and name, so that the order is stable; `start.js` last. Returns the order and
// the units left out of it, which hold a cycle.
function importOrder(infos) {
  const byUnit = new Map(infos.map((i) => [i.unit, i]));
  const deps = new Map(infos.map((i) => [i.unit, new Set(i.imports.map((m) => m.from).filter((u) => byUnit.has(u) && u !== i.unit))]));
  const rank = (u) => [u === ROOT ? 1 : 0, layerOf(u), FOLDERS.indexOf(folderOf(u)), u];
  const before = (a, b) => {
    const ra = rank(a), rb = rank(b);
    for (let k = 0; k < ra.length; k++) if (ra[k] !== rb[k]) return ra[k] < rb[k];
    return false;
  };
  const done = new Set();
  const order = [];
  while (order.length < infos.length) {
    let next = null;
    for (const [u, d] of deps) {
      if (done.has(u)) continue;
      if ([...d].every((x) => done.has(x)) && (next === null || before(u, next))) next = u;
    }
    if (next === null) return { order, rest: [...deps.keys()].filter((u) => !done.has(u)) };
    done.add(next);
    order.push(next);
  }
  return { order, rest: [] };
}

// One cycle among the given units (each imports the next, the last the first), for the message.
function findCycle(infos, units) {
  const set = new Set(units);
  const edges = new Map(infos.filter((i) => set.has(i.unit)).map((i) => [i.unit, [...new Set(i.imports.map((m) => m.from))].filter((u) => set.has(u))]));
  const state = new Map();
  const stack = [];
  let found = null;
  const visit = (u) => {
    state.set(u, 1); stack.push(u);
    for (const v of edges.get(u) || []) {
      if (found) return;
      if (state.get(v) === 1) { found = stack.slice(stack.indexOf(v)); return; }
      if (!state.has(v)) visit(v);
    }
    stack.pop(); state.set(u, 2);
  };
  for (const u of units) { if (!found && !state.has(u)) visit(u); }
  return found || units;
}

// Reads and checks every unit. Returns { infos (in load order), errors }.
function analyse(srcDir) {
  const infos = listUnits(srcDir).map((u) => readUnit(srcDir, u));
  const byUnit = new Map(infos.map((i) => [i.unit, i]));
  const errors = infos.flatMap((i) => i.errors);
  const owner = new Map();
  for (const info of infos) {
    for (const [name, line] of info.declared) {
      const first = owner.get(name);
      if (first) errors.push(info.file + ':' + line + ': ' + name + ' is also declared in ' + first.file + ' (the units share one scope)');
      else owner.set(name, info);
    }
  }
  for (const info of infos) {
    const imported = new Set();
    for (const m of info.imports) {
      const where = info.file + ':' + m.line + ': ' + m.name;
      if (imported.has(m.name)) errors.push(where + ' is imported twice');
      imported.add(m.name);
      if (!m.from) continue;
      const target = byUnit.get(m.from);
      if (!target) { errors.push(where + ': ' + m.source + ' is not a unit of the page'); continue; }
      if (m.from === info.unit) { errors.push(where + ': a unit does not import from itself'); continue; }
      if (!target.exports.has(m.name)) {
        errors.push(where + ': ' + fileOf(m.from) + ' does not export it' + (target.declared.has(m.name) ? ' (it declares it without export)' : ''));
      }
      if (info.unit !== ROOT && layerOf(m.from) > layerOf(info.unit)) {
        errors.push(where + ': imported from a higher layer (' + folderOf(info.unit) + ' < ' + folderOf(m.from) + ')');
      } else if (info.unit !== ROOT && layerOf(m.from) === layerOf(info.unit) && folderOf(m.from) !== folderOf(info.unit)) {
        errors.push(where + ': imported across one layer (' + folderOf(info.unit) + ', ' + folderOf(m.from) + ')');
      }
      if (m.from === ROOT) errors.push(where + ': ' + ROOT + '.js is the composition root and exports nothing to units');
    }
    for (const [name, line] of info.free) {
      if (KNOWN.has(name)) continue;
      const at = owner.get(name);
      errors.push(info.file + ':' + line + ': ' + name + ' is used but neither declared nor imported' +
        (at ? ' (it is declared in ' + at.file + ')' : ''));
    }
    for (const w of info.importWrites) {
      errors.push(info.file + ':' + w.line + ': ' + w.name + ' is an imported binding and is assigned here; call the unit that owns it');
    }
  }
  const { order, rest } = importOrder(infos);
  if (rest.length) {
    const cycle = findCycle(infos, rest);
    errors.push(fileOf(cycle[0]) + ': a cycle of imports: ' + cycle.concat(cycle[0]).map(fileOf).join(' -> '));
  }
  const ordered = order.concat(rest).map((u) => byUnit.get(u));
  return { infos: ordered, errors };
}

// The unit's text as a classic script: its import declarations become blank lines and `export `
// is dropped from its declarations, so that every line keeps its number.
function strip(info) {
  const cuts = [];
  for (const node of info.ast.body) {
    if (node.type === 'ImportDeclaration') cuts.push([node.start, node.end, (s) => s.replace(/[^\n]/g, '')]);
    else if (node.type === 'ExportNamedDeclaration') cuts.push([node.start, node.declaration.start, () => '']);
  }
  let out = '';
  let at = 0;
  for (const [a, b, f] of cuts) { out += info.text.slice(at, a) + f(info.text.slice(a, b)); at = b; }
  return out + info.text.slice(at);
}

// The checked units in load order, each { unit, file, code } with its code as a classic script.
// Throws naming every fault when a rule is broken.
// Kept per source folder while no unit file changed (its size and time), since the suites load
// units many times in one process.
const PAGE_UNITS = new Map();

function pageUnits(srcDir) {
  const sign = listUnits(srcDir).map((u) => {
    const st = fs.statSync(path.join(srcDir, fileOf(u)));
    return u + ':' + st.size + ':' + st.mtimeMs;
  }).join('|');
  const kept = PAGE_UNITS.get(srcDir);
  if (kept && kept.sign === sign) return kept.units;
  const { infos, errors } = analyse(srcDir);
  if (errors.length) throw new PageModuleError('the page\'s units break the module rules:\n  ' + errors.join('\n  '));
  const units = infos.map((i) => ({ unit: i.unit, file: i.file, code: strip(i) }));
  PAGE_UNITS.set(srcDir, { sign, units });
  return units;
}

// The structure drawing in DOT: folders as clusters, bottom layer at the bottom, one arrow per
// import between two files (from the importer to the file it uses). With `folders`, one box per
// folder and one arrow per pair of folders, labelled with the number of file edges.
function graph(srcDir, folders) {
  if (folders) return folderGraph(srcDir);
  const { infos } = analyse(srcDir);
  const id = (u) => '"' + u + '"';
  const lines = ['digraph page {', '  rankdir=BT;', '  node [shape=box, fontsize=10];'];
  for (const folder of FOLDERS) {
    const members = infos.filter((i) => folderOf(i.unit) === folder);
    if (!members.length) continue;
    lines.push('  subgraph "cluster_' + folder + '" {', '    label="' + folder + ' (layer ' + layerOf(folder + '/x') + ')";');
    for (const m of members) lines.push('    ' + id(m.unit) + ' [label="' + m.unit.split('/')[1] + '"];');
    lines.push('  }');
  }
  for (const info of infos) {
    for (const from of [...new Set(info.imports.map((m) => m.from))].sort()) lines.push('  ' + id(info.unit) + ' -> ' + id(from) + ';');
  }
  lines.push('}');
  return lines.join('\n') + '\n';
}

function folderGraph(srcDir) {
  const { infos } = analyse(srcDir);
  const count = new Map();
  for (const info of infos) {
    for (const from of new Set(info.imports.map((m) => m.from))) {
      const a = folderOf(info.unit) || ROOT, b = folderOf(from);
      if (a === b) continue;
      count.set(a + '\u0000' + b, (count.get(a + '\u0000' + b) || 0) + 1);
    }
  }
  const lines = ['digraph layers {', '  rankdir=BT;', '  node [shape=box];'];
  LAYERS.forEach((row, i) => lines.push('  { rank=same; ' + row.map((f) => '"' + f + '"').join('; ') + '; }  // layer ' + i));
  lines.push('  "' + ROOT + '.js";');
  for (const [k, n] of [...count].sort()) {
    const [a, b] = k.split('\u0000');
    lines.push('  "' + (a === ROOT ? ROOT + '.js' : a) + '" -> "' + b + '" [label="' + n + '"];');
  }
  lines.push('}');
  return lines.join('\n') + '\n';
}

// Figures of the structure: the page's top-level names, the cycles between files (strongly
// connected groups of more than one file), the imports from a higher layer (as names and as file
// edges), and the `typeof f === 'function'` guards on names of the page.
function stats(srcDir) {
  const { infos } = analyse(srcDir);
  const names = new Set(infos.flatMap((i) => [...i.declared.keys()]));
  const edges = new Map(infos.map((i) => [i.unit, [...new Set(i.imports.map((m) => m.from))]]));
  let index = 0;
  const idx = new Map(), low = new Map(), stack = [], on = new Set(), groups = [];
  const connect = (u) => {
    idx.set(u, index); low.set(u, index); index++; stack.push(u); on.add(u);
    for (const v of edges.get(u) || []) {
      if (!idx.has(v)) { connect(v); low.set(u, Math.min(low.get(u), low.get(v))); } else if (on.has(v)) low.set(u, Math.min(low.get(u), idx.get(v)));
    }
    if (low.get(u) === idx.get(u)) {
      const g = [];
      let w;
      do { w = stack.pop(); on.delete(w); g.push(w); } while (w !== u);
      if (g.length > 1) groups.push(g);
    }
  };
  for (const u of edges.keys()) if (!idx.has(u)) connect(u);
  const up = infos.flatMap((i) => (i.unit === ROOT ? [] : i.imports.filter((m) => m.from && layerOf(m.from) > layerOf(i.unit)).map((m) => [i.unit, m.from, m.name])));
  let guards = 0;
  for (const i of infos) {
    for (const m of i.text.matchAll(/typeof ([A-Za-z_$][\w$]*) === 'function'/g)) if (names.has(m[1])) guards++;
  }
  const exported = new Set(infos.flatMap((i) => [...i.exports]));
  return {
    globals: names.size, exported: exported.size, cycles: groups.length, filesInCycles: groups.reduce((t, g) => t + g.length, 0),
    largestCycle: Math.max(0, ...groups.map((g) => g.length)),
    upwardNames: up.length, upwardEdges: new Set(up.map(([a, b]) => a + '>' + b)).size,
    typeofGuards: guards, units: infos.length,
  };
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const src = args.find((a) => !a.startsWith('--')) || path.join(__dirname, '..', 'page', 'src');
  if (args.includes('--graph')) {
    process.stdout.write(graph(src, args.includes('--folders')));
  } else if (args.includes('--stats')) {
    console.log(JSON.stringify(stats(src), null, 2));
  } else {
    const { infos, errors } = analyse(src);
    if (errors.length) { console.error(errors.join('\n')); process.exit(1); }
    console.log(infos.map((i) => i.unit).join('\n'));
  }
}

module.exports = {
  LAYERS, ROOT, EXTRA_GLOBALS, KNOWN, PageModuleError,
  listUnits, readUnit, declaredNames, analyse, stats, pageUnits, strip, graph, resolveSource, layerOf, folderOf, fileOf,
};
