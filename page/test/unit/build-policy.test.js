// The build refuses markup that carries script and actions that nobody registers: each case
// copies the page's source, adds one fault, and expects the build to fail naming the file and
// the handler or action.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { build } = require('../../../tools/build-page.js');
const { withPolicy } = require('../../../tools/page-policy.js');

const SRC = process.env.ZELTA_SRC || path.join(__dirname, '..', '..', 'src');
let tmp;
before(() => { tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-policy-')); });
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

// A copy of the source with `add` appended to one file.
function sourceWith(file, add) {
  const dir = fs.mkdtempSync(path.join(tmp, 'src-'));
  fs.cpSync(SRC, dir, { recursive: true });
  if (file) fs.appendFileSync(path.join(dir, file), '\n' + add + '\n');
  return dir;
}

const CASES = [
  { what: 'an onclick in a string', file: 'screens/users.js',
    add: "function leakHTML() { return '<button class=\"btn\" onclick=\"go(1)\">x</button>'; }",
    fails: /page\/src\/screens\/users\.js:\d+: inline handler onclick=/ },
  { what: 'an oninput in a template literal', file: 'core/values.js',
    add: 'const LEAK = `<input class="inp" oninput="x(${1})">`;',
    fails: /page\/src\/core\/values\.js:\d+: inline handler oninput=/ },
  { what: 'a handler in the shell document', file: 'shell.html',
    add: '<div id="late" onload="boot()"></div>',
    fails: /page\/src\/shell\.html:\d+: inline handler onload=/ },
  { what: 'a data-act in a string that nobody registers', file: 'pos/cashier.js',
    add: "function payTwiceHTML() { return '<button data-act=\"posPayTwice\">x</button>'; }",
    fails: /page\/src\/pos\/cashier\.js:\d+: action posPayTwice is named in markup but no module registers it/ },
  { what: 'an actHTML of an unregistered action', file: 'screens/stock.js',
    add: "function lostHTML() { return '<button' + actHTML('openNowhere', 1) + '>x</button>'; }",
    fails: /page\/src\/screens\/stock\.js:\d+: action openNowhere is named/ },
  { what: 'one branch of a chosen action, for another event', file: 'account/sign-in.js',
    add: "function formHTML(up) { return '<form' + actHTML({ submit: up ? 'doSignUp' : 'doSignInTwice' }) + '>'; }",
    fails: /page\/src\/account\/sign-in\.js:\d+: action doSignInTwice is named/ },
  { what: 'an act entry of a table', file: 'screens/parties.js',
    add: "const MORE_KINDS = [{ label: 'x', act: 'quickNothing' }];",
    fails: /page\/src\/screens\/parties\.js:\d+: action quickNothing is named/ },
  { what: 'an action registered twice', file: 'screens/returns.js',
    add: 'registerCalls({ go });',
    fails: /(screens\/returns|shell\/router)\.js:\d+: action go is registered twice \(also page\/src\/(shell\/router|screens\/returns)\.js:\d+\)/ },
];

describe('the build refuses script in markup', () => {
  test('the source as it is builds, with its policy', () => {
    assert.match(build(sourceWith(null)), /^<!doctype html>\s*<html[^>]*>\s*<head><meta http-equiv="Content-Security-Policy"/);
  });

  for (const c of CASES) {
    test(c.what, () => {
      assert.throws(() => build(sourceWith(c.file, c.add)), (e) => {
        assert.match(e.message, c.fails);
        return true;
      });
    });
  }

  test('a handler in the assembled page itself, outside its scripts', () => {
    const page = '<!doctype html><html><head></head><body><script>const a = "<b onclick=x>";</script><div id="v" onmouseover="x()"></div></body></html>';
    assert.throws(() => withPolicy(page), /built page: inline handler onmouseover=/);
    assert.match(withPolicy(page.replace(' onmouseover="x()"', '')), /<head><meta http-equiv="Content-Security-Policy" content="script-src 'sha256-/);
  });
});
