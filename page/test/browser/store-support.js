// Shared pieces of the store suites: a server for the page and the browsers a suite opens, all
// closed when the suite ends, also after a failed assertion (the run would never end otherwise).
'use strict';
const { before, after } = require('node:test');
const { serve, openApp } = require('../lib/browser');

// Boots the store when no application boot is present (the store works on its own).
const BOOT_STORE = () => {
  addEventListener('load', () => { if (typeof boot !== 'function' && typeof loadDB === 'function' && !S.storeReady) loadDB(); });
};

// Registers the suite's hooks; `open(opts)` opens the page in a browser the suite closes.
function storeSuite() {
  const suite = { server: null, opened: [] };
  before(async () => { suite.server = await serve(); });
  after(async () => {
    await Promise.all(suite.opened.map((a) => a.close().catch(() => {})));
    await suite.server.close();
  });
  suite.open = async (opts = {}) => {
    const app = await openApp(suite.server, { init: BOOT_STORE, ...opts });
    suite.opened.push(app);
    return app;
  };
  return suite;
}

module.exports = { storeSuite, BOOT_STORE };
