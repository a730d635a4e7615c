import { describe, expect, it } from 'vitest';
import { latencyLevel } from './LatencyIndicator';

describe('latency indicator', () => {
  it.each([
    ['disconnected', null, 4, true, 'Ping • bağlantı yok'],
    ['error', 40, 4, true, 'Ping • bağlantı yok'],
    ['connecting', 40, 0, false, 'Ping • bağlanıyor'],
    ['connected', null, 3, false, 'Ping'],
    ['connected', 0, 4, false, 'Ping • 0 ms'],
    ['connected', 80, 4, false, 'Ping • 80 ms'],
    ['connected', 81, 3, false, 'Ping • 81 ms'],
    ['connected', 140, 3, false, 'Ping • 140 ms'],
    ['connected', 220, 2, false, 'Ping • 220 ms'],
    ['connected', 221, 1, false, 'Ping • 221 ms'],
  ] as const)('%s at %s ms → %i bars', (status, latency, bars, offline, tooltip) => {
    expect(latencyLevel(status, latency)).toEqual({ bars, offline, tooltip });
  });
});
