#!/usr/bin/env node
// Assembles the application page: the shell document with the style sheets as its first style
// element (style.css, then each folder's own sheets in the folders' order) and the script
// files, in load order, each as its own script element.
'use strict';
const fs = require('fs');
const path = require('path');
const policy = require('./page-policy.js');

// The load order of the page's scripts. The folders load in this order; inside a folder, the
// files named here load first, in the order given (later files use what earlier ones define at
// load time), then any other file of the folder by name. `start.js` loads last of all.
const LAYOUT = [
  ['core', ['values', 'state', 'store', 'store-indexeddb', 'store-journal', 'store-legacy',
    'store-lock', 'store-repair', 'records', 'member-roles', 'profiles', 'toast', 'libraries']],
  ['ledger', ['common', 'memo', 'move-table', 'stock', 'invoices', 'money', 'returns', 'figures',
    'key-figures', 'statements', 'warm-up', 'masters', 'chart-figures']],
  ['cloud', ['endpoints', 'encoding', 'session', 'documents', 'write-roles', 'companies', 'update',
    'sync-meta', 'doc-batches', 'conflicts', 'push', 'pull', 'sync', 'record-checks', 'boot-auth',
    'dataset-company', 'migration', 'number-blocks', 'number-clashes', 'sync-loop', 'enter-company', 'sign-out']],
  ['shell', ['navigation', 'render', 'router', 'boot', 'first-run', 'dialogs', 'form-fields',
    'tables', 'notices', 'quick-search', 'icons', 'home', 'profile-dialogs', 'other-window', 'charts']],
  ['screens', []],
  ['pos', []],
  ['account', []],
];
const LAST = 'start';
// Libraries built into the page, from node_modules (pinned in package-lock.json); nothing is
// fetched at run time. `now`: the file runs as a script ahead of the page's own. `later`: the
// file is carried as base64 text in an inert element, read by `libraryBytes(name)` or
// `libraryText(name)` when a feature first needs it (WebAssembly, a module loaded on demand).
const LIBRARIES = [
  // The barcode decoder for camera scanning where the engine has no BarcodeDetector, and its
  // WebAssembly (ZXing's reader), handed to it as bytes.
  { name: 'barcode-detector', file: 'barcode-detector/dist/iife/ponyfill.js', load: 'later' },
  { name: 'zxing-reader', file: 'zxing-wasm/dist/reader/zxing_reader.wasm', load: 'later' },
  { name: 'fflate', file: 'fflate/umd/index.js', load: 'now' }, // the zip container of .xlsx exports
];
const NODE_MODULES = path.join(__dirname, '..', 'node_modules');

// Files at the top of the source folder that are not scripts of a folder.
const TOP_FILES = new Set(['shell.html', 'style.css', 'config.json', LAST + '.js']);

// The scripts of one folder in load order, as names relative to the source folder without
// their ending ("core/values").
function folderUnits(srcDir, folder, first) {
  const dir = path.join(srcDir, folder);
  const present = fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => f.endsWith('.js')).map((f) => f.slice(0, -3)) : [];
  for (const f of first) {
    if (!present.includes(f)) throw new Error(folder + '/' + f + '.js is in the load order but missing');
  }
  const rest = present.filter((f) => !first.includes(f)).sort();
  return first.concat(rest).map((f) => folder + '/' + f);
}

// Every script of the page in load order. A folder or file of the source folder that the
// layout does not know is an error, so that nothing is left out of the page unnoticed.
function units(srcDir) {
  const folders = new Set(LAYOUT.map(([f]) => f));
  for (const e of fs.readdirSync(srcDir, { withFileTypes: true })) {
    if (e.isDirectory() ? !folders.has(e.name) : !TOP_FILES.has(e.name)) {
      throw new Error('page/src/' + e.name + ' is not in the layout of tools/build-page.js');
    }
  }
  const list = LAYOUT.flatMap(([folder, first]) => folderUnits(srcDir, folder, first));
  list.push(LAST);
  return list;
}

// The style sheets of the folders (each folder's *.css by name), after the page's style.css.
function styleSheets(srcDir) {
  const sheets = ['style.css'];
  for (const [folder] of LAYOUT) {
    const dir = path.join(srcDir, folder);
    if (!fs.existsSync(dir)) continue;
    for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.css')).sort()) sheets.push(folder + '/' + f);
  }
  return sheets;
}

// The units of the named folders (or single units such as "core/values") in load order.
function unitsOf(srcDir, names) {
  const all = units(srcDir);
  return all.filter((u) => names.some((n) => u === n || u.startsWith(n + '/')));
}

// The build settings (cloud project, emulator endpoints, publisher account) from config.json,
// emitted as the first script: one constant that the units read.
function configScript(srcDir) {
  const file = path.join(srcDir, 'config.json');
  const config = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  const literal = JSON.stringify(config, null, 2).replace(/</g, '\\u003c');
  return '<script data-unit="config">\nconst ZELTA_CONFIG = ' + literal + ';\n</script>';
}

function libraryElements() {
  return LIBRARIES.map((lib) => {
    const file = path.join(NODE_MODULES, lib.file);
    if (lib.load === 'now') {
      const js = fs.readFileSync(file, 'utf8');
      if (/<\/script/i.test(js)) throw new Error(lib.file + ' contains a closing script tag');
      return '<script data-lib="' + lib.name + '">\n' + js + '\n</script>';
    }
    if (lib.load !== 'later') throw new Error('library ' + lib.name + ': load must be now or later');
    return '<script type="application/x-zelta-library" data-lib="' + lib.name + '">' +
      fs.readFileSync(file).toString('base64') + '</script>';
  });
}

function build(srcDir) {
  policy.checkSource(srcDir);
  const read = (f) => fs.readFileSync(path.join(srcDir, f), 'utf8');
  const shell = read('shell.html');
  const css = styleSheets(srcDir).map((f) => {
    const text = read(f);
    if (/<\/style/i.test(text)) throw new Error(f + ' must not contain a closing style tag');
    return text;
  }).join('\n');
  const scripts = units(srcDir).map((u) => {
    const js = read(u + '.js');
    if (/<\/script/i.test(js)) throw new Error(u + '.js must not contain a closing script tag');
    return '<script data-unit="' + u + '">\n' + js + '\n</script>';
  });
  scripts.unshift(configScript(srcDir), ...libraryElements());
  if (!shell.includes('<!--STYLE-->') || !shell.includes('<!--SCRIPTS-->')) {
    throw new Error('shell.html lacks its STYLE or SCRIPTS marker');
  }
  return policy.withPolicy(shell.replace('<!--STYLE-->', () => '<style>\n' + css + '\n</style>')
    .replace('<!--SCRIPTS-->', () => scripts.join('\n')));
}

if (require.main === module) {
  const [srcDir, out] = process.argv.slice(2);
  if (!srcDir || !out) { console.error('usage: build-page.js SRC_DIR OUT_FILE'); process.exit(2); }
  const html = build(srcDir);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const tmp = out + '.tmp';
  fs.writeFileSync(tmp, html);
  fs.renameSync(tmp, out);
}

module.exports = { build, configScript, units, unitsOf, styleSheets, LAYOUT, LIBRARIES };
