// Shared pieces of the chart suites: a shop with documents on the days up to today (sales paid
// in cash, by card and on account, a cancelled sale, purchases, expenses, income, a receipt, a
// refund) and one sale in every month of 2024 and 2025, built through the ledger inside the
// page; and drawing markup on a bare area of the page, away from any screen.
'use strict';
const { seedShop } = require('./screens-shop.js');

async function seedChartShop(page, opts = {}) {
  await seedShop(page, { date: '2023-12-01', customer: opts.customer, supplier: opts.supplier });
  return page.evaluate((o) => {
    const at = new Date().toISOString();
    if (o.product) {
      S.db.products.push({ id: 'p_evil', code: 'IT-0666', name: o.product, unit: 'قطعة', salePrice: 900, purchasePrice: 500, minQty: 0,
        rev: 1, createdAt: at, updatedAt: at });
      noteAllChanged();
      invalidateLedger();
    }
    const buy = (productId, qty, price, date) => createInvoice({ type: 'purchase', partyId: 's_1', warehouseId: 'w_1', paymentType: 'credit',
      paid: 0, date, lines: [{ productId, qty, price }] });
    buy('p_tea', 5000, 20, '2023-12-02');
    buy('p_sugar', 3000, 10, '2023-12-02');
    if (o.product) buy('p_evil', 40, 500, '2023-12-03');
    const sale = (date, lines, pay) => createInvoice(Object.assign({ type: 'sale', partyId: 'c_1', warehouseId: 'w_1', date, lines }, pay));
    const total = (lines) => lines.reduce((t, l) => t + l.qty * l.price, 0);
    // One sale in every month of the two years, on a day that moves through the month.
    for (let y = 2024; y <= 2025; y++) {
      for (let m = 1; m <= 12; m++) {
        const lines = [{ productId: 'p_sugar', qty: m, price: 14 + y - 2024 }];
        sale(y + '-' + pad2(m) + '-' + pad2(1 + (m * 7) % 28), lines, { paymentType: 'cash', paid: total(lines) });
      }
    }
    // The days up to today: most days a sale or two, paid in several ways.
    const today = todayISO();
    const days = [];
    for (let i = 0; i < 45; i++) days.push(shiftDay(today, -i));
    days.forEach((date, i) => {
      if (i % 4 === 2) return;
      const lines = [{ productId: 'p_tea', qty: 1 + (i % 5), price: 30 + (i % 7) }];
      const pay = [{ paymentType: 'cash', paid: total(lines) }, { paymentType: 'card', paid: total(lines) },
        { paymentType: 'credit', paid: 0 }][i % 3];
      sale(date, lines, pay);
      if (i % 5 === 0) sale(date, [{ productId: 'p_sugar', qty: 3, price: 13.35 }], { paymentType: 'cash', paid: 40.05 });
      if (i % 6 === 1) createVoucher({ kind: 'expense', amount: 25 + i, date, method: i % 2 ? 'bank' : 'cash', category: 'كهرباء' });
      if (i % 9 === 3) createVoucher({ kind: 'income', amount: 15, date, method: 'cash', category: 'متنوعة' });
      if (i % 7 === 4) createVoucher({ kind: 'receipt', partyId: 'c_1', amount: 50, date, method: 'cash' });
    });
    const gone = sale(days[3], [{ productId: 'p_tea', qty: 9, price: 99 }], { paymentType: 'cash', paid: 891 });
    cancelInvoice(gone.id, 'خطأ');
    const back = sale(days[5], [{ productId: 'p_tea', qty: 4, price: 30 }], { paymentType: 'cash', paid: 120 });
    createReturn({ invoiceId: back.id, lines: [{ productId: 'p_tea', qty: 1 }], refundMethod: 'cash', date: days[2] });
    buy('p_sugar', 20, 11, days[8]);
    return { today, days: days.slice().reverse() };
  }, opts);
}

// Draws markup in the page's content area in place of the screen, and waits for its layout.
async function drawCharts(page, expr) {
  await page.evaluate((e) => {
    const view = document.getElementById('view');
    view.innerHTML = '<div class="charts-demo">' + (0, eval)(e) + '</div>';
  }, expr);
  await page.waitForTimeout(50);
}

module.exports = { seedChartShop, drawCharts };
