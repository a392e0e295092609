// The Node side of bench/node_dither_compare.sh: the same 576 x 2000 photograph as bench/compare_picture.h
// makes, dithered and encoded as ESC/POS raster by the npm encoder installed under PREFIX, end to end
// (RGBA pixels in, bytes out).
//
//   node node_dither_compare.mjs PREFIX floydsteinberg|atkinson|threshold|bayer [RUNS]
//
// Prints "picture HASH", "bytes N" and "ms T", T the median of RUNS runs after one warm-up run.
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const [prefix, algorithm, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
if (!prefix || !['floydsteinberg', 'atkinson', 'threshold', 'bayer'].includes(algorithm) || !(runs >= 1)) {
  console.error('usage: node node_dither_compare.mjs PREFIX floydsteinberg|atkinson|threshold|bayer [RUNS]');
  process.exit(2);
}
const module = join(prefix, 'node_modules', '@point-of-sale', 'receipt-printer-encoder', 'dist',
    'receipt-printer-encoder.mjs');
const { default: ReceiptPrinterEncoder } = await import(pathToFileURL(module).href);

const width = 576, height = 2000;
const clamp = (v) => (v < 0 ? 0 : v > 255 ? 255 : v);

// As compare_picture() in bench/compare_picture.h, step for step.
function picture() {
  const rgba = new Uint8ClampedArray(width * height * 4);
  let seed = 0x12345678;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const p = (y * width + x) * 4;
      const dx = x - width / 2, dy = y - height / 2;
      seed = (seed ^ (seed << 13)) >>> 0;
      seed = (seed ^ (seed >>> 17)) >>> 0;
      seed = (seed ^ (seed << 5)) >>> 0;
      const noise = ((seed >>> 24) & 31) - 16;
      rgba[p] = clamp(Math.trunc((x * 255) / (width - 1)) + noise);
      rgba[p + 1] = clamp(Math.trunc((y * 255) / (height - 1)) + noise);
      rgba[p + 2] = clamp((((dx * dx + dy * dy) >> 9) & 255) + noise);
      rgba[p + 3] = 255;
    }
  }
  return rgba;
}

function hash(rgba) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgba.length; ++i) h = Math.imul(h ^ rgba[i], 0x01000193) >>> 0;
  return h.toString(16).padStart(8, '0');
}

function encode(rgba) {
  const encoder = new ReceiptPrinterEncoder({ language: 'esc-pos', imageMode: 'raster', columns: 48 });
  return encoder.initialize().image({ data: rgba, width, height }, width, height, algorithm).encode();
}

const rgba = picture();
encode(rgba); // warm-up: the JIT compiles the dither and the packing
const times = [];
let bytes = 0;
for (let i = 0; i < runs; ++i) {
  const start = performance.now();
  bytes = encode(rgba).length;
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(`picture ${hash(rgba)}\nbytes ${bytes}\nms ${times[Math.floor(runs / 2)].toFixed(2)}`);
