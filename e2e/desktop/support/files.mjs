import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';

/** Every regular file under `folder` (sockets and links left out). */
export async function filesUnder(folder) {
  const found = [];
  for (const entry of await readdir(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) found.push(path.join(entry.parentPath ?? entry.path, entry.name));
  }
  return found;
}

/** The files under `folder` holding any of `needles`, as UTF-8 or UTF-16 (Chromium stores both). */
export async function filesContaining(folder, needles) {
  const patterns = needles.flatMap((n) => [Buffer.from(n, 'utf8'), Buffer.from(n, 'utf16le')]);
  const hits = [];
  for (const file of await filesUnder(folder)) {
    const bytes = await readFile(file).catch(() => null); // a file may vanish while we look
    if (bytes && patterns.some((p) => bytes.includes(p))) hits.push(path.relative(folder, file));
  }
  return hits;
}
