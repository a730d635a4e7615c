import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { includeCircles, includeMap } from './include_map.mjs';

const mapOf = (edges) => new Map(Object.entries(edges).map(([area, targets]) => [area, new Set(targets)]));

test('circles are found whatever their length, one per group', () => {
  const cases = [
    { edges: { a: ['b'], b: [] }, circles: [] },
    { edges: { servers: ['voice', 'hub'], voice: ['servers'], hub: [] }, circles: [['servers', 'voice', 'servers']] },
    { edges: { a: ['b'], b: ['c'], c: ['a'], d: ['a'] }, circles: [['a', 'b', 'c', 'a']] },
    {
      edges: { a: ['b'], b: ['a'], c: ['d'], d: ['c'], e: ['a', 'c'] },
      circles: [
        ['a', 'b', 'a'],
        ['c', 'd', 'c'],
      ],
    },
    { edges: { app: ['a', 'b'], a: ['common'], b: ['a', 'common'], common: [] }, circles: [] },
  ];
  for (const { edges, circles } of cases) {
    const found = includeCircles(mapOf(edges)).sort((x, y) => x[0].localeCompare(y[0]));
    assert.deepEqual(found, circles, JSON.stringify(edges));
  }
});

test('the map reads quoted includes of other areas from headers and sources', () => {
  const lib = mkdtempSync(join(tmpdir(), 'include-map-'));
  try {
    for (const area of ['servers', 'voice', 'common']) mkdirSync(join(lib, area));
    writeFileSync(join(lib, 'servers', 'a.h'), '#include <QString>\n#include "common/result.h"\n');
    writeFileSync(join(lib, 'servers', 'a.cpp'), '#include "servers/a.h"\n  #  include "voice/rooms.h"\n');
    writeFileSync(join(lib, 'voice', 'rooms.h'), '#include "servers/a.h"\n#include "gtest/gtest.h"\n');
    writeFileSync(join(lib, 'voice', 'notes.txt'), '#include "common/x.h"\n');
    const map = includeMap(lib);
    assert.deepEqual([...map.get('servers')].sort(), ['common', 'voice']);
    assert.deepEqual([...map.get('voice')], ['servers']);
    assert.deepEqual([...map.get('common')], []);
    assert.deepEqual(includeCircles(map), [['servers', 'voice', 'servers']]);
  } finally {
    rmSync(lib, { recursive: true, force: true });
  }
});
