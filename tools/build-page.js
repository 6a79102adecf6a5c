#!/usr/bin/env node
// Assembles the application page: the shell document with the style sheet as its first style
// element and the script units, in load order, each as its own script element.
'use strict';
const fs = require('fs');
const path = require('path');

const UNITS = ['core', 'ledger', 'cloud', 'update', 'ui', 'screens1', 'screens2', 'flows',
  'pos', 'home', 'account', 'screens3'];

// The build settings (cloud project, emulator endpoints, publisher account) from config.json,
// emitted as the first script: one constant that the units read.
function configScript(srcDir) {
  const file = path.join(srcDir, 'config.json');
  const config = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  const literal = JSON.stringify(config, null, 2).replace(/</g, '\\u003c');
  return '<script data-unit="config">\nconst ZELTA_CONFIG = ' + literal + ';\n</script>';
}

function build(srcDir) {
  const read = (f) => fs.readFileSync(path.join(srcDir, f), 'utf8');
  const shell = read('shell.html');
  const css = read('style.css');
  if (/<\/style/i.test(css)) throw new Error('style.css must not contain a closing style tag');
  const scripts = UNITS.map((u) => {
    const js = read(u + '.js');
    if (/<\/script/i.test(js)) throw new Error(u + '.js must not contain a closing script tag');
    return '<script data-unit="' + u + '">\n' + js + '\n</script>';
  });
  scripts.unshift(configScript(srcDir));
  if (!shell.includes('<!--STYLE-->') || !shell.includes('<!--SCRIPTS-->')) {
    throw new Error('shell.html lacks its STYLE or SCRIPTS marker');
  }
  return shell.replace('<!--STYLE-->', () => '<style>\n' + css + '\n</style>')
    .replace('<!--SCRIPTS-->', () => scripts.join('\n'));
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

module.exports = { build, configScript, UNITS };
