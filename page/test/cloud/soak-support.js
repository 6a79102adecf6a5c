// The soak of synchronisation under faults: three devices of one company (the owner, a cashier's
// till and a sales manager's device, each a browser profile of its own) take random business
// actions through the ledger functions the screens call, from a fixed seed, while the network
// drops (offline spells), commits land without their answer (lost answers) and browsers are
// killed and started again on the same profile. At the end every device is brought online and
// synchronised until quiet, and the invariants are checked from the documents themselves:
// identical datasets, stock and money equal to an independent replay, distinct numbers, no
// document lost that the device had stored, no conflict on a record only one device changed.
//
// Environment (for manual runs; the defaults keep the suite short):
//   ZELTA_SOAK_SEED     the seed of the actions and faults (default 1)
//   ZELTA_SOAK_ACTIONS  how many steps the soak takes (default 240)
//   ZELTA_SOAK_FAULTS   the faults switched on, a comma list of offline, lost, kill; "none" for
//                       none (default all three)
'use strict';
const {
  startDevice, stopDevice, ownerWithCompany, memberOf, settle, loadRules, signInAndEnter,
} = require('./life-devices');
const { cycle } = require('./sync-devices');
const { FS_ORIGIN, AUTH_ORIGIN } = require('./cloud-page');
const { killBrowser } = require('../browser/pos-support');

const FAULT_KINDS = ['offline', 'lost', 'kill'];
const COLLECTIONS = ['customers', 'suppliers', 'products', 'warehouses', 'invoices', 'vouchers', 'stockmoves', 'returns',
  'appusers', 'audit', 'categories'];
// Fields a device keeps of its own and never sends, or that the cloud adds beside the record.
const LOCAL_FIELDS = ['dirty', '__updateTime', '__coll', 'syncedAt'];
// Collections whose records carry a `kind` of their own; the others travel with the collection's
// name under `kind`, which the device takes off again.
const OWN_KIND = ['vouchers', 'stockmoves'];
// Fields of the settings record that each device moves by itself (its number floors and the
// stamp they raise on a member's device).
const SETTINGS_LOCAL = ['dirty', 'counters', 'rev', 'updatedAt', 'kind', '__updateTime', 'syncedAt'];
// The fields that carry a number or code, per collection; a number given twice is a fault.
const NUMBERED = [['invoices', 'number'], ['vouchers', 'number'], ['returns', 'number'], ['customers', 'code'],
  ['suppliers', 'code'], ['products', 'code'], ['warehouses', 'code']];

function soakConfig(env = process.env) {
  const faults = (env.ZELTA_SOAK_FAULTS === undefined ? FAULT_KINDS.join(',') : env.ZELTA_SOAK_FAULTS)
    .split(',').map((s) => s.trim()).filter((s) => s && s !== 'none');
  for (const f of faults) if (!FAULT_KINDS.includes(f)) throw new Error('unknown fault kind ' + f + ' (known: ' + FAULT_KINDS.join(', ') + ')');
  return { seed: Number(env.ZELTA_SOAK_SEED || 1), steps: Number(env.ZELTA_SOAK_ACTIONS || 240), faults };
}

// A small seeded generator (mulberry32) with the draws the soak needs.
function prng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1));
  return {
    next, int,
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
    // A price or amount in whole piastres, as pounds.
    money: (lo, hi) => int(lo * 100, hi * 100) / 100,
    weighted(rows) {
      const total = rows.reduce((s, r) => s + r.weight, 0);
      let x = next() * total;
      for (const r of rows) { x -= r.weight; if (x < 0) return r; }
      return rows[rows.length - 1];
    },
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------------------------------------
// Devices

// Every request to the emulators goes through the device's router: refused while the device is
// offline, and, during a spell of lost answers, a commit reaches the emulator and its answer is
// then dropped on the way back.
function deviceRouter(dev) {
  return async (route) => {
    const req = route.request();
    if (dev.offline) return route.abort('internetdisconnected');
    if (dev.lostLeft > 0 && req.method() === 'POST' && /:commit(\?|$)/.test(req.url()) && dev.lossRnd.chance(0.6)) {
      let answer;
      try { answer = await route.fetch(); } catch (e) { return route.abort('connectionreset').catch(() => {}); }
      dev.lost.push(req.url());
      if (answer.ok()) return route.abort('connectionreset').catch(() => {});
      return route.fulfill({ response: answer }).catch(() => {});
    }
    return route.continue().catch(() => {});
  };
}

async function openDevice(server, dev) {
  const router = deviceRouter(dev);
  dev.life = await startDevice(server, dev.life, { routes: [[FS_ORIGIN + '/**', router], [AUTH_ORIGIN + '/**', router]] });
  dev.page = dev.life.page;
  // The last refusals of the emulators, for the message of a device that does not become quiet.
  dev.page.on('response', async (res) => {
    if (!res.url().startsWith(FS_ORIGIN) || res.ok()) return;
    const body = await res.text().catch(() => '');
    dev.refusals.push(res.request().method() + ' ' + res.url().slice(FS_ORIGIN.length, FS_ORIGIN.length + 160) + ' → ' + res.status() + ' ' + body.slice(0, 300).replace(/\s+/g, ' '));
    if (dev.refusals.length > 5) dev.refusals.shift();
  });
  if (dev.offline) await dev.life.app.context.setOffline(true);
}

async function makeDevices(server, seed) {
  const devs = [
    { name: 'owner', role: 'owner' }, { name: 'till', role: 'cashier' }, { name: 'sales', role: 'sales' },
  ].map((d, i) => Object.assign(d, { offline: false, offlineLeft: 0, lostLeft: 0, lost: [], refusals: [], kills: 0, made: [],
    touched: new Map(), lossRnd: prng(seed * 7919 + i + 1), life: undefined }));
  await loadRules();
  for (const dev of devs) await openDevice(server, dev);
  const [owner, ...members] = devs;
  const co = await ownerWithCompany(owner.life, 'متجر التحمل');
  owner.email = co.email;
  await settle(owner.life);
  await owner.page.evaluate(shopSetup);
  await settled(owner);
  await cycle(owner.life);
  for (const m of members) {
    m.email = (await memberOf(m.life, co.companyId, m.role)).email;
    await m.page.evaluate(() => afterAuth());
    await settle(m.life);
    await cycle(m.life);
  }
  return { devs, company: co };
}

// The shop the owner sets up before the soak: two warehouses, five products, four customers, two
// suppliers, stock bought on credit into both warehouses and opening money in both accounts,
// through the screens' own functions.
async function shopSetup() {
  const wh = ['المخزن الرئيسي', 'الفرع'].map((name) => saveMaster('warehouse', null, { name, location: '', keeper: '' }));
  const products = [['أرز', 31.5], ['سكر', 27.25], ['زيت', 88], ['شاي', 45.75], ['مكرونة', 12.4]].map(([name, price]) =>
    saveMaster('product', null, { name, barcode: '', category: '', unit: 'قطعة', purchasePrice: Math.round(price * 70) / 100, salePrice: price }));
  for (const name of ['أحمد', 'منى', 'كريم', 'سعاد']) saveMaster('customer', null, { name, phone: '', address: '', openingBalance: 0, notes: '' });
  const sup = ['شركة النيل', 'مورد الدلتا'].map((name) => saveMaster('supplier', null, { name, phone: '', address: '', openingBalance: 0, notes: '' }));
  for (let i = 0; i < wh.length; i++) {
    createInvoice({ type: 'purchase', partyId: sup[i].id, warehouseId: wh[i].id, paymentType: 'credit', paid: 0,
      lines: products.map((p) => ({ productId: p.id, qty: 400, price: p.purchasePrice, discount: 0 })) });
  }
  S.db.settings.openingCash = 5000;
  S.db.settings.openingCard = 1500;
  S.db.settings.rev = (Number(S.db.settings.rev) || 0) + 1;
  S.db.settings.updatedAt = new Date().toISOString();
  S.db.settings.dirty = true;
  await flushLocal();
}

async function settled(dev) {
  await dev.page.waitForFunction(() => !S.syncing && !SYNC.timer, null, { timeout: 60000 });
}

// ---------------------------------------------------------------------------------------------
// Actions: each row names the roles that take it, its weight, how its arguments are drawn (in
// the test, from the seed and the candidates the page lists) and the page function that runs it
// as its screen would. A run answers { made: [{ coll, id, number }], touched: [{ coll, id }] }
// or { refused: message }.

// What the page lists for the draws: ids of live masters and open documents.
function candidatesInPage() {
  const live = (c) => (S.db[c] || []).filter((r) => r && r.deleted !== true);
  const approved = (c) => live(c).filter((r) => r.status === 'approved');
  return {
    warehouses: live('warehouses').map((r) => r.id),
    products: live('products').map((r) => ({ id: r.id, price: Number(r.salePrice) || 1, cost: Number(r.purchasePrice) || 1 })),
    customers: live('customers').map((r) => r.id),
    suppliers: live('suppliers').map((r) => r.id),
    sales: approved('invoices').filter((i) => i.type === 'sale').map((i) => ({ id: i.id, partyId: i.partyId || null,
      lines: (i.lines || []).map((l) => ({ productId: l.productId, left: returnableQty(i.id, l.productId) })) })),
    invoices: approved('invoices').map((i) => i.id),
    returns: approved('returns').filter((r) => !r.reverses && !r.reversedBy && (Number(r.sign) || 1) > 0).map((r) => r.id),
    expenses: approved('vouchers').filter((v) => v.kind === 'expense' && !v.reversedBy && !v.reversalOf).map((v) => v.id),
    cancellable: approved('vouchers').filter((v) => !v.reversedBy && !v.reversalOf && (v.kind === 'receipt' || v.kind === 'payment')).map((v) => v.id),
  };
}

// Runs a ledger call in the page as a screen does: a refusal is the screen's red toast, not a fault.
async function inPage(dev, fn, arg) {
  const call = '(async () => { try { return await (' + fn.toString() + ')(' + JSON.stringify(arg) + '); } ' +
    'catch (e) { return { refused: e && e.message ? e.message : String(e) }; } })()';
  return dev.page.evaluate(call);
}

function drawLines(rnd, c, n) {
  const lines = [];
  const used = new Set();
  for (let i = 0; i < n; i++) {
    const p = rnd.pick(c.products);
    if (used.has(p.id)) continue;
    used.add(p.id);
    lines.push({ productId: p.id, qty: rnd.int(1, 4), price: p.price, discount: rnd.chance(0.2) ? rnd.money(0, 3) : 0 });
  }
  return lines;
}

const ACTIONS = [
  {
    name: 'till sale', roles: ['cashier', 'sales', 'owner'], weight: 6,
    draw: (rnd, c) => ({ warehouseId: c.warehouses[0], lines: drawLines(rnd, c, rnd.int(1, 3)),
      pay: rnd.pick(['cash', 'cash', 'card', 'credit']), partyId: rnd.pick(c.customers) }),
    // The till's sale: one createInvoice as one local save, its credit noted, then stored durably.
    run: async (a) => {
      const total = a.lines.reduce((s, l) => s + Math.round((l.qty * l.price - l.discount) * 100), 0) / 100;
      const paid = a.pay === 'credit' ? 0 : total;
      const inv = oneSave(() => {
        const made = createInvoice({ type: 'sale', partyId: a.pay === 'credit' ? a.partyId : null, warehouseId: a.warehouseId,
          paid, paymentType: a.pay, acct: a.pay === 'card' ? 'card' : 'cash', notes: 'نقطة البيع', lines: a.lines });
        const remaining = savedTotals(made).remaining;
        if (remaining > 0) audit('sale_credit', 'invoices', made.id, made.number, { remaining });
        return made;
      });
      await flushLocal();
      return { made: [{ coll: 'invoices', id: inv.id, number: inv.number }], durable: true };
    },
  },
  {
    name: 'invoice', roles: ['sales', 'owner'], weight: 4,
    draw: (rnd, c) => {
      const lines = drawLines(rnd, c, rnd.int(1, 4));
      const gross = lines.reduce((s, l) => s + l.qty * l.price - l.discount, 0);
      const pay = rnd.pick(['cash', 'card', 'credit', 'mixed']);
      const paid = pay === 'credit' ? 0 : Math.floor(gross * rnd.next() * 100) / 100;
      const cash = Math.floor(paid * rnd.next() * 100) / 100;
      return { warehouseId: rnd.pick(c.warehouses), partyId: rnd.pick(c.customers), lines, paymentType: pay, paid,
        paidCash: cash, paidCard: Math.round((paid - cash) * 100) / 100, extraDiscount: rnd.chance(0.3) ? rnd.money(0, 2) : 0 };
    },
    run: async (a) => {
      const input = { type: 'sale', partyId: a.partyId, warehouseId: a.warehouseId, paymentType: a.paymentType, notes: '',
        extraDiscount: a.extraDiscount, paid: a.paid, lines: a.lines };
      if (a.paymentType === 'mixed') { input.paidCash = a.paidCash; input.paidCard = a.paidCard; }
      const inv = createInvoice(input);
      return { made: [{ coll: 'invoices', id: inv.id, number: inv.number }] };
    },
  },
  {
    name: 'purchase', roles: ['owner'], weight: 1.5,
    draw: (rnd, c) => ({ warehouseId: rnd.pick(c.warehouses), partyId: rnd.pick(c.suppliers), paymentType: rnd.pick(['cash', 'credit']),
      lines: drawLines(rnd, c, rnd.int(1, 3)).map((l) => Object.assign(l, { qty: l.qty * 10, price: Math.round(l.price * 70) / 100, discount: 0 })) }),
    run: async (a) => {
      const total = a.lines.reduce((s, l) => s + Math.round(l.qty * l.price * 100), 0) / 100;
      const inv = createInvoice({ type: 'purchase', partyId: a.partyId, warehouseId: a.warehouseId, paymentType: a.paymentType,
        paid: a.paymentType === 'cash' ? total : 0, notes: '', extraDiscount: 0, lines: a.lines });
      return { made: [{ coll: 'invoices', id: inv.id, number: inv.number }] };
    },
  },
  {
    name: 'cancel invoice', roles: ['owner'], weight: 1.5, when: (c) => c.invoices.length,
    draw: (rnd, c) => ({ id: rnd.pick(c.invoices) }),
    run: async (a) => {
      const inv = cancelInvoice(a.id, 'خطأ في الإدخال');
      return { touched: [{ coll: 'invoices', id: inv.id }] };
    },
  },
  {
    name: 'return', roles: ['cashier', 'sales', 'owner'], weight: 2.5,
    when: (c) => c.sales.some((s) => s.lines.some((l) => l.left >= 1)),
    draw: (rnd, c) => {
      const inv = rnd.pick(c.sales.filter((s) => s.lines.some((l) => l.left >= 1)));
      const open = inv.lines.filter((l) => l.left >= 1);
      const lines = open.filter(() => rnd.chance(0.7)).map((l) => ({ productId: l.productId, qty: rnd.int(1, Math.floor(l.left)) }));
      if (!lines.length) lines.push({ productId: open[0].productId, qty: 1 });
      const methods = inv.partyId ? ['cash', 'card', 'credit'] : ['cash', 'card'];
      return { invoiceId: inv.id, lines, refundMethod: rnd.pick(methods) };
    },
    run: async (a) => {
      const ret = createReturn({ invoiceId: a.invoiceId, lines: a.lines, refundMethod: a.refundMethod, reason: '' });
      // What was returned of the invoice: two devices returning it between syncs may return
      // more than it sold, which the owner is asked about.
      return { made: [{ coll: 'returns', id: ret.id, number: ret.number }], touched: [{ coll: 'returns-of', id: a.invoiceId }] };
    },
  },
  {
    name: 'reverse return', roles: ['cashier', 'sales', 'owner'], weight: 1, when: (c) => c.returns.length,
    draw: (rnd, c) => ({ id: rnd.pick(c.returns) }),
    run: async (a) => {
      const rev = reverseReturn(a.id);
      return { made: [{ coll: 'returns', id: rev.id, number: rev.number }], touched: [{ coll: 'returns', id: a.id }] };
    },
  },
  {
    name: 'expense', roles: ['cashier', 'owner'], weight: 2,
    draw: (rnd) => ({ amount: rnd.money(5, 150), method: rnd.pick(['cash', 'cash', 'card']), category: rnd.pick(['إيجار', 'كهرباء', 'مواصلات']) }),
    run: async (a) => {
      const v = createVoucher({ kind: 'expense', date: todayISO(), amount: a.amount, category: a.category, method: a.method, notes: '' });
      return { made: [{ coll: 'vouchers', id: v.id, number: v.number }] };
    },
  },
  {
    name: 'reverse expense', roles: ['cashier', 'owner'], weight: 0.8, when: (c) => c.expenses.length,
    draw: (rnd, c) => ({ id: rnd.pick(c.expenses) }),
    run: async (a) => {
      const nv = reverseVoucher(a.id);
      return { made: [{ coll: 'vouchers', id: nv.id, number: nv.number }], touched: [{ coll: 'vouchers', id: a.id }] };
    },
  },
  {
    name: 'receipt', roles: ['sales', 'owner'], weight: 2,
    draw: (rnd, c) => ({ partyId: rnd.pick(c.customers), amount: rnd.money(10, 200), method: rnd.pick(['cash', 'bank']) }),
    run: async (a) => {
      const v = createVoucher({ kind: 'receipt', partyId: a.partyId, amount: a.amount, date: todayISO(), method: a.method, notes: '' });
      return { made: [{ coll: 'vouchers', id: v.id, number: v.number }] };
    },
  },
  {
    name: 'payment', roles: ['owner'], weight: 1,
    draw: (rnd, c) => ({ partyId: rnd.pick(c.suppliers), amount: rnd.money(50, 500), method: rnd.pick(['cash', 'bank']) }),
    run: async (a) => {
      const v = createVoucher({ kind: 'payment', partyId: a.partyId, amount: a.amount, date: todayISO(), method: a.method, notes: '' });
      return { made: [{ coll: 'vouchers', id: v.id, number: v.number }] };
    },
  },
  {
    name: 'income', roles: ['owner'], weight: 0.5,
    draw: (rnd) => ({ amount: rnd.money(5, 80), method: rnd.pick(['cash', 'card']) }),
    run: async (a) => {
      const v = createVoucher({ kind: 'income', amount: a.amount, date: todayISO(), method: a.method, category: 'متنوعة', notes: '' });
      return { made: [{ coll: 'vouchers', id: v.id, number: v.number }] };
    },
  },
  {
    name: 'cancel voucher', roles: ['owner'], weight: 0.8, when: (c) => c.cancellable.length,
    draw: (rnd, c) => ({ id: rnd.pick(c.cancellable) }),
    run: async (a) => {
      const v = cancelVoucher(a.id, 'مكرر');
      return { touched: [{ coll: 'vouchers', id: v.id }] };
    },
  },
  {
    name: 'edit customer', roles: ['sales', 'owner'], weight: 1,
    draw: (rnd, c) => ({ id: rnd.pick(c.customers), phone: '010' + rnd.int(10000000, 99999999),
      openingBalance: rnd.chance(0.3) ? rnd.money(0, 300) : null }),
    run: async (a) => {
      const r = byId('customers', a.id);
      const fields = { name: r.name, phone: a.phone, address: r.address || '', notes: r.notes || '',
        openingBalance: a.openingBalance === null ? Number(r.openingBalance) || 0 : a.openingBalance };
      saveMaster('customer', a.id, fields);
      return { touched: [{ coll: 'customers', id: a.id }] };
    },
  },
  {
    name: 'new customer', roles: ['sales', 'owner'], weight: 0.6,
    draw: (rnd) => ({ name: rnd.pick(['هالة', 'سامي', 'نادية', 'عمرو', 'ياسر']) + ' ' + rnd.int(1, 999) }),
    run: async (a) => {
      const r = saveMaster('customer', null, { name: a.name, phone: '', address: '', openingBalance: 0, notes: '' });
      return { made: [{ coll: 'customers', id: r.id, number: r.code }] };
    },
  },
];

// ---------------------------------------------------------------------------------------------
// The soak

function log(run, text) { run.log.push(text); if (process.env.ZELTA_SOAK_VERBOSE) console.log(text); }

async function takeAction(run, dev, rnd) {
  const c = await dev.page.evaluate(candidatesInPage);
  const rows = ACTIONS.filter((a) => a.roles.includes(dev.role) && (!a.when || a.when(c)));
  const action = rnd.weighted(rows);
  const arg = action.draw(rnd, c);
  const ans = await inPage(dev, action.run, arg);
  run.counts[action.name] = (run.counts[action.name] || 0) + 1;
  if (ans.refused) {
    run.refused[action.name + ': ' + ans.refused] = (run.refused[action.name + ': ' + ans.refused] || 0) + 1;
    return;
  }
  for (const m of ans.made || []) {
    dev.made.push(Object.assign({ durable: !!ans.durable, action: action.name }, m));
    noteTouch(dev, m.coll, m.id);
  }
  for (const t of ans.touched || []) noteTouch(dev, t.coll, t.id);
}

function noteTouch(dev, coll, id) {
  const key = coll + '/' + id;
  dev.touched.set(key, (dev.touched.get(key) || 0) + 1);
}

async function setOffline(dev, on) {
  dev.offline = on;
  if (dev.life.app) await dev.life.app.context.setOffline(on);
}

// Kills the device's browser (SIGKILL, by the processes of its profile) and starts it again on the
// same profile. Documents made since the store last had nothing unsaved or in flight may be lost with it; those
// made before, and every till sale (stored before its receipt), must survive.
async function killAndReopen(run, server, dev) {
  const unsaved = await dev.page.evaluate(() => hasUnsaved() || STORE.inflight.size > 0).catch(() => true);
  // Only documents made since the last kill are judged here: one made before a kill that found
  // changes unsaved may have gone with it, and a later kill does not make it stored.
  for (const m of dev.made) {
    if (!m.judged && !unsaved) m.durable = true;
    m.judged = true;
  }
  const killed = killBrowser(dev.life.dir);
  await dev.life.app.close().catch(() => {});
  dev.life.app = null;
  dev.kills++;
  run.kills.push(dev.name + ' at step ' + run.step + ' (' + new Date().toISOString() + ')');
  log(run, 'kill ' + dev.name + ' (' + killed + ' processes' + (unsaved ? ', with unsaved changes' : '') + ')');
  await openDevice(server, dev);
  const after = await dev.page.evaluate(() => ({ session: !!S.session, account: S.accountState, sync: S.syncState }));
  log(run, dev.name + ' restarted: ' + JSON.stringify(after));
  if (!after.session) {
    run.signedOut.push(dev.name + ' came back signed out after a kill at step ' + run.step);
    dev.needsSignIn = true;
    await signInAgain(run, dev);
  }
  dev.signedIn = true;
}

// A device that came back signed out is signed in again as its person would, once it has network.
async function signInAgain(run, dev) {
  if (!dev.needsSignIn || dev.offline) return;
  await signInAndEnter(dev.life, dev.email);
  await settled(dev);
  dev.needsSignIn = false;
  log(run, dev.name + ' signed in again: ' + JSON.stringify(await dev.page.evaluate(() => ({ account: S.accountState, sync: S.syncState }))));
}

async function faultStep(run, server, rnd) {
  const f = run.cfg.faults;
  for (const dev of run.devs) {
    if (dev.offlineLeft > 0 && --dev.offlineLeft === 0) {
      await setOffline(dev, false);
      log(run, dev.name + ' back online');
      await signInAgain(run, dev);
    }
    if (dev.lostLeft > 0) dev.lostLeft--;
  }
  if (f.includes('offline') && rnd.chance(0.04)) {
    const dev = rnd.pick(run.devs);
    if (!dev.offline) {
      dev.offlineLeft = rnd.int(8, 40);
      await setOffline(dev, true);
      run.faults.offline++;
      log(run, dev.name + ' offline for ' + dev.offlineLeft + ' steps');
    }
  }
  if (f.includes('lost') && rnd.chance(0.05)) {
    const dev = rnd.pick(run.devs);
    dev.lostLeft = rnd.int(5, 20);
    run.faults.lost++;
    log(run, dev.name + ' loses answers for ' + dev.lostLeft + ' steps');
  }
  if (f.includes('kill') && rnd.chance(0.02)) {
    const dev = rnd.pick(run.devs);
    await killAndReopen(run, server, dev);
    run.faults.kill++;
  }
}

// A cycle asked for by the test (the minute loop, focus or a button would ask the same): waited
// for, or left running while the next actions go on.
async function syncStep(dev, rnd) {
  if (rnd.chance(0.5)) { await dev.page.evaluate(() => { syncNow(true); }); return; }
  await dev.page.evaluate(async () => {
    while (S.syncing) await new Promise((r) => setTimeout(r, 20));
    return syncNow(true);
  });
}

async function runSoak(server, cfg = soakConfig()) {
  const rnd = prng(cfg.seed);
  const { devs, company } = await makeDevices(server, cfg.seed);
  const run = { cfg, devs, company, log: [], counts: {}, refused: {}, faults: { offline: 0, lost: 0, kill: 0 }, conflicts: [], signedOut: [], kills: [],
    quiet: false, rounds: 0 };
  const weights = { owner: 1, cashier: 1.3, sales: 1 };
  for (let step = 0; step < cfg.steps; step++) {
    run.step = step;
    await faultStep(run, server, rnd);
    const dev = rnd.weighted(devs.map((d) => ({ d, weight: weights[d.role] }))).d;
    const r = rnd.next();
    if (r < 0.12) await syncStep(dev, rnd);
    else if (r < 0.16) await sleep(rnd.int(200, 2500));
    else await takeAction(run, dev, rnd);
    for (const d of devs) {
      const signedIn = await d.page.evaluate(() => !!S.session);
      if (d.signedIn !== false && !signedIn) {
        run.signedOut.push(d.name + ' signed out at step ' + step);
        log(run, d.name + ' signed out at step ' + step + ' (' + JSON.stringify(await d.page.evaluate(() => ({ account: S.accountState, sync: S.syncState, msg: S.syncMsg }))) + ')');
      }
      d.signedIn = signedIn;
    }
  }
  await bringTogether(run, rnd);
  return run;
}

// Every device online, faults off, cycles until a whole round over the devices sends and takes
// nothing and leaves nothing pending, and then a round whose pulls look back over the late-write
// window does too. Conflicts met on the way are noted and decided (alternately for the device's
// copy and the cloud's, as a person would on the settings screen).
//
// A write still under way while another device's pull reads is stamped before that reading and
// shows after it: that pull's cursor has passed it, and the pull finds it only when it next looks
// back over the late-write window, which it does once that window has passed since its last
// look. The cycles here follow each other faster than that (and a device's own cycles run beside
// them, as on the network's return), so the last round asks each pull for that look now instead
// of waiting for it: quiet is only what the devices' next look back would confirm.
async function bringTogether(run, rnd) {
  for (const dev of run.devs) {
    dev.lostLeft = 0;
    dev.offlineLeft = 0;
    if (dev.offline) await setOffline(dev, false);
    await signInAgain(run, dev);
  }
  let lookBack = false;
  for (let round = 0; round < 12; round++) {
    let busy = false;
    for (const dev of run.devs) {
      await settled(dev);
      if (lookBack) await dev.page.evaluate(() => setSyncStateFields({ checkAt: 0 }));
      const res = await cycle(dev.life);
      const left = await dev.page.evaluate(() => ({ pending: pendingCount(), conflicts: S.conflicts.map((c) => ({ coll: c.coll, id: c.id, overInvoice: c.over ? c.over.invoiceId : null })) }));
      if (!res.ok || res.pushed || res.applied || left.pending) busy = true;
      log(run, 'round ' + round + (lookBack ? ' (look back) ' : ' ') + dev.name + ': ' + JSON.stringify(res) + ', pending ' + left.pending);
      for (const c of left.conflicts) {
        run.conflicts.push({ device: dev.name, coll: c.coll, id: c.id, overInvoice: c.overInvoice });
        busy = true;
      }
      if (left.conflicts.length) {
        // An over-return is the owner's to settle as the settings screen offers (reverse the
        // excess, or keep it); any other conflict is decided for one side.
        await dev.page.evaluate((keep) => {
          for (let i = 0; i < 100 && S.conflicts.length; i++) {
            if (S.conflicts[0].over) resolveOverReturn(0, !keep);
            else resolveConflict(0, keep);
          }
        }, rnd.chance(0.5));
        await settled(dev);
      }
    }
    run.rounds = round + 1;
    if (!busy && lookBack) { run.quiet = true; return; }
    lookBack = !busy;
  }
}

// What each device holds at the end: its records, its figures as its screens read them and as a
// fresh ledger works them out, and what it still has pending.
async function snapshot(dev) {
  return dev.page.evaluate((names) => {
    const db = {};
    for (const n of names) db[n] = JSON.parse(JSON.stringify(S.db[n] || []));
    db.settings = JSON.parse(JSON.stringify(S.db.settings));
    const figures = () => {
      const stock = {};
      for (const p of S.db.products) for (const w of S.db.warehouses) stock[p.id + '|' + w.id] = stockOf(p.id, w.id);
      const customers = {};
      for (const c of S.db.customers) customers[c.id] = customerBalance(c.id);
      const suppliers = {};
      for (const s of S.db.suppliers) suppliers[s.id] = supplierBalance(s.id);
      return { stock, cash: cashBalance(), card: cardBalance(), customers, suppliers };
    };
    const shown = figures();
    invalidateLedger();
    const fresh = figures();
    return { db, shown, fresh, pending: pendingCount(), conflicts: S.conflicts.length, syncState: S.syncState, syncMsg: S.syncMsg };
  }, COLLECTIONS);
}

async function closeAll(run) {
  for (const dev of (run && run.devs) || []) await stopDevice(dev.life).catch(() => {});
}

// ---------------------------------------------------------------------------------------------
// Checks: each answers a list of sentences naming what differs; an empty list is a pass.

// A record as every device must hold it: without the fields a device keeps to itself, without
// empty fields (never sent), without the collection's name under `kind`.
function comparable(coll, r) {
  const out = {};
  for (const k of Object.keys(r).sort()) {
    const v = r[k];
    if (LOCAL_FIELDS.includes(k) || v === null || v === undefined) continue;
    if (k === 'deleted' && v !== true) continue;
    if (k === 'kind' && !OWN_KIND.includes(coll) && v === coll) continue;
    out[k] = v;
  }
  return out;
}

const show = (v) => (v === undefined ? '(absent)' : JSON.stringify(v));

function sameDatasets(snaps) {
  const out = [];
  const ref = snaps[0];
  for (const coll of COLLECTIONS) {
    const maps = snaps.map((s) => new Map(s.snap.db[coll].map((r) => [r.id, comparable(coll, r)])));
    const ids = new Set();
    for (const m of maps) for (const id of m.keys()) ids.add(id);
    for (const id of ids) {
      const have = maps.map((m) => m.get(id));
      const missing = snaps.filter((s, i) => !have[i]).map((s) => s.name);
      if (missing.length) {
        const held = have.find(Boolean);
        out.push(coll + '/' + id + ' ' + recordTag(held) + ' made ' + (held.createdAt || held.ts || '?') + ' held by ' + snaps.filter((s, i) => have[i]).map((s) => s.name).join(', ') +
          ' but missing on ' + missing.join(', '));
        continue;
      }
      const base = have[0];
      for (let i = 1; i < have.length; i++) {
        const keys = new Set([...Object.keys(base), ...Object.keys(have[i])]);
        for (const k of keys) {
          if (JSON.stringify(base[k]) !== JSON.stringify(have[i][k])) {
            out.push(coll + '/' + id + ' ' + recordTag(base) + ' field ' + k + ': ' + ref.name + ' ' + show(base[k]) + ', ' +
              snaps[i].name + ' ' + show(have[i][k]));
          }
        }
      }
    }
    for (let i = 0; i < snaps.length; i++) {
      const n = snaps[i].snap.db[coll].length;
      if (n !== new Set(snaps[i].snap.db[coll].map((r) => r.id)).size) out.push(coll + ': ' + snaps[i].name + ' holds an id twice');
    }
  }
  const settings = snaps.map((s) => {
    const o = {};
    for (const k of Object.keys(s.snap.db.settings).sort()) if (!SETTINGS_LOCAL.includes(k) && s.snap.db.settings[k] !== null) o[k] = s.snap.db.settings[k];
    return o;
  });
  for (let i = 1; i < settings.length; i++) {
    for (const k of new Set([...Object.keys(settings[0]), ...Object.keys(settings[i])])) {
      if (JSON.stringify(settings[0][k]) !== JSON.stringify(settings[i][k])) {
        out.push('settings field ' + k + ': ' + ref.name + ' ' + show(settings[0][k]) + ', ' + snaps[i].name + ' ' + show(settings[i][k]));
      }
    }
  }
  return out;
}

function recordTag(r) {
  if (!r) return '';
  const bits = [r.number || r.code || r.name || r.kind || r.action, r.type || r.kind, r.status].filter((x) => x !== undefined && x !== null && x !== '');
  return '(' + [...new Set(bits)].join(' ') + ')';
}

// The figures replayed from the documents, in piastres and whole quantities: stock per product
// and warehouse from invoices (and their cancellation) and returns (and their reversal); the cash
// box and card account from the opening amounts, approved invoices' paid parts, approved vouchers
// and approved returns refunded in money; each party's balance from its opening balance, approved
// invoices, vouchers and returns settled on its account.
function replay(db) {
  const p = (x) => Math.round((Number(x) || 0) * 100);
  const live = (c) => (db[c] || []).filter((r) => r && r.deleted !== true);
  const stock = new Map();
  const move = (pid, wid, q) => stock.set(pid + '|' + wid, (stock.get(pid + '|' + wid) || 0) + q);
  const money = { cash: p(db.settings.openingCash), card: p(db.settings.openingCard) };
  const parties = { customer: new Map(), supplier: new Map() };
  for (const c of live('customers')) parties.customer.set(c.id, p(c.openingBalance));
  for (const s of live('suppliers')) parties.supplier.set(s.id, p(s.openingBalance));
  const owe = (kind, id, amount) => { if (id && parties[kind].has(id)) parties[kind].set(id, parties[kind].get(id) + amount); };
  for (const inv of live('invoices')) {
    const sale = inv.type === 'sale';
    if (!sale && inv.type !== 'purchase') continue;
    for (const l of inv.lines || []) {
      const q = Number(l.qty) || 0;
      move(l.productId, inv.warehouseId, sale ? -q : q);
      if (inv.status === 'cancelled') move(l.productId, inv.warehouseId, sale ? q : -q);
    }
    if (inv.status !== 'approved') continue;
    const total = (inv.lines || []).reduce((s, l) => s + Math.round((Number(l.qty) || 0) * (Number(l.price) || 0) * 100) - p(l.discount), 0) - p(inv.extraDiscount);
    const paid = p(inv.paid);
    const cashPart = inv.paymentType === 'mixed' ? p(inv.paidCash) : inv.acct === 'card' ? 0 : paid;
    const cardPart = inv.paymentType === 'mixed' ? p(inv.paidCard) : inv.acct === 'card' ? paid : 0;
    const dir = sale ? 1 : -1;
    money.cash += dir * cashPart;
    money.card += dir * cardPart;
    owe(sale ? 'customer' : 'supplier', inv.partyId, total - paid);
  }
  const VOUCHER_DIR = { receipt: 1, income: 1, payment: -1, expense: -1 };
  for (const v of live('vouchers')) {
    if (v.status !== 'approved' || !VOUCHER_DIR[v.kind]) continue;
    const acct = v.method && v.method !== 'cash' ? 'card' : 'cash';
    money[acct] += VOUCHER_DIR[v.kind] * p(v.amount);
    if (v.kind === 'receipt') owe('customer', v.partyId, -p(v.amount));
    if (v.kind === 'payment') owe('supplier', v.partyId, -p(v.amount));
  }
  for (const r of live('returns')) {
    if (r.status !== 'approved') continue;
    const sale = r.type === 'sale_return';
    if (!sale && r.type !== 'purchase_return') continue;
    const sign = Number(r.sign) || 1;
    for (const l of r.lines || []) move(l.productId, r.warehouseId, (sale ? 1 : -1) * sign * (Number(l.qty) || 0));
    const amount = sign * p(r.total);
    if (r.refundMethod === 'credit') owe(sale ? 'customer' : 'supplier', r.partyId, -amount);
    else money[r.refundMethod === 'card' ? 'card' : 'cash'] += sale ? -amount : amount;
  }
  return { stock, money, parties };
}

const pounds = (piastres) => (piastres / 100).toFixed(2);

// The device's figures (as shown, and from a fresh ledger) against the replay of its documents.
function figuresAgainstReplay(name, snap, names) {
  const out = [];
  const want = replay(snap.db);
  const label = (kind, id) => (names[kind] && names[kind].get(id)) || id;
  for (const [which, figs] of [['shown', snap.shown], ['fresh ledger', snap.fresh]]) {
    const keys = new Set([...Object.keys(figs.stock), ...want.stock.keys()]);
    for (const key of keys) {
      const got = Number(figs.stock[key] || 0);
      const exp = want.stock.get(key) || 0;
      if (Math.abs(got - exp) > 0.00005) {
        const [pid, wid] = key.split('|');
        out.push(name + ' (' + which + '): stock of ' + label('products', pid) + ' in ' + label('warehouses', wid) + ' is ' + got + ', replay ' + exp);
      }
    }
    for (const acct of ['cash', 'card']) {
      if (Math.round(figs[acct] * 100) !== want.money[acct]) {
        out.push(name + ' (' + which + '): ' + (acct === 'cash' ? 'cash box' : 'card account') + ' ' + figs[acct].toFixed(2) + ', replay ' + pounds(want.money[acct]));
      }
    }
    for (const [kind, key] of [['customer', 'customers'], ['supplier', 'suppliers']]) {
      for (const [id, exp] of want.parties[kind]) {
        const got = Math.round(Number(figs[key][id] || 0) * 100);
        if (got !== exp) out.push(name + ' (' + which + '): balance of ' + kind + ' ' + label(key, id) + ' ' + pounds(got) + ', replay ' + pounds(exp));
      }
    }
  }
  return out;
}

function nameMaps(db) {
  const out = {};
  for (const c of ['products', 'warehouses', 'customers', 'suppliers']) {
    out[c] = new Map((db[c] || []).map((r) => [r.id, (r.name || '') + ' ' + (r.code || '') + ' ' + r.id]));
  }
  return out;
}

// Numbers held by more than one document of a collection (cancelled ones included: a number once
// given is never given again).
function repeatedNumbers(db, creators) {
  const out = [];
  for (const [coll, field] of NUMBERED) {
    const seen = new Map();
    for (const r of db[coll] || []) {
      const v = r && r[field];
      if (v === undefined || v === null || v === '') continue;
      if (!seen.has(v)) seen.set(v, []);
      seen.get(v).push(r);
    }
    for (const [v, docs] of seen) {
      if (docs.length < 2) continue;
      out.push(coll + ' ' + field + ' ' + v + ' given to ' + docs.length + ' documents: ' +
        docs.map((r) => r.id + ' by ' + (creators.get(coll + '/' + r.id) || r.createdByEmail || '?') + ' at ' + r.createdAt).join('; '));
    }
  }
  return out;
}

// Documents a device made and had stored (every till sale; the others once the store had nothing
// unsaved) that some device lacks at the end.
function lostDocuments(devs, snaps) {
  const out = [];
  for (const dev of devs) {
    for (const m of dev.made) {
      if (!m.durable) continue;
      const lacking = snaps.filter((s) => !s.snap.db[m.coll].some((r) => r.id === m.id)).map((s) => s.name);
      if (lacking.length) out.push(m.coll + '/' + m.id + ' ' + m.number + ' (' + m.action + ' on ' + dev.name + ') missing on ' + lacking.join(', '));
    }
  }
  return out;
}

// Conflicts on records that only one device ever changed: no person could have made them.
function spuriousConflicts(run) {
  const out = [];
  for (const c of run.conflicts) {
    // An invoice returned beyond what it sold: made by the devices that returned or cancelled it.
    const keys = c.overInvoice ? ['returns-of/' + c.overInvoice, 'invoices/' + c.overInvoice] : [c.coll + '/' + c.id];
    const key = c.overInvoice ? 'the returns of invoices/' + c.overInvoice : keys[0];
    const changers = run.devs.filter((d) => keys.some((k) => d.touched.has(k))).map((d) => d.name);
    if (c.coll !== 'settings' && changers.length <= 1) {
      out.push('conflict on ' + key + ' on ' + c.device + ', changed only by ' + (changers.join(', ') || 'no device of the soak'));
    }
  }
  return out;
}

function summary(run) {
  const made = run.devs.map((d) => d.name + ' ' + d.made.length + ' documents, ' + d.kills + ' kills, ' + d.lost.length + ' answers lost').join('; ');
  return 'seed ' + run.cfg.seed + ', ' + run.cfg.steps + ' steps, faults [' + run.cfg.faults.join(', ') + ']: ' +
    JSON.stringify(run.counts) + '; ' + made + '; offline spells ' + run.faults.offline + ', lost-answer spells ' + run.faults.lost +
    '; conflicts ' + run.conflicts.length + (run.signedOut.length ? '; ' + run.signedOut.join(', ') : '') + '; ' + (run.quiet ? 'quiet after ' + run.rounds + ' rounds' : 'NOT quiet after ' + run.rounds + ' rounds') +
    (run.kills.length ? '; kills: ' + run.kills.join(', ') : '') +
    (Object.keys(run.refused).length ? '; refused ' + JSON.stringify(run.refused) : '');
}

// Every invariant over the end of a run: { name: [sentences] }.
async function checkRun(run) {
  const snaps = [];
  for (const dev of run.devs) snaps.push({ name: dev.name, snap: await snapshot(dev) });
  const creators = new Map();
  for (const dev of run.devs) for (const m of dev.made) creators.set(m.coll + '/' + m.id, dev.name);
  const names = nameMaps(snaps[0].snap.db);
  const quiet = run.quiet ? [] : ['the devices did not become quiet after ' + run.rounds + ' rounds'];
  for (const s of snaps) {
    const dev = run.devs.find((d) => d.name === s.name);
    if (s.snap.pending) {
      quiet.push(s.name + ' still has ' + s.snap.pending + ' changes pending (state ' + s.snap.syncState + ', message ' + JSON.stringify(s.snap.syncMsg) + ')' +
        (dev.refusals.length ? '; its last refusals: ' + dev.refusals.join(' | ') : ''));
    }
    if (s.snap.conflicts) quiet.push(s.name + ' still lists ' + s.snap.conflicts + ' conflicts');
  }
  const numbers = [];
  for (const s of snaps) for (const line of repeatedNumbers(s.snap.db, creators)) numbers.push(s.name + ': ' + line);
  return {
    quiet,
    datasets: sameDatasets(snaps),
    figures: snaps.flatMap((s) => figuresAgainstReplay(s.name, s.snap, names)),
    numbers,
    lost: lostDocuments(run.devs, snaps),
    conflicts: spuriousConflicts(run),
  };
}

module.exports = {
  FAULT_KINDS, soakConfig, prng, runSoak, checkRun, closeAll, summary, replay, comparable, repeatedNumbers,
};
