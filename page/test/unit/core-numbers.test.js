'use strict';
// Document numbers taken from a reserved source (the cloud's number blocks stand in for a
// table of answers): a number a document already holds is never given again, numbers past the
// blocks carry the device's mark, and marked numbers leave the plain sequence alone.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

const YEAR = new Date().getFullYear();

// A page whose reserved source answers `answers` in turn (then null), with the documents given.
async function withSource(answers, docs) {
  const page = loadUnits({ units: ['core'] });
  await page.run('loadDB()');
  page.run('globalThis.__answers = ' + JSON.stringify(answers) + '; useReservedNumbers(() => (__answers.length ? __answers.shift() : null))');
  for (const [coll, rec] of docs) page.run('listFor(' + JSON.stringify(coll) + ').push(' + JSON.stringify(rec) + ')');
  return page;
}

const sale = (n) => ['invoices', { id: 'i_' + n, type: 'sale', number: n }];
const customer = (code) => ['customers', { id: 'c_' + code, code, name: 'x' }];

describe('numbers from a reserved source', () => {
  const CASES = [
    ['a block number a sale holds is skipped', 'nextInvoiceNo("sale")', [51, 52], [sale(`S-${YEAR}-00051`)], `S-${YEAR}-00052`],
    ['several held in a row are skipped', 'nextInvoiceNo("sale")', [51, 52, 53], [sale(`S-${YEAR}-00051`), sale(`S-${YEAR}-00052`)], `S-${YEAR}-00053`],
    ['a cancelled sale keeps its number taken', 'nextInvoiceNo("sale")', [7, 8], [['invoices', { id: 'i_c', type: 'sale', number: `S-${YEAR}-00007`, status: 'cancelled' }]], `S-${YEAR}-00008`],
    ['a held customer code is skipped', 'nextCode("customer", "C-")', [3, 4], [customer('C-0003')], 'C-0004'],
    ['a number held under another year is not this year\'s', 'nextInvoiceNo("sale")', [9], [sale(`S-${YEAR - 1}-00009`)], `S-${YEAR}-00009`],
    ['past the blocks the number carries the mark', 'nextInvoiceNo("sale")', [{ mark: 'D7', n: 1 }], [sale(`S-${YEAR}-00001`)], `S-${YEAR}-D7-00001`],
    ['a held marked number is skipped', 'nextInvoiceNo("sale")', [{ mark: 'D7', n: 1 }, { mark: 'D7', n: 2 }], [sale(`S-${YEAR}-D7-00001`)], `S-${YEAR}-D7-00002`],
    ['another device\'s mark does not hold this one\'s number', 'nextInvoiceNo("sale")', [{ mark: 'D7', n: 1 }], [sale(`S-${YEAR}-D9-00001`)], `S-${YEAR}-D7-00001`],
    ['a code past the blocks carries the mark', 'nextCode("customer", "C-")', [{ mark: 'XKQRTP', n: 12 }], [], 'C-XKQRTP-0012'],
    ['a source with nothing to give leaves the highest held plus one', 'nextInvoiceNo("sale")', [], [sale(`S-${YEAR}-00040`), sale(`S-${YEAR}-D7-00090`)], `S-${YEAR}-00041`],
  ];
  for (const [name, call, answers, docs, want] of CASES) {
    test(name, async () => {
      const page = await withSource(answers, docs);
      assert.equal(page.run(call), want);
    });
  }

  test('the counter of the kind follows block numbers, not marked ones', async () => {
    const page = await withSource([120, { mark: 'D7', n: 1 }], []);
    page.run('nextInvoiceNo("sale")');
    assert.equal(page.run('S.db.settings.counters.sales'), 120);
    assert.equal(page.run('nextInvoiceNo("sale")'), `S-${YEAR}-D7-00001`);
    assert.equal(page.run('S.db.settings.counters.sales'), 120);
  });

  test('a number just given is held at once: the next answer of the same number is skipped', async () => {
    const page = await withSource([5, 5, 6], []);
    page.run(`listFor('invoices').push({ id: 'i_a', type: 'sale', number: nextInvoiceNo('sale') })`);
    assert.equal(page.run('nextInvoiceNo("sale")'), `S-${YEAR}-00006`);
  });
});
