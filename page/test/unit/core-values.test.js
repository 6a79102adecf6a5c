'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { loadUnits } = require('../lib/vm-page');

const { run } = loadUnits({ units: ['core'] });
const call = (fn, ...args) => run(fn)(...args);

const LRE = '\u202A', PDF = '\u202C', NBSP = '\u00A0';

describe('escaping', () => {
  const cases = [
    ['esc of null', () => call('esc', null), ''],
    ['esc of undefined', () => call('esc', undefined), ''],
    ['esc of all five characters', () => call('esc', `a&b<c>"d'`), 'a&amp;b&lt;c&gt;&quot;d&#39;'],
    ['esc of a number', () => call('esc', 12), '12'],
    ['jsArg of a name with an apostrophe and a line break', () => call('jsArg', "O'Neil\nمحل"),
      '&#39;O\\&#39;Neil محل&#39;'],
    ['jsArg doubles backslashes before escaping apostrophes', () => call('jsArg', "a\\'b"), '&#39;a\\\\\\&#39;b&#39;'],
    ['jsArg of a double quote stays inside the attribute', () => call('jsArg', 'x"y'), '&#39;x&quot;y&#39;'],
    ['jsArg of null', () => call('jsArg', null), '&#39;&#39;'],
  ];
  for (const [name, f, want] of cases) test(name, () => assert.equal(f(), want));
});

describe('num reads any value and never fails', () => {
  const cases = [['1,5', 15], ['12,500.5', 12500.5], ['12kg', 12], ['.5', 0.5], ['1e3', 1000], ['  -3.25x', -3.25],
    ['abc', 0], ['Infinity', 0], ['', 0], [null, 0], [undefined, 0], [true, 0], ['١٢', 12], ['1e999', 0], ['+7', 7], ['12.', 12],
    // Arabic keyboards: Arabic-Indic and Persian digits, the Arabic decimal and thousands separators
    ['١٠٠', 100], ['۱۵', 15], ['١٢٫٥', 12.5], ['٠٫٢٥', 0.25], ['١٬٢٥٠٫٧٥', 1250.75], ['-٣', -3], ['٢ كجم', 2], ['1٢3', 123]];
  for (const [v, want] of cases) test(`num(${JSON.stringify(v)}) = ${want}`, () => assert.equal(call('num', v), want));
});

describe('numOrNull tells an unreadable text from a zero', () => {
  const cases = [['0', 0], ['٠', 0], ['٥٫٥', 5.5], ['7 قطع', 7], ['abc', null], ['', null], ['  ', null], [null, null],
    [undefined, null], ['Infinity', null], [NaN, null], [12.5, 12.5], ['كمية ٣', null]];
  for (const [v, want] of cases) test(`numOrNull(${JSON.stringify(v)}) = ${want}`, () => assert.equal(call('numOrNull', v), want));
});

describe('num reads a value at once exactly as through its text', () => {
  // Numbers and absent values skip the text reader; the result must be the one it gives.
  const values = [0, -0, 1.005, 2.675, -1.005, 0.125, 1e-7, 123456789.125, 1e21, -3.00005, NaN, Infinity, -Infinity,
    null, undefined, true, [], {}];
  for (const v of values) {
    test(`num(${String(v)})`, () => {
      const got = call('num', v), viaText = call('num', v === undefined || v === null ? '' : String(v));
      assert.ok(Object.is(got, viaText), `${got} against ${viaText}`);
    });
  }
});

describe('rounding of money and quantities', () => {
  const cases = [['r2', 1.005, 1.01], ['r2', 2.345, 2.35], ['r2', -2.345, -2.34], ['r2', '1,000.555', 1000.56],
    ['r2', 0.1 + 0.2, 0.3], ['r2', 'x', 0], ['r4', 1.00005, 1.0001], ['r4', 2.00004, 2], ['r2', -0.005, 0]];
  for (const [fn, v, want] of cases) test(`${fn}(${v}) = ${want}`, () => assert.equal(Math.abs(call(fn, v)) === 0 ? 0 : call(fn, v), want));
  test('clamp', () => {
    assert.equal(call('clamp', 5, 0, 3), 3);
    assert.equal(call('clamp', -1, 0, 3), 0);
    assert.equal(call('clamp', 2, 0, 3), 2);
  });
});

describe('display formats', () => {
  // A negative number's sign: the left-to-right mark keeps the hyphen-minus on the left of the
  // digits in right-to-left text.
  const M = '\u200E-';
  const cases = [
    ['fmtNum', [1.005], '1.01'], ['fmtNum', [-12.345], M + '12.35'], ['fmtNum', [0.125], '0.13'],
    ['fmtNum', [-2.345], M + '2.35'], ['fmtNum', [1234567.891, 2], '1,234,567.89'], ['fmtNum', [999.995], '1,000.00'],
    ['fmtNum', [12, 0], '12'], ['fmtNum', [1e21, 0], '1,000,000,000,000,000,000,000'], ['fmtNum', [1e-7, 2], '0.00'],
    ['fmtNum', [-0.001, 2], '0.00'], ['fmtNum', ['abc'], '0.00'],
    ['fmtMoney', [12.5], LRE + '12.50' + NBSP + 'ج.م' + PDF], ['fmtMoney', [1000], LRE + '1,000.00' + NBSP + 'ج.م' + PDF],
    ['fmtMoney', [-50], LRE + M + '50.00' + NBSP + 'ج.م' + PDF],
    // Negatives in every format alike; a value that shows as zero has no sign.
    ['fmtNum', [-86.5], M + '86.50'], ['fmtNum', ['-86.50'], M + '86.50'], ['fmtNum', [-1234567.5, 0], M + '1,234,568'],
    ['fmtNum', [-0.004], '0.00'], ['fmtNum', [-0.005], M + '0.01'], ['fmtNum', [-0.4, 0], '0'], ['fmtNum', [-7, 1], M + '7.0'],
    ['fmtMoney', [-86.5], LRE + M + '86.50' + NBSP + 'ج.م' + PDF], ['fmtMoney', [-0.001], LRE + '0.00' + NBSP + 'ج.م' + PDF],
    ['fmtMoney', [-1000000], LRE + M + '1,000,000.00' + NBSP + 'ج.م' + PDF],
    ['fmtQty', [-3], M + '3'], ['fmtQty', [-2.25], M + '2.25'], ['fmtQty', [-0.0001], '0.00'],
    ['fmtQty', [3], '3'], ['fmtQty', [2.5], '2.50'], ['fmtQty', [-4], M + '4'], ['fmtQty', [1.0004], '1.00'], ['fmtQty', [1500], '1,500'],
    ['fmtDate', ['2024-05-01'], '01/05/2024'], ['fmtDate', [''], '-'], ['fmtDate', [null], '-'], ['fmtDate', ['2024'], '2024'],
    ['fmtDate', ['2024-05-01T23:30:00.000Z'], '01/05/2024'],
    ['fmtDateTime', [''], '-'], ['fmtDateTime', ['not a date'], 'not a date'],
  ];
  for (const [fn, args, want] of cases) test(`${fn}(${args.map((a) => JSON.stringify(a)).join(', ')})`, () => assert.equal(call(fn, ...args), want));
});

describe('dates in the device time zone', () => {
  // The zone of a process is fixed at its start, so each zone runs in a child process.
  const probe = (tz, nowIso) => JSON.parse(execFileSync(process.execPath, ['-e', `
    const { loadUnits } = require(${JSON.stringify(path.join(__dirname, '../lib/vm-page'))});
    const { run } = loadUnits({ units: ['core'], now: ${JSON.stringify(nowIso)} });
    console.log(JSON.stringify({ dt: run('fmtDateTime')('2024-05-01T23:30:00.000Z'), month: run('monthStart()'),
      year: run('yearStart()'), today: run('todayISO()') }));`], { env: { ...process.env, TZ: tz } }).toString());
  test('two hours ahead of UTC shows the next day at 01:30', () => {
    assert.equal(probe('Etc/GMT-2', '2024-05-15T10:00:00Z').dt, '02/05/2024 ' + LRE + '01:30' + PDF);
  });
  for (const tz of ['Pacific/Kiritimati', 'UTC', 'America/Los_Angeles', 'Asia/Tokyo']) {
    test(`monthStart on 15 May 2024 in ${tz}`, () => {
      const r = probe(tz, '2024-05-15T12:00:00Z');
      assert.equal(r.month, '2024-05-01');
      assert.equal(r.year, '2024-01-01');
    });
  }
  test('todayISO follows the local calendar, not UTC', () => {
    assert.equal(probe('Etc/GMT-2', '2024-05-01T23:30:00Z').today, '2024-05-02');
    assert.equal(probe('America/Los_Angeles', '2024-05-01T03:00:00Z').today, '2024-04-30');
  });
});

describe('lists and timing', () => {
  test('sortBy puts Arabic letters before Latin, keeps the input, reverses with desc', () => {
    const input = [{ n: 'ب' }, { n: 'ا' }, { n: 'B' }, { n: 'a' }];
    assert.deepEqual(call('sortBy', input, 'n').map((x) => x.n), ['ا', 'ب', 'a', 'B']);
    assert.deepEqual(input.map((x) => x.n), ['ب', 'ا', 'B', 'a']);
    assert.deepEqual(call('sortBy', input, 'n', 'desc').map((x) => x.n), ['B', 'a', 'ب', 'ا']);
  });
  test('sortBy compares numbers numerically, puts digits first, is stable, treats absent as empty', () => {
    assert.deepEqual(call('sortBy', [{ v: 10 }, { v: 9 }, { v: 100 }], 'v').map((x) => x.v), [9, 10, 100]);
    assert.deepEqual(call('sortBy', [{ v: 'ب' }, { v: '7' }, { v: 'z' }], 'v').map((x) => x.v), ['7', 'ب', 'z']);
    const eq = [{ v: 1, i: 0 }, { v: 1, i: 1 }, { v: 0, i: 2 }, { v: 1, i: 3 }];
    assert.deepEqual(call('sortBy', eq, 'v').map((x) => x.i), [2, 0, 1, 3]);
    assert.deepEqual(call('sortBy', [{ v: 'a' }, {}], 'v').map((x) => x.v), [undefined, 'a']);
  });
  test('uniq keeps first appearances in order', () => {
    assert.deepEqual(Array.from(call('uniq', [2, 1, 2, 3, 1])), [2, 1, 3]);
  });
  test('debounce calls once with the latest arguments', async () => {
    const got = [];
    const f = call('debounce', (x) => got.push(x), 20);
    f(1); f(2); f(3);
    await new Promise((r) => setTimeout(r, 60));
    assert.deepEqual(got, [3]);
  });
  test('uid has the prefix, the time in base 36 and a short random tail', () => {
    const { run: r } = loadUnits({ units: ['core'], now: 1714608000000 });
    const id = r("uid('inv_')");
    const t = (1714608000000).toString(36);
    assert.ok(id.startsWith('inv_' + t), id);
    assert.ok(id.length - ('inv_' + t).length <= 6);
    assert.notEqual(r("uid('x')"), r("uid('x')"));
    assert.ok(r('uid()').startsWith(t));
  });
  test('escapeRe makes every special character literal', () => {
    const re = new RegExp('^' + call('escapeRe', 'S-2025-(x).*') + '$');
    assert.ok(re.test('S-2025-(x).*'));
    assert.ok(!re.test('S-2025-x'));
  });
});
