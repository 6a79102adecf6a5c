#!/usr/bin/env node
// Packs PNG images into one icon file, each image stored PNG-compressed, in the order given.
//   node pack-ico.js <out.ico> <image.png>...
// Every image must be a square 32-bit RGBA PNG of at most 256 pixels.
'use strict';
const fs = require('fs');

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function readPng(file) {
  const data = fs.readFileSync(file);
  if (data.length < 33 || !data.subarray(0, 8).equals(PNG_SIGNATURE) ||
      data.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`${file}: not a PNG image`);
  }
  const width = data.readUInt32BE(16);
  const height = data.readUInt32BE(20);
  const bitDepth = data[24];
  const colorType = data[25];
  if (width !== height || width < 1 || width > 256) {
    throw new Error(`${file}: ${width}x${height} is not a square of 1 to 256 pixels`);
  }
  if (bitDepth !== 8 || colorType !== 6) {
    throw new Error(`${file}: bit depth ${bitDepth}, colour type ${colorType}; need 8-bit RGBA`);
  }
  return { size: width, data };
}

function packIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);  // reserved
  header.writeUInt16LE(1, 2);  // 1: icon
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const img of images) {
    const e = Buffer.alloc(16);
    e[0] = img.size === 256 ? 0 : img.size;  // 0 stands for 256
    e[1] = img.size === 256 ? 0 : img.size;
    e[2] = 0;                                // no palette
    e[3] = 0;
    e.writeUInt16LE(1, 4);                   // planes
    e.writeUInt16LE(32, 6);                  // bits per pixel
    e.writeUInt32LE(img.data.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += img.data.length;
    entries.push(e);
  }
  return Buffer.concat([header, ...entries, ...images.map((i) => i.data)]);
}

function main(argv) {
  const [out, ...pngs] = argv;
  if (!out || pngs.length === 0) {
    console.error('usage: pack-ico.js <out.ico> <image.png>...');
    return 2;
  }
  try {
    fs.writeFileSync(out, packIco(pngs.map(readPng)));
  } catch (e) {
    console.error(`pack-ico: ${e.message}`);
    return 1;
  }
  return 0;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));
module.exports = { packIco, readPng };
