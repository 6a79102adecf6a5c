'use strict';
// The icon set: line drawings on a 24 x 24 grid, strokes only.

// Line drawings on a 24 x 24 grid, strokes only (svgIcon sets the stroke).
const ICONS = {
  dashboard: '<rect x="3.5" y="3.5" width="7" height="7" rx="1.8"/><rect x="13.5" y="3.5" width="7" height="7" rx="1.8"/>' +
    '<rect x="3.5" y="13.5" width="7" height="7" rx="1.8"/><rect x="13.5" y="13.5" width="7" height="7" rx="1.8"/>',
  sales: '<path d="M6 3h8.5L19 7.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14.5 3v4.5H19"/>' +
    '<path d="M8.5 11.5h7M8.5 14.5h7M8.5 17.5h4"/>',
  purchases: '<path d="M4 12v8a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-8"/><path d="M3 12h18"/><path d="M9.5 16h5"/>' +
    '<path d="M12 2.5v6.5M9 6.5l3 3 3-3"/>',
  customers: '<circle cx="9" cy="8" r="3.3"/><path d="M3 20.5a6 6 0 0 1 12 0"/>' +
    '<path d="M15 4.9a3 3 0 1 1 .9 5.8"/><path d="M17.2 13.6a5.6 5.6 0 0 1 3.8 5.4"/>',
  suppliers: '<path d="M2.5 6.5h11v9.5h-11z"/><path d="M13.5 9.5h4l3 3.5V16h-7"/>' +
    '<circle cx="6.5" cy="17.5" r="1.9"/><circle cx="16.8" cy="17.5" r="1.9"/>',
  products: '<path d="M12 3l8 4.5v9L12 21l-8-4.5v-9z"/><path d="M4 7.5l8 4.5 8-4.5"/><path d="M12 12v9"/>',
  warehouses: '<path d="M2.8 10L12 4l9.2 6"/><path d="M5 8.6V20.5h14V8.6"/><path d="M8.5 20.5v-7h7v7"/><path d="M8.5 16.8h7"/>',
  stockmoves: '<path d="M4 8h15M15.5 4.5L19 8l-3.5 3.5"/><path d="M20 16H5M8.5 12.5L5 16l3.5 3.5"/>',
  treasury: '<path d="M4 8h14a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z"/><path d="M4 8.5L15.5 4.5V8"/>' +
    '<path d="M20 11.5h-3.5a2 2 0 0 0 0 4H20"/><circle cx="16.6" cy="13.5" r=".7"/>',
  statement: '<path d="M6 3h8.5L19 7.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14.5 3v4.5H19"/>' +
    '<path d="M8.5 11h7M8.5 14h7M8.5 17h3.5"/>',
  statementOut: '<path d="M6 3h8.5L19 7.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14.5 3v4.5H19"/>' +
    '<path d="M8.5 10.5h7M8.5 13h4.5"/><path d="M16 17.5H8.5M11 15l-2.5 2.5L11 20"/>',
  reports: '<path d="M3.5 20.5h17"/><rect x="5" y="13.5" width="3.4" height="7" rx=".6"/>' +
    '<rect x="10.3" y="9" width="3.4" height="11.5" rx=".6"/><rect x="15.6" y="4.5" width="3.4" height="16" rx=".6"/>',
  users: '<circle cx="10" cy="8" r="3.6"/><path d="M3.5 20.5a6.5 6.5 0 0 1 13 0"/><path d="M18.5 3v4.4M16.3 5.2h4.4"/>',
  settings: '<path d="M4 6h3M11 6h9M4 12h9M17 12h3M4 18h1.5M9.5 18H20"/>' +
    '<circle cx="9" cy="6" r="2"/><circle cx="15" cy="12" r="2"/><circle cx="7.5" cy="18" r="2"/>',
};

export function svgIcon(name, size) {
  const s = size || 40;
  return '<svg viewBox="0 0 24 24" width="' + s + '" height="' + s + '" fill="none" stroke="#ffffff" stroke-width="1.7" ' +
    'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + (ICONS[name] || ICONS.dashboard) + '</svg>';
}
