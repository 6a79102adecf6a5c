// A small shop for the ledger suites: the page's core, ledger and master-record units in a vm
// context with a fixed clock, two warehouses, three products, two customers and a supplier.
'use strict';
const { loadUnits } = require('../lib/vm-page.js');

const START = '2025-03-10T09:00:00.000Z';

function shop(opts = {}) {
  const page = loadUnits({ units: ['core', 'ledger', 'cloud/encoding'], now: opts.now || START });
  page.run(`
    S.db = defaultDB();
    S.dirty = new Set();
    ensureOwnerActor();
    saveMaster('warehouse', null, { name: 'الرئيسي' });
    saveMaster('warehouse', null, { name: 'الفرع' });
    saveMaster('product', null, { name: 'شاي', unit: 'علبة', purchasePrice: 4, salePrice: 10 });
    saveMaster('product', null, { name: 'سكر', unit: 'كجم', purchasePrice: 20, salePrice: 25, minQty: 5 });
    saveMaster('product', null, { name: 'أرز', unit: 'كجم', purchasePrice: 0, salePrice: 30 });
    saveMaster('customer', null, { name: 'أحمد', openingBalance: 100 });
    saveMaster('customer', null, { name: 'منى', openingBalance: 0 });
    saveMaster('supplier', null, { name: 'شركة النور', openingBalance: 0 });
    invalidateLedger();
  `);
  const ids = page.run(`({
    w1: S.db.warehouses[0].id, w2: S.db.warehouses[1].id,
    tea: S.db.products[0].id, sugar: S.db.products[1].id, rice: S.db.products[2].id,
    ahmed: S.db.customers[0].id, mona: S.db.customers[1].id, nour: S.db.suppliers[0].id,
  })`);
  let clock = new Date(opts.now || START).getTime();
  // Moves the page's clock on (default 5 s, past the double-submission guards).
  const tick = (ms = 5000) => { clock += ms; page.run(`__setNow(${clock})`); };
  // Calls a page function with JSON arguments; a refusal comes back as { error: message }.
  const call = (fn, ...args) => {
    page.ctx.__args = JSON.parse(JSON.stringify(args));
    return JSON.parse(page.run(`(() => { try { return JSON.stringify(${fn}(...__args) ?? null); }
      catch (e) { return JSON.stringify({ error: e.message }); } })()`));
  };
  // The value of a page expression, copied out of the page's realm.
  const get = (expr) => JSON.parse(page.run(`JSON.stringify(${expr}) ?? "null"`));
  const buy = (productId, qty, price, extra = {}) => call('createInvoice', Object.assign({ type: 'purchase',
    partyId: ids.nour, warehouseId: ids.w1, lines: [{ productId, qty, price }], paid: 0, paymentType: 'credit' }, extra));
  const sell = (productId, qty, price, extra = {}) => call('createInvoice', Object.assign({ type: 'sale',
    partyId: ids.ahmed, warehouseId: ids.w1, lines: [{ productId, qty, price }], paid: 0, paymentType: 'credit' }, extra));
  return Object.assign(page, { ids, call, get, tick, buy, sell });
}

module.exports = { shop, START };
