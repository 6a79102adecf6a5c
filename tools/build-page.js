#!/usr/bin/env node
// Assembles the application page: the shell document with the style sheets as its first style
// element (style.css, then each folder's own sheets, STYLE_FOLDERS) and the units, in the
// order of their imports, each as its own classic script element (tools/page-modules.js).
'use strict';
const fs = require('fs');
const path = require('path');
const { LAYERS, PageModuleError, pageUnits } = require('./page-modules.js');
const policy = require('./page-policy.js');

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

// The page's units in load order, each as a classic script: tools/page-modules.js checks their
// imports and exports, orders them by their imports and takes the module lines out.
function units(srcDir) { return pageUnits(srcDir).map((u) => u.unit); }

// The style sheets of the folders (each folder's *.css by name), after the page's style.css.
// The folders' sheets cascade in this order (the account's last, as it always has), whatever
// the layers' order.
const STYLE_FOLDERS = ['core', 'ledger', 'cloud', 'shell', 'screens', 'pos', 'account'];

function styleSheets(srcDir) {
  const sheets = ['style.css'];
  for (const folder of STYLE_FOLDERS) {
    const dir = path.join(srcDir, folder);
    if (!fs.existsSync(dir)) continue;
    for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.css')).sort()) sheets.push(folder + '/' + f);
  }
  return sheets;
}

// The units of the named folders (or single units such as "core/values") in load order, each
// { unit, file, code } with its code as a classic script.
// A name that matches no unit is an error, so that a list kept elsewhere does not go stale.
function unitsOf(srcDir, names) {
  const all = pageUnits(srcDir);
  const matches = (u, n) => u.unit === n || u.unit.startsWith(n + '/');
  for (const n of names) if (!all.some((u) => matches(u, n))) throw new Error(n + ' is no unit or folder of the page');
  return all.filter((u) => names.some((n) => matches(u, n)));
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
  if (STYLE_FOLDERS.slice().sort().join() !== LAYERS.flat().sort().join()) {
    throw new Error('the style order of tools/build-page.js must name the folders of the layers');
  }
  const css = styleSheets(srcDir).map((f) => {
    const text = read(f);
    if (/<\/style/i.test(text)) throw new Error(f + ' must not contain a closing style tag');
    return text;
  }).join('\n');
  const scripts = pageUnits(srcDir).map((u) => {
    if (/<\/script/i.test(u.code)) throw new Error(u.file + ' must not contain a closing script tag');
    return '<script data-unit="' + u.unit + '">\n' + u.code + '\n</script>';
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
  let html;
  try { html = build(srcDir); } catch (e) {
    if (!(e instanceof PageModuleError)) throw e;
    console.error(e.message);
    process.exit(1);
  }
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const tmp = out + '.tmp';
  fs.writeFileSync(tmp, html);
  fs.renameSync(tmp, out);
}

module.exports = { build, configScript, units, unitsOf, styleSheets, LIBRARIES };
