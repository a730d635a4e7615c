import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { speaksSql, sqlPlaces } from './sql_places.mjs';

test('statements and SQL text are found, other calls and texts are not', () => {
  const cases = [
    ['auto query = database.exec(\n      "SELECT 1", {});', true],
    ['if (auto removed = context.database.exec(', true],
    ['auto found = database_.exec("SELECT id FROM users WHERE username = ?", {name});', true],
    ['auto changed = d.database.change(sql, {now});', true],
    ['const char* kSql = "DELETE FROM server_members WHERE server_id = ?";', true],
    ['R"sql(CREATE TABLE users (id TEXT))sql"', true],
    ['router.add(Method::delete_, "/api/servers/{serverId}", handler);', false],
    ['if (method == "DELETE") return true;', false],
    ['return loop.exec();', false],
    ['// SELECT the channel first', false],
    ['"Select a channel"', false],
  ];
  for (const [text, expected] of cases) assert.equal(speaksSql(text), expected, text);
});

test('only stores, the database layer and the listed files may speak SQL', () => {
  const dir = mkdtempSync(join(tmpdir(), 'sql-places-'));
  try {
    const files = {
      'db/database.cpp': 'database.exec("PRAGMA foreign_keys = ON");',
      'servers/server_store.cpp': 'database_.exec("SELECT 1");',
      'servers/server_access.cpp': 'context.database.exec("DELETE FROM server_members");',
      'auth/refresh_tokens.cpp': 'database_.exec("DELETE FROM refresh_tokens");',
      'emojis/emoji_routes.cpp': 'EmojiStore store(context.database);',
    };
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(join(dir, path, '..'), { recursive: true });
      writeFileSync(join(dir, path), text);
    }
    const places = sqlPlaces(dir).sort((a, b) => a.path.localeCompare(b.path));
    assert.deepEqual(places, [
      { path: 'auth/refresh_tokens.cpp', allowed: true },
      { path: 'db/database.cpp', allowed: true },
      { path: 'servers/server_access.cpp', allowed: false },
      { path: 'servers/server_store.cpp', allowed: true },
    ]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
