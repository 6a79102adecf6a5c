// Pieces of the flow-screen suites: a small shop built through the ledger inside the page (two
// products bought into the main warehouse, a customer and a supplier whose names the caller may
// give), a signed-in member without the network, the newest toast, and money as the page writes it.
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


// Makes the open page a signed-in company member of `member` ({ email, role, name }) without the
// network, and draws it again.
function becomeMember(page, member) {
  return page.evaluate((m) => {
    S.session = { uid: 'uid_member', email: m.email, idToken: 't', refreshToken: 'r', expiresAt: Date.now() + 3600e3 };
    S.company = { id: 'co_test', name: 'شركة النور', ownerUid: 'owner1' };
    S.member = m;
    S.accountState = 'ready';
    window.schedulePush = () => {};
    window.syncNow = async () => ({ ok: true, pushed: 0, applied: 0 });
    render();
  }, member);
}


// The text of the newest toast of a kind ('ok' or 'bad'), or null.
function lastToast(page, kind) {
  return page.evaluate((k) => { const t = $$('#toasts .toast.' + k).pop(); return t ? t.textContent : null; }, kind);
}

// An amount as fmtMoney writes it, from its digits as text ("1,250.50").
function moneyText(digits) { return '\u202A' + digits + '\u00A0ج.م\u202C'; }

module.exports = { seedShop, becomeMember, lastToast, moneyText };
