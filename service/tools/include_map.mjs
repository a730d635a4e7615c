// The map of the service's areas (folders under src/lib) and the direction of their includes.
// Run as a script it fails, naming the circle, when an area includes one that includes it back
// (directly or through others); `--print` lists each area with the areas it includes.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const includePattern = /^\s*#\s*include\s+"([^"/]+)\//gm;

// area → set of other areas its files include.
export function includeMap(libDir) {
  const areas = readdirSync(libDir).filter((name) => statSync(join(libDir, name)).isDirectory());
  const known = new Set(areas);
  const map = new Map();
  for (const area of areas) {
    const targets = new Set();
    for (const file of readdirSync(join(libDir, area))) {
      if (!/\.(h|cpp)$/.test(file)) continue;
      const text = readFileSync(join(libDir, area, file), 'utf8');
      for (const match of text.matchAll(includePattern)) {
        const target = match[1];
        if (target !== area && known.has(target)) targets.add(target);
      }
    }
    map.set(area, targets);
  }
  return map;
}

// Every circle of includes, each as the path that closes it ([a, b, a]); one per group of
// areas that reach each other.
export function includeCircles(map) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  let counter = 0;
  const visit = (area) => {
    index.set(area, counter);
    low.set(area, counter);
    counter += 1;
    stack.push(area);
    onStack.add(area);
    for (const next of map.get(area) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(area, Math.min(low.get(area), low.get(next)));
      } else if (onStack.has(next)) {
        low.set(area, Math.min(low.get(area), index.get(next)));
      }
    }
    if (low.get(area) === index.get(area)) {
      const group = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        group.push(member);
      } while (member !== area);
      if (group.length > 1) groups.push(new Set(group));
    }
  };
  for (const area of [...map.keys()].sort()) if (!index.has(area)) visit(area);
  return groups.map((group) => circleWithin(map, group));
}

// A shortest path from the group's first area (by name) back to itself, inside the group.
function circleWithin(map, group) {
  const start = [...group].sort()[0];
  const previous = new Map([[start, null]]);
  const queue = [start];
  while (queue.length > 0) {
    const area = queue.shift();
    for (const next of [...(map.get(area) ?? [])].sort()) {
      if (!group.has(next)) continue;
      if (next === start) {
        const path = [];
        for (let at = area; at !== null; at = previous.get(at)) path.unshift(at);
        return [...path, start];
      }
      if (!previous.has(next)) {
        previous.set(next, area);
        queue.push(next);
      }
    }
  }
  return [start, start];
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const libDir = process.argv[2] ?? join(fileURLToPath(new URL('.', import.meta.url)), '../src/lib');
  const map = includeMap(libDir);
  if (process.argv.includes('--print')) {
    for (const [area, targets] of [...map].sort()) {
      console.log(`${area} ──▶ ${[...targets].sort().join(', ') || '(none)'}`);
    }
  }
  const circles = includeCircles(map);
  for (const circle of circles) console.error(`[includes] circle: ${circle.join(' → ')}`);
  if (circles.length > 0) process.exit(1);
  console.log(`[includes] ${map.size} areas, no circle`);
}
