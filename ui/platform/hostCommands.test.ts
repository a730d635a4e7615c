import { describe, expect, it } from 'vitest';
import { bytesToBase64, trayActionFrom } from './hostCommands';

describe('tray actions', () => {
  it('take sign-out and the four presence values, and ignore anything else', () => {
    expect(trayActionFrom({ kind: 'logout' })).toEqual({ kind: 'logout' });
    for (const presence of ['online', 'idle', 'dnd', 'offline']) {
      expect(trayActionFrom({ kind: 'setPresence', presence })).toEqual({ kind: 'setPresence', presence });
    }
    for (const payload of [
      { kind: 'setPresence', presence: 'busy' },
      { kind: 'setPresence' },
      { kind: 'quit' },
      null,
      'logout',
      7,
    ]) {
      expect(trayActionFrom(payload)).toBeNull();
    }
  });
});

describe('upload bytes', () => {
  it('travel as Base64, also beyond one chunk of characters', () => {
    expect(bytesToBase64(new Uint8Array([0, 1, 255]))).toBe('AAH/');
    const large = new Uint8Array(0x8000 * 2 + 5).map((_, i) => i % 256);
    expect(Buffer.from(bytesToBase64(large), 'base64').equals(Buffer.from(large))).toBe(true);
  });
});
