'use strict';
// Camera scanning in Chromium with its fake camera, fed a video drawn here: an EAN-13 code that
// the page's carried decoder reads (nothing fetched), the product added once, and every camera
// track ended however the dialog closes.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, openLocal } = require('./shell-support.js');
const { shopDB, seedShop, basket, toasts } = require('./pos-support.js');

const DIR = path.join(process.env.ZELTA_BUILD || path.join(__dirname, '..', '..', '..', 'build'), 'pos-camera');

// EAN-13: the left digits in L or G code by the first digit's parity pattern, the right ones in R.
const L = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011'];
const R = L.map((c) => c.split('').map((b) => (b === '1' ? '0' : '1')).join(''));
const G = R.map((c) => c.split('').reverse().join(''));
const PARITY = ['LLLLLL', 'LLGLGG', 'LLGGLG', 'LLGGGL', 'LGLLGG', 'LGGLLG', 'LGGGLL', 'LGLGLG', 'LGLGGL', 'LGGLGL'];

function ean13Check(twelve) {
  const s = twelve.split('').reduce((t, d, i) => t + Number(d) * (i % 2 ? 3 : 1), 0);
  return String((10 - (s % 10)) % 10);
}

function ean13Modules(code) {
  const d = code.split('').map(Number);
  let bits = '101';
  for (let i = 1; i <= 6; i++) bits += (PARITY[d[0]][i - 1] === 'L' ? L : G)[d[i]];
  bits += '01010';
  for (let i = 7; i <= 12; i++) bits += R[d[i]];
  return bits + '101';
}

// A Y4M video (raw 4:2:0 frames) of the code's bars drawn into the luma plane, or of a blank page.
function writeY4M(file, code, frames = 12) {
  const W = 640, H = 480, unit = 4;
  const y = Buffer.alloc(W * H, 235);
  if (code) {
    const bits = ean13Modules(code);
    const x0 = Math.floor((W - bits.length * unit) / 2);
    for (let row = 110; row < 370; row++) {
      for (let m = 0; m < bits.length; m++) if (bits[m] === '1') y.fill(16, row * W + x0 + m * unit, row * W + x0 + (m + 1) * unit);
    }
  }
  const chroma = Buffer.alloc((W / 2) * (H / 2) * 2, 128);
  const parts = [Buffer.from(`YUV4MPEG2 W${W} H${H} F10:1 Ip A1:1 C420jpeg\n`)];
  for (let f = 0; f < frames; f++) parts.push(Buffer.from('FRAME\n'), y, chroma);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat(parts));
  return file;
}

// Every stream the page opens, and whether the detector existed when the camera was asked for.
const RECORD_STREAMS = () => {
  window.__streams = [];
  window.__order = [];
  const md = navigator.mediaDevices;
  const real = md.getUserMedia.bind(md);
  md.getUserMedia = async (c) => {
    window.__order.push(SCAN.detector ? 'detector, then camera' : 'camera first');
    const s = await real(c);
    window.__streams.push(s);
    return s;
  };
};
const tracksEnded = (page) => page.evaluate(() => ({ streams: window.__streams.length,
  live: window.__streams.flatMap((s) => s.getTracks()).filter((t) => t.readyState !== 'ended').length,
  timer: SCAN.timer, scanning: SCAN.live }));

let server;
const opened = [];
before(async () => { server = await startServer(); });
after(async () => {
  await Promise.all(opened.map((a) => a.close().catch(() => {})));
  await server.close();
});

async function cameraShop(video) {
  const args = ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--use-file-for-fake-video-capture=' + video];
  const app = await openLocal(server, { localStorage: { 'zelta.db.v1': shopDB() }, args });
  opened.push(app);
  await app.page.evaluate(RECORD_STREAMS);
  await seedShop(app.page);
  return app;
}

describe('camera scanning', () => {
  test('the fake camera\'s EAN-13 adds the product once, closes the dialog and ends every track; nothing is fetched', async () => {
    const code = '622123456789' + ean13Check('622123456789');
    assert.equal(code, '6221234567891'); // the barcode of a product of the shop
    const video = writeY4M(path.join(DIR, 'ean13.y4m'), code);
    const { page } = await cameraShop(video);
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    assert.equal(await page.evaluate(() => POS_CAM), true);
    const engine = await page.evaluate(() => typeof window.BarcodeDetector);
    await page.click('button[title="مسح بالكاميرا"]');
    await page.waitForSelector('.pos-cam-modal #pos-vid');
    await page.waitForFunction(() => posState().lines.length > 0, null, { timeout: 20000 });
    await page.waitForTimeout(1200); // later ticks and answers must add nothing
    assert.deepEqual(await basket(page), [['p_roumi', 1, 42.05]]);
    assert.equal(await page.$$eval('.pos-cam-modal', (x) => x.length), 0);
    assert.deepEqual(await tracksEnded(page), { streams: 1, live: 0, timer: null, scanning: 0 });
    assert.equal(engine, 'undefined', 'this engine has its own detector: the carried decoder is not what was tested');
    assert.deepEqual(await page.evaluate(() => window.__order), ['detector, then camera']);
    assert.deepEqual(requests.filter((u) => !u.startsWith(server.origin) && !u.startsWith('data:') && !u.startsWith('blob:')), []);
    assert.equal(await page.evaluate(() => document.getElementById('root').inert), false);
  });

  test('closing by the cross, by Escape or by "إغلاق" switches the camera off; a refused camera says so', async () => {
    const video = writeY4M(path.join(DIR, 'blank.y4m'), null);
    const { page } = await cameraShop(video);
    const closers = [
      ['cross', () => page.click('.pos-cam-modal .x')],
      ['Escape', () => page.keyboard.press('Escape')],
      ['إغلاق', () => page.click('.pos-cam-modal .modal-f button:text-is("إغلاق")')],
    ];
    let n = 0;
    for (const [name, close] of closers) {
      await page.click('button[title="مسح بالكاميرا"]');
      await page.waitForFunction(() => SCAN.timer !== null, null, { timeout: 20000 });
      await close();
      n++;
      assert.deepEqual(await tracksEnded(page), { streams: n, live: 0, timer: null, scanning: 0 }, name);
      assert.equal(await page.$$eval('.pos-cam-modal', (x) => x.length), 0, name);
    }
    assert.deepEqual(await basket(page), []);

    await page.evaluate(() => { navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('no', 'NotAllowedError')); });
    await page.click('button[title="مسح بالكاميرا"]');
    await page.waitForFunction(() => !document.querySelector('.pos-cam-modal'));
    assert.ok((await toasts(page)).includes('لم يتم فتح الكاميرا'));
    assert.equal(await page.evaluate(() => SCAN.live), 0);
  });

  test('one detection in flight; an answer after the dialog closed adds nothing; a code that is not a product ends the scan', async () => {
    const video = writeY4M(path.join(DIR, 'blank.y4m'), null);
    const { page } = await cameraShop(video);
    // a detector whose answers the test gives: the first is a stranger's code, a late one a product's
    await page.evaluate(() => {
      window.__answers = [];
      window.posDetector = async () => ({ detect: () => new Promise((r) => window.__answers.push(r)) });
    });
    await page.click('button[title="مسح بالكاميرا"]');
    await page.waitForFunction(() => window.__answers.length === 1, null, { timeout: 20000 });
    await page.waitForTimeout(900); // two more ticks while the first detection is still out
    assert.equal(await page.evaluate(() => window.__answers.length), 1);
    await page.click('.pos-cam-modal .x');
    await page.evaluate(() => window.__answers[0]([{ rawValue: '6221234567891' }]));
    await page.waitForTimeout(100);
    assert.deepEqual(await basket(page), []);
    assert.deepEqual(await tracksEnded(page), { streams: 1, live: 0, timer: null, scanning: 0 });

    await page.click('button[title="مسح بالكاميرا"]');
    await page.waitForFunction(() => window.__answers.length === 2, null, { timeout: 20000 });
    await page.evaluate(() => window.__answers[1]([{ rawValue: '0000000000000' }]));
    await page.waitForFunction(() => !document.querySelector('.pos-cam-modal'));
    assert.ok((await toasts(page)).includes('هذا الباركود غير مسجل في الأصناف'));
    assert.deepEqual(await basket(page), []);
    assert.deepEqual(await tracksEnded(page), { streams: 2, live: 0, timer: null, scanning: 0 });
  });
});
