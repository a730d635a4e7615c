// Size of the interface code a first start loads: the module and stylesheet that index.html
// names plus what they import statically (modulepreload links), and the texts of one language,
// which the first render waits for (the larger of the two dictionary chunks is counted), raw and
// brotli-compressed at the quality the host embeds with. Lazily loaded chunks are listed apart.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const dist = process.argv[2] ?? process.env.MIRVEST_UI_DIST ?? fileURLToPath(new URL('../build/ui/dist', import.meta.url));
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const initial = new Set(['index.html']);
for (const match of html.matchAll(/(?:src|href)="\/([^"]+\.(?:js|css))"/g)) initial.add(match[1]);

// The dictionary chunks are named after their modules (dictionaries/en.ts, dictionaries/tr.ts).
const dictionaries = readdirSync(join(dist, 'assets'))
  .filter((name) => /^(en|tr)-[\w-]+\.js$/.test(name))
  .map((name) => `assets/${name}`)
  .sort((a, b) => readFileSync(join(dist, b)).length - readFileSync(join(dist, a)).length);
if (dictionaries.length) initial.add(dictionaries[0]);

const brotli = (buffer) => brotliCompressSync(buffer, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
let rawTotal = 0;
let brTotal = 0;
const rows = [];
for (const file of initial) {
  const buffer = readFileSync(join(dist, file));
  const br = brotli(buffer);
  rawTotal += buffer.length;
  brTotal += br;
  rows.push(`  ${file.padEnd(40)} ${kib(buffer.length).padStart(12)} ${kib(br).padStart(12)}`);
}
const lazy = readdirSync(join(dist, 'assets')).filter((name) => name.endsWith('.js') && !initial.has(`assets/${name}`));

console.log('initial interface code (raw, brotli q11):');
console.log(rows.join('\n'));
console.log(`  ${'total'.padEnd(40)} ${kib(rawTotal).padStart(12)} ${kib(brTotal).padStart(12)}`);
console.log(lazy.length ? 'lazily loaded chunks (raw, brotli q11):' : 'lazily loaded chunks: none');
for (const name of lazy) {
  const buffer = readFileSync(join(dist, 'assets', name));
  console.log(`  ${`assets/${name}`.padEnd(40)} ${kib(buffer.length).padStart(12)} ${kib(brotli(buffer)).padStart(12)}`);
}
