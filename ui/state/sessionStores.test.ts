import { describe, expect, it, vi } from 'vitest';

describe('the session stores a sign-out empties', () => {
  it('are emptied in their fixed order whatever order their modules were loaded in, and only those loaded', async () => {
    vi.resetModules();
    const { resetSessionStores, resetWithSession } = await import('./sessionStores');
    const order: string[] = [];
    resetWithSession('emojis', () => order.push('emojis'));
    resetWithSession('servers', () => order.push('servers'));
    resetWithSession('messages', () => order.push('messages'));

    resetSessionStores();
    expect(order).toEqual(['messages', 'servers', 'emojis']);
  });
});
