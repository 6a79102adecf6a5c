'use strict';
// Scanning a barcode with the camera: the engine's own barcode detector where it has one,
// otherwise the decoder the page carries (ZXing in WebAssembly, read from the page itself when the
// first scan starts); one scan at a time, one detection in flight, the camera off whenever the
// dialog closes.

import { actHTML, registerCalls } from '../core/actions.js';
import { libraryBytes, runLibraryScript } from '../core/libraries.js';
import { toast } from '../core/toast.js';
import { asText } from '../ledger/common.js';
import { closeModal, openModal } from '../shell/dialogs.js';
import { posAdd, posProductByCode } from './basket.js';

const POS_FORMATS = ['ean_13', 'ean_8', 'code_128', 'code_39', 'upc_a', 'upc_e', 'qr_code'];
const POS_SCAN_EVERY = 400;
const DECODER_LIB = 'barcode-detector';
const DECODER_WASM = 'zxing-reader';

function libraryCarried(name) {
  return typeof document !== 'undefined' && !!document.querySelector &&
    !!document.querySelector('script[type="application/x-zelta-library"][data-lib="' + name + '"]');
}

export const POS_CAM = typeof window !== 'undefined' && typeof navigator !== 'undefined' &&
  !!(navigator.mediaDevices && typeof navigator.mediaDevices.getUserMedia === 'function') &&
  (typeof window.BarcodeDetector === 'function' || (libraryCarried(DECODER_LIB) && libraryCarried(DECODER_WASM)));

// The running scan: its number (0 when none runs), dialog, detector, stream, timer and whether a
// detection is waiting for its answer.
const SCAN = { seq: 0, live: 0, modal: null, detector: null, stream: null, timer: null, busy: false };
const DECODER = { api: null };

// The carried decoder, made ready once: its script run (it defines BarcodeDetectionAPI), handed
// the WebAssembly bytes so that nothing is fetched.
function carriedDetector() {
  if (!DECODER.api) {
    const wasm = libraryBytes(DECODER_WASM);
    if (!wasm || !runLibraryScript(DECODER_LIB)) throw new Error('no barcode decoder in the page');
    const api = window.BarcodeDetectionAPI;
    if (!api) throw new Error('the barcode decoder did not start');
    api.prepareZXingModule({ overrides: { wasmBinary: wasm.buffer } });
    DECODER.api = api;
  }
  return DECODER.api.BarcodeDetector;
}

async function supportedFormats(D) {
  try {
    if (typeof D.getSupportedFormats !== 'function') return POS_FORMATS.slice();
    const have = await D.getSupportedFormats();
    return POS_FORMATS.filter((f) => have.includes(f));
  } catch (e) { return []; }
}

// A detector for the formats the cashier reads that the detector supports.
async function posDetector() {
  if (typeof window.BarcodeDetector === 'function') {
    const formats = await supportedFormats(window.BarcodeDetector);
    if (formats.length) return new window.BarcodeDetector({ formats });
  }
  const D = carriedDetector();
  const formats = await supportedFormats(D);
  return new D({ formats: formats.length ? formats : POS_FORMATS });
}

function stopTracks(stream) {
  if (stream) for (const t of stream.getTracks()) t.stop();
}

async function posCamera() {
  if (!POS_CAM) { toast('الكاميرا غير مدعومة على هذا المتصفح. استخدم قارئ الباركود أو اكتب الكود', 'bad'); return; }
  if (SCAN.live) return;
  const run = ++SCAN.seq;
  SCAN.live = run;
  SCAN.modal = openModal('مسح بالكاميرا',
    '<video id="pos-vid" class="pos-vid" playsinline muted autoplay></video>' +
    '<div class="hint pos-cam-hint">وجّه الكاميرا إلى الباركود، سيُضاف الصنف تلقائياً</div>',
    '<button class="btn" type="button"' + actHTML('posCameraStop') + '>إغلاق</button>',
    { cls: 'pos-cam-modal', onClose: () => { if (SCAN.live === run) posScanEnd(); } });
  let detector;
  try {
    detector = await posDetector();
  } catch (e) {
    console.error('barcode detector', e);
    if (SCAN.live === run) { toast('لم يتم فتح الكاميرا', 'bad'); posCameraStop(); }
    return;
  }
  if (SCAN.live !== run) return;
  SCAN.detector = detector;
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: { ideal: 'environment' } }, audio: false });
  } catch (e) {
    if (SCAN.live === run) { toast('لم يتم فتح الكاميرا', 'bad'); posCameraStop(); }
    return;
  }
  const video = document.getElementById('pos-vid');
  if (SCAN.live !== run || !video) { stopTracks(stream); return; }
  SCAN.stream = stream;
  video.srcObject = stream;
  video.play().catch(() => {});
  SCAN.timer = setInterval(() => posScanTick(run, video, detector), POS_SCAN_EVERY);
}

function posScanTick(run, video, detector) {
  if (SCAN.live !== run || SCAN.busy || video.readyState < 2) return;
  SCAN.busy = true;
  Promise.resolve().then(() => detector.detect(video)).then((codes) => {
    if (SCAN.live !== run) return;
    SCAN.busy = false;
    if (codes && codes.length) posScanFound(asText(codes[0].rawValue));
  }, () => { if (SCAN.live === run) SCAN.busy = false; });
}

function posScanFound(raw) {
  const p = posProductByCode(raw);
  posCameraStop();
  if (p) posAdd(p.id, 1);
  else toast('هذا الباركود غير مسجل في الأصناف', 'bad');
}

// Ends the scan: the timer stopped, every track of the camera ended, nothing kept.
function posScanEnd() {
  SCAN.live = 0;
  SCAN.detector = null;
  clearInterval(SCAN.timer);
  SCAN.timer = null;
  stopTracks(SCAN.stream);
  SCAN.stream = null;
  SCAN.busy = false;
}

function posCameraStop() {
  const id = SCAN.modal;
  posScanEnd();
  SCAN.modal = null;
  if (id) closeModal(id);
}

registerCalls({ posCamera, posCameraStop });
