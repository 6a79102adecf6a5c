'use strict';
// Today's own sales: whose they are (the account signed in, else the device profile), which day
// and kind count, and the kept scan following appended, replaced and changed invoices.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadUnits } = require('../lib/vm-page');

const { run } = loadUnits({ units: ['core', 'ledger', 'shell/screens', 'shell/render', 'pos'], now: '2025-03-09T10:00:00.000Z' });
const mine = () => JSON.parse(run('JSON.stringify(myTodaySales().map((i) => i.id))'));

// id, date, type, createdBy, createdByUid, createdAt, extra
const ROWS = [
  ['inv_a', '2025-03-09', 'sale', 'u_admin', null, '2025-03-09T08:00:00.000Z'],
  ['inv_b', '2025-03-09', 'sale', 'u_other', 'uid_1', '2025-03-09T08:10:00.000Z'],
  ['inv_c', '2025-03-09', 'purchase', 'u_admin', null, '2025-03-09T08:20:00.000Z'],
  ['inv_d', '2025-03-08', 'sale', 'u_admin', null, '2025-03-08T08:00:00.000Z'],
  ['inv_e', '2025-03-09', 'sale', 'u_admin', null, '2025-03-09T09:00:00.000Z', { status: 'cancelled' }],
  ['inv_f', '2025-03-09', 'sale', 'u_admin', null, '2025-03-09T09:30:00.000Z', { deleted: true }],
  ['inv_g', '2025-03-09', 'sale', 'u_other', null, '2025-03-09T09:40:00.000Z'],
  ['inv_h', '2025-03-09', 'sale', 'u_admin', 'uid_2', '2025-03-09T09:50:00.000Z'],
];

function dataset() {
  run('S.db = defaultDB(); S.session = null; S.actorId = "u_admin";');
  const list = ROWS.map(([id, date, type, createdBy, createdByUid, createdAt, extra]) => Object.assign({ id, number: id, date, type,
    createdBy, createdByUid, createdAt, status: 'approved', lines: [{ qty: 1, price: 10 }], paid: 10 }, extra || {}));
  run('S.db.invoices = ' + JSON.stringify(list) + ';');
}

describe('myTodaySales', () => {
  test('signed out: the device profile\'s sales of today, cancelled ones included, newest first', () => {
    dataset();
    assert.deepEqual(mine(), ['inv_e', 'inv_a']);
    // the cancelled one is listed, and left out of both the count and the total
    assert.deepEqual(JSON.parse(run('JSON.stringify(myTodaySummary())')), { count: 1, total: 10 });
  });

  test('signed in: the account\'s sales on any device, by its uid', () => {
    dataset();
    run('S.session = { uid: "uid_1" };');
    assert.deepEqual(mine(), ['inv_b']);
    run('S.session = { uid: "uid_2" };');
    assert.deepEqual(mine(), ['inv_h']);
  });

  test('the kept scan takes appended sales, a deleted flag set since, and a new list', () => {
    dataset();
    assert.deepEqual(mine(), ['inv_e', 'inv_a']);
    run(`S.db.invoices.push({ id: 'inv_new', date: '2025-03-09', type: 'sale', createdBy: 'u_admin', createdAt: '2025-03-09T09:59:00.000Z',
      status: 'approved', lines: [], paid: 0 });`);
    assert.deepEqual(mine(), ['inv_new', 'inv_e', 'inv_a']);
    run("S.db.invoices.find((i) => i.id === 'inv_e').deleted = true;");
    assert.deepEqual(mine(), ['inv_new', 'inv_a']);
    run("S.db.invoices = S.db.invoices.filter((i) => i.id !== 'inv_a');");
    assert.deepEqual(mine(), ['inv_new']);
    run("S.actorId = 'u_other';");
    assert.deepEqual(mine(), ['inv_g']);
  });
});
