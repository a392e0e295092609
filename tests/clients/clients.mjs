// Two client libraries print to the virtual printer over TCP: the same text in four code tables, which the
// printer's text file must hold line for line and its listing must show read in the table the library
// selected; then their barcodes, QR codes and pictures, one to a page, which must read back from the pages
// (ZXing for the symbols, dot for dot for the pictures). No command may be listed as unknown.
//   node clients.mjs WORK_DIR PORT TEXT_FILE LISTING_FILE PAGE_DECODER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const [work, port, textFile, listingFile, decoder] = process.argv.slice(2);
const require = createRequire(path.resolve(work, 'package.json'));
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');
const { printer: ThermalPrinter } = require('node-thermal-printer');

// The table each library is asked for, by its own name, and the ESC t number the printer must read.
const lines = [
  { page: 19, encoder: 'cp858', thermal: 'PC858_EURO', text: 'Café crème €3.50' },
  { page: 15, encoder: 'iso8859-7', thermal: 'ISO8859_7_GREEK', text: 'Καλημέρα κόσμε' },
  { page: 46, encoder: 'windows1251', thermal: 'WPC1251_CYRILLIC', text: 'Привет, мир! Ёж' },
  { page: 16, encoder: 'windows1252', thermal: 'WPC1252', text: 'Zürich Straße ½ ©' },
];

function send(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port: Number(port) }, () => socket.end(Buffer.from(bytes)));
    socket.on('error', reject);
    socket.on('close', resolve);
    socket.resume();  // status answers, if any, are read and dropped
  });
}

// The printer rewrites the listing file at the end of each job, after the text file: its appearance means
// both are the job's.
async function job_files(run) {
  fs.rmSync(listingFile, { force: true });
  await run();
  for (let waited = 0; !fs.existsSync(listingFile); waited += 20) {
    if (waited > 10000) throw new Error('the printer wrote no listing');
    await new Promise((r) => setTimeout(r, 20));
  }
  return { text: fs.readFileSync(textFile, 'utf8'), listing: fs.readFileSync(listingFile, 'utf8') };
}

// Each listed run of print data: its characters and the table it was read in.
function listed_runs(listing) {
  const runs = [];
  for (const line of listing.split('\n')) {
    const m = /\s"((?:[^"\\]|\\.)*)(?:\.\.\.)?" \((?:page (\d+)|GB18030)[^)]*\)$/.exec(line);
    if (m) runs.push({ text: m[1].replace(/\\(.)/g, '$1'), page: m[2] === undefined ? -1 : Number(m[2]) });
  }
  return runs;
}

function no_unknown(library, listing) {
  const unknown = listing.split('\n').filter((line) => /unknown command|\[malformed|\[truncated|too long, skipped/.test(line));
  assert.deepEqual(unknown, [], `${library}: unknown or malformed commands\n${listing}`);
  // What the printer understood but did not draw is said, not failed: it shows in the test's output.
  for (const line of listing.split('\n').filter((l) => l.includes('not drawn'))) console.log(`${library}: ${line.trim()}`);
}

function check(library, { text, listing }) {
  const printed = text.split('\n').map((l) => l.trimEnd()).filter((l) => l !== '');
  assert.deepEqual(printed, lines.map((l) => l.text), `${library}: the text file\n${text}`);
  const runs = listed_runs(listing);
  for (const l of lines) {
    const read = runs.filter((r) => r.page === l.page).map((r) => r.text).join('');
    assert.ok(read.includes(l.text), `${library}: "${l.text}" is not listed in page ${l.page}\n${listing}`);
  }
  no_unknown(library, listing);
  console.log(`${library}: ${printed.length} lines in ${lines.length} code tables read back`);
}

const mapping = Object.fromEntries([['cp437', 0], ...lines.map((l) => [l.encoder, l.page])]);
const encoder = new ReceiptPrinterEncoder({ language: 'esc-pos', columns: 48, codepageMapping: mapping });
encoder.initialize();
for (const l of lines) encoder.codepage(l.encoder).line(l.text);
const encoded = encoder.cut().encode();
check('receipt-printer-encoder', await job_files(() => send(encoded)));

const thermal = new ThermalPrinter({ type: 'custom', interface: `tcp://127.0.0.1:${port}`, width: 48 });
for (const l of lines) {
  thermal.setCharacterSet(l.thermal);
  thermal.println(l.text);
}
thermal.cut();
check('node-thermal-printer', await job_files(() => thermal.execute()));

// A small picture with nothing symmetric about it, so that a flip, a shift or a lost strip shows: a frame,
// a diagonal stripe pattern and a block of checks in one corner. 80 × 48 dots: whole bytes across and two
// 24-dot strips down.
const picture = { width: 80, height: 48 };
picture.dark = (x, y) =>
  x === 0 || y === 0 || x === picture.width - 1 || y === picture.height - 1 || (x + 2 * y) % 11 === 0 ||
  (x < 24 && y < 16 && ((x >> 2) + (y >> 2)) % 2 === 0);
picture.rgba = () => {
  const data = new Uint8ClampedArray(picture.width * picture.height * 4);
  for (let y = 0; y < picture.height; ++y)
    for (let x = 0; x < picture.width; ++x) {
      const v = picture.dark(x, y) ? 0 : 255;
      data.set([v, v, v, 255], (y * picture.width + x) * 4);
    }
  return data;
};
picture.rows = () =>
  Array.from({ length: picture.height }, (_, y) =>
    Array.from({ length: picture.width }, (_, x) => (picture.dark(x, y) ? '#' : '.')).join(''));

// The same picture as a PNG file (RGBA, 8 bits), made here so that the test needs no image package.
function png(width, height, rgba) {
  const crc_table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crc_table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, deflate, no filter method, no interlace
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) Buffer.from(rgba.buffer, y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

function decode(page) {
  try {
    const [format, id, text] = execFileSync(decoder, [page], { encoding: 'utf8' }).replace(/\n$/, '').split('\t');
    return { format, id, text };
  } catch {
    return { format: 'none', id: '', text: '' };
  }
}

function dots(page) {
  let out;
  try {
    out = execFileSync(decoder, [page, '--dots'], { encoding: 'utf8' });
  } catch (e) {
    out = e.stdout;  // exit 1: no ink
  }
  const [size, ...rows] = out.trimEnd().split('\n');
  return { size, rows };
}

// Each item was printed on a page of its own (a cut after each): page i must read back as item i.
function check_pages(library, items, { listing }) {
  no_unknown(library, listing);
  const pages = listing.split('\n').filter((l) => l.startsWith('page: ')).map((l) => l.slice(6));
  // A library that feeds after its last cut leaves one more page, of blank paper.
  if (pages.length === items.length + 1) {
    assert.equal(dots(pages[items.length]).size, '0 0', `${library}: the page after the last cut is blank`);
    pages.pop();
  }
  assert.equal(pages.length, items.length, `${library}: one page per item\n${listing}`);
  items.forEach((item, i) => {
    if (item.picture) {
      const got = dots(pages[i]);
      assert.equal(got.size, `${picture.width} ${picture.height}`, `${library}: ${item.what}: the picture's size`);
      assert.deepEqual(got.rows, picture.rows(), `${library}: ${item.what}: the picture's dots`);
    } else {
      const got = decode(pages[i]);
      assert.deepEqual({ format: got.format, text: got.text }, { format: item.format, text: item.text },
        `${library}: ${item.what} (${pages[i]})`);
      if (item.id) assert.equal(got.id, item.id, `${library}: ${item.what}: symbology identifier`);
    }
  });
  console.log(`${library}: ${items.map((i) => i.what).join(', ')} read back from ${pages.length} pages`);
}

// ZXing's names, and the GS1 identifier ]C1 that tells GS1-128 from plain CODE128.
const gs1 = { text: '010950110153000310AB12', format: 'Code128', id: ']C1' };
const qr_text = 'https://example.com/receipt?id=42&sum=3.50';

const codes = new ReceiptPrinterEncoder({ language: 'esc-pos', columns: 48 });
codes.initialize();
const encoder_items = [
  { what: 'EAN-8 with its check digit', text: '96385074', format: 'EAN-8', add: (e) => e.barcode('96385074', 'ean8', 60) },
  { what: 'EAN-13', text: '4012345678901', format: 'EAN-13', add: (e) => e.barcode('4012345678901', 'ean13', 60) },
  { what: 'CODE128', text: 'RAVO-128 test', format: 'Code128', add: (e) => e.barcode('RAVO-128 test', 'code128', 60) },
  { what: 'GS1-128', ...gs1, add: (e) => e.barcode('(01)09501101530003(10)AB12', 'gs1-128', 60) },
  { what: 'QR code', text: qr_text, format: 'QRCode', add: (e) => e.qrcode(qr_text, { size: 5 }) },
  { what: 'picture by columns (ESC *)', picture: true,
    add: (e) => e.image({ width: picture.width, height: picture.height, data: picture.rgba() }, { mode: 'column' }) },
  { what: 'picture by rows (GS v 0)', picture: true,
    add: (e) => e.image({ width: picture.width, height: picture.height, data: picture.rgba() }, { mode: 'raster' }) },
];
for (const item of encoder_items) item.add(codes).cut();
const codes_encoded = codes.encode();
check_pages('receipt-printer-encoder', encoder_items, await job_files(() => send(codes_encoded)));

// node-thermal-printer's general printer type ends with ESC i and draws pictures by columns; its 'epson'
// type cuts with GS V and draws them as one raster (GS v 0).
for (const type of ['custom', 'epson']) {
  const p = new ThermalPrinter({ type, interface: `tcp://127.0.0.1:${port}`, width: 48 });
  const thermal_items = [
    { what: 'EAN-8 with its check digit', text: '96385074', format: 'EAN-8', add: () => p.printBarcode('96385074', 68) },
    { what: 'EAN-13', text: '4012345678901', format: 'EAN-13', add: () => p.printBarcode('4012345678901', 67) },
    { what: 'CODE128', text: 'RAVO-128 test', format: 'Code128', add: () => p.code128('RAVO-128 test') },
    // at the library's default module width of 3 this one is wider than 80 mm paper, and left out
    { what: 'GS1-128', ...gs1, add: () => p.printBarcode('(01)09501101530003(10)AB12', 74, { width: 2 }) },
    { what: 'QR code', text: qr_text, format: 'QRCode', add: () => p.printQR(qr_text, { cellSize: 5 }) },
    { what: `picture (${type === 'epson' ? 'GS v 0' : 'ESC *'})`, picture: true,
      add: () => p.printImageBuffer(png(picture.width, picture.height, picture.rgba())) },
  ];
  for (const item of thermal_items) {
    await item.add();
    p.cut();
  }
  check_pages(`node-thermal-printer (${type})`, thermal_items, await job_files(() => p.execute()));
}
