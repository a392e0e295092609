// Two client libraries print the same text in four code tables to the virtual printer over TCP; the
// printer's text file must hold it line for line, and its listing must show each line read in the table the
// library selected.
//   node clients.mjs WORK_DIR PORT TEXT_FILE LISTING_FILE
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { createRequire } from 'node:module';

const [work, port, textFile, listingFile] = process.argv.slice(2);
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

function check(library, { text, listing }) {
  const printed = text.split('\n').map((l) => l.trimEnd()).filter((l) => l !== '');
  assert.deepEqual(printed, lines.map((l) => l.text), `${library}: the text file\n${text}`);
  const runs = listed_runs(listing);
  for (const l of lines) {
    const read = runs.filter((r) => r.page === l.page).map((r) => r.text).join('');
    assert.ok(read.includes(l.text), `${library}: "${l.text}" is not listed in page ${l.page}\n${listing}`);
  }
  const unknown = listing.split('\n').filter((line) => line.includes('unknown command'));
  assert.deepEqual(unknown, [], `${library}: unknown commands\n${listing}`);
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
