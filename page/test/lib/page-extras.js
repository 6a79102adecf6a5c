'use strict';
// Functions that the suites use and the page itself does not: the vm harness runs them after the
// page's units, and every browser opener as a script ahead of the page's, so that a suite calls
// them by their plain names as it calls the page's own (they read the page's names when called).

const PAGE_EXTRAS = `
// Values: the start of this year, a sort by one field, the distinct items, a debounced call.
function yearStart() { return new Date().getFullYear() + '-01-01'; }

function sortBy(arr, key, dir) {
  const sign = dir === 'desc' ? -1 : 1;
  const cmp = collator().compare;
  return (arr || []).slice().sort((a, b) => {
    const x = a ? a[key] : undefined;
    const y = b ? b[key] : undefined;
    if (typeof x === 'number' && typeof y === 'number') return sign * (x - y);
    const sx = (x === null || x === undefined) ? '' : String(x);
    const sy = (y === null || y === undefined) ? '' : String(y);
    return sign * cmp(sx, sy);
  });
}

function uniq(arr) { return Array.from(new Set(arr || [])); }

function debounce(fn, ms) {
  let t = null;
  return function (...args) {
    clearTimeout(t);
    t = setTimeout(() => fn.apply(this, args), ms);
  };
}

// A record flagged deleted through the same steps as an update (stamp, change notice, queue, save, audit row).
function softDelete(name, id) {
  const r = byId(name, id);
  if (!r) return null;
  r.deleted = true;
  stamp(r, false);
  markDirty(name, id);
  audit('delete', name, id, recordLabel(r), null);
  return r;
}

// The stock per product and warehouse as straight sums of the stored moves, in stored order, for comparing with the ledger's own figures.
function stockMap() {
  const t = moveTable();
  const keys = t.whKeys;
  const out = new Map();
  for (const j of t.sumOrder) {
    const pid = t.productIds[j], w = t.odd[j] ? t.pw[j] : t.rw[j];
    for (let x = 0; x < w.length; x += 2) out.set(pid + '|' + keys[w[x]], w[x + 1]);
  }
  return out;
}

// An invite withdrawn: its document deleted, when there is one.
async function revokeInvite(email) {
  const path = invitePath(email);
  const current = await getDoc(path);
  if (!current) return;
  const ans = await fsFetch(path, { method: 'DELETE' });
  if (!ans.ok) throw new Error(fsError(ans));
}

// One record sent at once, outside a cycle, with the sync metadata loaded and saved around it.
async function pushDoc(collection, record) {
  await loadSyncMeta();
  const [outcome] = await sendItems([recordItem(collection, record, recordIndex())]);
  persistQueue();
  await saveSyncMeta();
  return outcome;
}

// The first table drawn on the current screen exported.
function exportTable(title) {
  const root = document.getElementById('root') || document.body;
  const table = root.querySelector('table.tbl') || root.querySelector('table');
  if (!table) { toast('لا يوجد جدول للتصدير', 'bad'); return; }
  const cellTexts = (tr) => Array.from(tr.cells, (c) => c.textContent.trim());
  const headers = table.tHead && table.tHead.rows[0] ? cellTexts(table.tHead.rows[0]) : [];
  const rows = Array.from(table.tBodies).flatMap((b) => Array.from(b.rows, cellTexts));
  if (!rows.length) { toast('لا توجد بيانات للتصدير', 'bad'); return; }
  exportExcel(title, headers, rows, 'zelta-' + todayISO());
}

// The invoice view, or the first dialog body, printed.
function printArea(title) {
  const el = document.getElementById('inv-print') || document.querySelector('.modal-b');
  if (!el) { toast('لا يوجد محتوى للطباعة', 'bad'); return; }
  printFrame(el.innerHTML, title);
}
// A browser runs an init script inside a function of its own: the names are put on the window.
Object.assign(globalThis, { yearStart, sortBy, uniq, debounce, softDelete, stockMap, revokeInvite, pushDoc, exportTable, printArea });
`;

module.exports = { PAGE_EXTRAS };
