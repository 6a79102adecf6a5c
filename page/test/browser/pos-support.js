// Shared pieces of the cashier suites: a small stocked shop, scanning and reading the cashier
// screen, the toasts, and killing a browser by the ids of its processes.
'use strict';
const fs = require('fs');
const { setupDoneDB } = require('./shell-support.js');

const XSS_PRODUCT = '<img src=x onerror="window.__xss=1">';
const XSS_CUSTOMER = '"><svg onload="window.__xss=2">';

// Products (id, name, code, barcode, sale price, stock in the one warehouse) and customers.
const PRODUCTS = [
  ['p_white', 'جبنة بيضاء', 'IT-0001', 'AbC-123', 41.05, 100],
  ['p_roumi', 'جبنة رومي', 'IT-0002', '6221234567891', 42.05, 100],
  ['p_cola', 'كولا', 'IT-0003', '6221234567890', 10, 100],
  ['p_tea', 'شاي', 'IT-0004', '6220000000004', 73.5, 100],
  ['p_low', 'صنف قليل', 'IT-0005', '6220000000005', 7, 2],
  ['p_xss', XSS_PRODUCT, 'IT-0006', '999', 5, 100],
];
const CUSTOMERS = [
  ['c_said', 'سعيد', '0100 123 4567'],
  ['c_none', 'عميل بلا هاتف', ''],
  ['c_xss', XSS_CUSTOMER, '+20 100 765 4321'],
];

const shopDB = () => setupDoneDB();

// Puts the products and customers in through the page's own records and stocks the products by
// one purchase invoice; then draws the cashier.
async function seedShop(page) {
  await page.evaluate(async ([products, customers]) => {
    for (const [id, name, code, barcode, salePrice] of products) {
      insert('products', { id, name, code, barcode, salePrice, purchasePrice: 5, unit: 'قطعة' });
    }
    for (const [id, name, phone] of customers) insert('customers', { id, name, phone, code: 'C-' + id });
    createInvoice({ type: 'purchase', warehouseId: 'w_1', paid: 0, paymentType: 'credit',
      lines: products.map(([productId, , , , , qty]) => ({ productId, qty, price: 5 })) });
    await flushLocal();
    go('pos');
  }, [PRODUCTS, CUSTOMERS]);
  await page.waitForSelector('#pos-code');
}

async function scan(page, code) {
  await page.fill('#pos-code', code);
  await page.press('#pos-code', 'Enter');
}

const basket = (page) => page.evaluate(() => posState().lines.map((l) => [l.productId, l.qty, l.price]));
const toasts = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.toast')).map((t) => t.textContent));
const clearToasts = (page) => page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
const sales = (page) => page.evaluate(() => S.db.invoices.filter((i) => i.type === 'sale')
  .map((i) => ({ number: i.number, total: i.total, paid: i.paid, pay: i.paymentType, acct: i.acct, partyId: i.partyId })));

// Chooses the sale's customer in the payment dialog as a cashier does: its code, name or phone
// typed into the customer box, Enter taking the first match.
async function chooseCustomer(page, text) {
  await page.fill('#pos-party', text);
  await page.press('#pos-party', 'Enter');
}

// Sets a basket line's field as a cashier does: type into it, then leave it.
async function editLine(page, productId, field, text) {
  const sel = '.pos-line[data-product="' + productId + '"] .pl-' + field;
  await page.fill(sel, text);
  await page.press(sel, 'Tab');
}

// Kills every process of the browser running on this profile, by id, at once (SIGKILL).
function killBrowser(userDataDir) {
  const pids = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let cmd = '';
    try { cmd = fs.readFileSync('/proc/' + d + '/cmdline', 'utf8'); } catch (e) { continue; }
    if (cmd.includes('--user-data-dir=' + userDataDir)) pids.push(Number(d));
  }
  for (const pid of pids) { try { process.kill(pid, 'SIGKILL'); } catch (e) { /* gone */ } }
  return pids.length;
}

module.exports = { chooseCustomer, PRODUCTS, CUSTOMERS, XSS_PRODUCT, XSS_CUSTOMER, shopDB, seedShop, scan, basket, toasts, clearToasts, sales,
  editLine, killBrowser };
