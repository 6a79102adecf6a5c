// A small shop built through the ledger inside the page, for the flow-screen suites: two
// products bought into the main warehouse, a customer and a supplier (names given by the
// caller), and whatever documents a suite adds itself. Returns the ids.
'use strict';

function seedShop(page, opts = {}) {
  return page.evaluate((o) => {
    const at = new Date().toISOString();
    const rec = (x) => Object.assign({ rev: 1, createdAt: at, updatedAt: at }, x);
    S.db.customers.push(rec({ id: 'c_1', code: 'C-0001', name: o.customer || 'محمود حسن', phone: '01001234567', openingBalance: 0 }));
    S.db.suppliers.push(rec({ id: 's_1', code: 'S-0001', name: o.supplier || 'شركة الشاي المتحدة', phone: '0223456789', openingBalance: 0 }));
    S.db.products.push(rec({ id: 'p_tea', code: 'IT-0001', name: 'شاي', unit: 'علبة', salePrice: 30, purchasePrice: 20, minQty: 0 }));
    S.db.products.push(rec({ id: 'p_sugar', code: 'IT-0002', name: 'سكر', unit: 'كيلو', salePrice: 15, purchasePrice: 10, minQty: 0 }));
    noteAllChanged();
    invalidateLedger();
    const buy = createInvoice({ type: 'purchase', partyId: 's_1', warehouseId: 'w_1', paymentType: 'cash', paid: 1500, date: o.date,
      lines: [{ productId: 'p_tea', qty: 50, price: 20 }, { productId: 'p_sugar', qty: 50, price: 10 }] });
    return { buy: buy.id };
  }, opts);
}

module.exports = { seedShop };
