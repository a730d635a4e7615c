// Where the service speaks SQL. Only stores do: files named `*_store`, the database layer
// (`db/`) and the few stores by another name listed below, each the one owner of its tables.
// Run as a script it fails naming every other file that runs a statement or holds SQL text;
// `--print` lists the files that speak SQL.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

// Files that speak SQL without the `_store` name, and why.
export const storesByAnotherName = new Map([
  ['auth/refresh_tokens.cpp', 'the store of refresh tokens'],
  ['auth/handoff_codes.cpp', 'the store of handoff codes'],
  ['legal/legal_catalog.cpp', 'the store of legal documents and their acceptances'],
  ['notifications/notification_center.cpp', 'the store of notifications'],
  ['servers/permission_reads.cpp', 'the batched reads behind every permission answer'],
  ['seed/demo_seed_messages.cpp', 'the seeds write rows with fixed ids and past times'],
  ['seed/demo_seed_servers.cpp', 'the seeds write rows with fixed ids and past times'],
  ['seed/demo_seed_social.cpp', 'the seeds write rows with fixed ids and past times'],
]);

// A statement run on the database, or SQL text: a literal that opens with a statement keyword
// followed by white space, or a raw `sql` literal.
const statementCall = /\b(?:database_?|\w+\.database)\s*(?:\.|->)\s*(?:exec|change)\s*\(/;
const sqlText = /"(?:SELECT|INSERT|UPDATE|DELETE|REPLACE|CREATE|DROP|ALTER|PRAGMA|WITH)\s|R"sql\(/;

export function speaksSql(text) {
  return statementCall.test(text) || sqlText.test(text);
}

export function allowed(path) {
  return path.startsWith('db/') || /_store\.(h|cpp)$/.test(path) || storesByAnotherName.has(path);
}

function sourceFiles(dir, root = dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path, root);
    return /\.(h|cpp)$/.test(name) ? [relative(root, path)] : [];
  });
}

// The files of `libDir` that speak SQL, each with whether it may.
export function sqlPlaces(libDir) {
  return sourceFiles(libDir)
    .filter((path) => speaksSql(readFileSync(join(libDir, path), 'utf8')))
    .map((path) => ({ path, allowed: allowed(path) }));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const libDir = args.find((arg) => !arg.startsWith('--')) ?? new URL('../src/lib', import.meta.url).pathname;
  const places = sqlPlaces(libDir);
  if (args.includes('--print')) {
    for (const { path } of places) console.log(path);
  }
  const stray = places.filter((place) => !place.allowed);
  for (const { path } of stray) {
    console.error(`${path} speaks SQL: move it into the store that owns the table`);
  }
  process.exit(stray.length === 0 ? 0 : 1);
}
