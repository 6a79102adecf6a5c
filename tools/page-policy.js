#!/usr/bin/env node
// The page's rules on script, checked and stated by the build:
// - no markup carries script: no `on…=` attribute in a string of page/src, in shell.html or in
//   the built page, and every action that markup names (`data-act…="x"` in a string, the first
//   argument of `actHTML`, the action argument of `actionButtonHTML`, an `act:` entry of a
//   table) is registered by some module (`registerActions` / `registerCalls`);
// - the built page carries a Content-Security-Policy that lets run only the script elements the
//   build emitted (and the carried libraries the page runs later), by their hashes.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const acorn = require('acorn');

// Functions whose argument at the given place is an action name (or a table of them by event).
const ACTION_ARGUMENTS = { actHTML: 0, actionButtonHTML: 2 };
const REGISTRARS = new Set(['registerActions', 'registerCalls']);
const INLINE_HANDLER = /(?:^|[\s"'\/])(on[a-z]+)\s*=/i;
const NAMED_ACTION = /data-act(?:-[a-z]+)?="([^"]*)"/g;
// The carried libraries (build-page.js, "later") that the page runs as script elements of their
// own when first needed (core/libraries.js, runLibraryScript).
const LATER_SCRIPTS = new Set(['barcode-detector']);

function jsFiles(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return jsFiles(p, base);
    return e.name.endsWith('.js') ? [path.relative(base, p).split(path.sep).join('/')] : [];
  });
}

// Every node of a parsed file, depth first.
function eachNode(node, visit) {
  if (!node || typeof node.type !== 'string') return;
  visit(node);
  for (const key of Object.keys(node)) {
    const v = node[key];
    if (Array.isArray(v)) v.forEach((c) => eachNode(c, visit));
    else if (v && typeof v === 'object' && typeof v.type === 'string') eachNode(v, visit);
  }
}

// The action names a literal argument gives: a string, either branch of a choice, the values of
// a table by event. A computed name is checked where it is written down (an `act:` entry).
function literalNames(node) {
  if (!node) return [];
  if (node.type === 'Literal' && typeof node.value === 'string') return [node.value];
  if (node.type === 'ConditionalExpression') return literalNames(node.consequent).concat(literalNames(node.alternate));
  if (node.type === 'LogicalExpression') return literalNames(node.left).concat(literalNames(node.right));
  if (node.type === 'ObjectExpression') return node.properties.flatMap((p) => literalNames(p.value));
  return [];
}

function propertyName(p) {
  if (p.type !== 'Property' || p.computed) return null;
  return p.key.type === 'Identifier' ? p.key.name : String(p.key.value);
}

// What one markup text holds: inline handlers and the actions it names.
function scanText(text, where, found) {
  const m = INLINE_HANDLER.exec(text);
  if (m) found.inline.push(where + ': inline handler ' + m[1] + '= in markup');
  for (const [, name] of text.matchAll(NAMED_ACTION)) found.used.push({ name, where });
}

function scanFile(rel, src, found) {
  const ast = acorn.parse(src, { ecmaVersion: 'latest', sourceType: 'module', locations: true, allowHashBang: true });
  const at = (node) => 'page/src/' + rel + ':' + node.loc.start.line;
  eachNode(ast, (node) => {
    if (node.type === 'Literal' && typeof node.value === 'string') scanText(node.value, at(node), found);
    else if (node.type === 'TemplateElement') scanText(node.value.cooked || node.value.raw, at(node), found);
    else if (node.type === 'CallExpression' && node.callee.type === 'Identifier') {
      const name = node.callee.name;
      if (Object.hasOwn(ACTION_ARGUMENTS, name)) {
        for (const a of literalNames(node.arguments[ACTION_ARGUMENTS[name]])) found.used.push({ name: a, where: at(node) });
      } else if (REGISTRARS.has(name) && node.arguments[0] && node.arguments[0].type === 'ObjectExpression') {
        for (const p of node.arguments[0].properties) {
          const key = propertyName(p);
          if (key === null) { found.errors.push(at(p) + ': an action registered under a computed name'); continue; }
          if (found.registered.has(key)) found.errors.push(at(p) + ': action ' + key + ' is registered twice (also ' + found.registered.get(key) + ')');
          else found.registered.set(key, at(p));
        }
      }
    } else if (node.type === 'Property' && propertyName(node) === 'act') {
      for (const a of literalNames(node.value)) found.used.push({ name: a, where: at(node) });
    }
  });
}

// The source's faults, each naming its file and line and the handler or action: [] when none.
function sourceFaults(srcDir) {
  const found = { inline: [], used: [], registered: new Map(), errors: [] };
  for (const rel of jsFiles(srcDir)) {
    const src = fs.readFileSync(path.join(srcDir, rel), 'utf8');
    try { scanFile(rel, src, found); } catch (e) { found.errors.push('page/src/' + rel + ': ' + e.message); }
  }
  const shell = path.join(srcDir, 'shell.html');
  if (fs.existsSync(shell)) {
    fs.readFileSync(shell, 'utf8').split('\n').forEach((line, i) => scanText(line, 'page/src/shell.html:' + (i + 1), found));
  }
  const unknown = found.used.filter((u) => !found.registered.has(u.name))
    .map((u) => u.where + ': action ' + u.name + ' is named in markup but no module registers it');
  return found.errors.concat(found.inline, unknown);
}

// The built page's markup outside its script elements.
function markupOutsideScripts(html) {
  return html.replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '<script></script>');
}

function pageFaults(html) {
  const faults = [];
  for (const [tag] of markupOutsideScripts(html).matchAll(/<[a-z][^>]*>/gi)) {
    const m = /\s(on[a-z]+)\s*=/i.exec(tag);
    if (m) faults.push('built page: inline handler ' + m[1] + '= in ' + tag.slice(0, 80));
  }
  return faults;
}

const sha256 = (text) => "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";

// The hashes of what the page may run: each script element the build emitted as it stands, and
// each carried library that is a script (run later as an element of its own).
function scriptHashes(html) {
  const hashes = [];
  for (const [, attrs, body] of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    const type = /\btype="([^"]*)"/i.exec(attrs);
    if (!type) { hashes.push(sha256(body)); continue; }
    const lib = /\bdata-lib="([^"]*)"/.exec(attrs);
    if (type[1] === 'application/x-zelta-library' && lib && LATER_SCRIPTS.has(lib[1])) {
      hashes.push(sha256(Buffer.from(body.trim(), 'base64').toString('utf8')));
    }
  }
  return [...new Set(hashes)];
}

// The policy: script only by hash (WebAssembly may be compiled: the carried barcode decoder is
// ZXing in WebAssembly), no plugins, no changed base address. Where the page connects and where
// its pictures come from are left open (the cloud services, the local emulators, data: and
// blob: pictures).
function policyText(html) {
  return ["script-src " + scriptHashes(html).join(' ') + " 'wasm-unsafe-eval'", "object-src 'none'", "base-uri 'none'"].join('; ');
}

// The page with its policy as the first element of its head, after checking that its markup
// carries no handler.
function withPolicy(html) {
  const faults = pageFaults(html);
  if (faults.length) throw new Error(faults.join('\n'));
  if (/http-equiv="Content-Security-Policy"/i.test(html)) throw new Error('the page already carries a policy');
  const head = /<head[^>]*>/i.exec(html);
  if (!head) throw new Error('the page has no head');
  const meta = '<meta http-equiv="Content-Security-Policy" content="' + policyText(html) + '">';
  const at = head.index + head[0].length;
  return html.slice(0, at) + meta + html.slice(at);
}

// Throws, naming every fault, when the source breaks the rules above.
function checkSource(srcDir) {
  const faults = sourceFaults(srcDir);
  if (faults.length) throw new Error('markup must carry no script:\n' + faults.join('\n'));
}

if (require.main === module) {
  const [srcDir] = process.argv.slice(2);
  const faults = sourceFaults(srcDir || path.join(__dirname, '..', 'page', 'src'));
  for (const f of faults) console.error(f);
  process.exit(faults.length ? 1 : 0);
}

module.exports = { checkSource, sourceFaults, pageFaults, withPolicy, policyText, scriptHashes };
