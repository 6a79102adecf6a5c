// Reads the text of a screen region with Tesseract (Arabic and English), to tell readable
// lettering from missing-glyph boxes.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// The region of a decoded image, grey and enlarged `scale` times with bilinear smoothing (the
// recogniser reads small screen lettering far better that way), as a binary PGM file.
function regionPgm(img, { x, y, width, height }, scale) {
  const x0 = Math.max(0, x), y0 = Math.max(0, y);
  const w = Math.min(img.width, x + width) - x0, h = Math.min(img.height, y + height) - y0;
  const grey = (i, j) => {
    const o = ((y0 + Math.min(h - 1, j)) * img.width + x0 + Math.min(w - 1, i)) * 4;
    return 0.299 * img.rgba[o] + 0.587 * img.rgba[o + 1] + 0.114 * img.rgba[o + 2];
  };
  const W = w * scale, H = h * scale;
  const out = Buffer.alloc(W * H);
  for (let j = 0; j < H; j++) {
    const fy = Math.max(0, (j + 0.5) / scale - 0.5), iy = Math.floor(fy), dy = fy - iy;
    for (let i = 0; i < W; i++) {
      const fx = Math.max(0, (i + 0.5) / scale - 0.5), ix = Math.floor(fx), dx = fx - ix;
      const top = grey(ix, iy) * (1 - dx) + grey(ix + 1, iy) * dx;
      const bottom = grey(ix, iy + 1) * (1 - dx) + grey(ix + 1, iy + 1) * dx;
      out[j * W + i] = Math.round(top * (1 - dy) + bottom * dy);
    }
  }
  return Buffer.concat([Buffer.from(`P5\n${W} ${H}\n255\n`), out]);
}

function readText(img, region) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelta-ocr-'));
  try {
    const file = path.join(dir, 'region.pgm');
    fs.writeFileSync(file, regionPgm(img, region, 3));
    return execFileSync('tesseract', [file, '-', '-l', 'ara+eng'], { stdio: ['ignore', 'pipe', 'ignore'] })
      .toString();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Arabic words compared without hamza seats, diacritics or punctuation.
const normal = (w) => w.replace(/[\u064B-\u0652\u0640]/g, '').replace(/[أإآ]/g, 'ا')
  .replace(/[^\u0621-\u064A]/g, '');

// The share of the distinct Arabic words of `expected` that appear in `seen`.
function arabicWordsFound(expected, seen) {
  const words = [...new Set(expected.split(/\s+/).map(normal).filter((w) => w.length > 1))];
  const got = new Set(seen.split(/\s+/).map(normal));
  return words.filter((w) => got.has(w)).length / words.length;
}

module.exports = { readText, arabicWordsFound };
