import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { useServerStore } from '../state/serverStore';
import { useToastStore } from '../state/toastStore';
import { moveLayoutItem, topLevelEntries } from './channelLayout';
import { createLayoutItem, saveLayout } from './sidebarActions';
import { category, channel } from './testRecords';

const start = {
  categories: [category('A', 1)],
  channels: [channel('lobby', null, 0), channel('a1', 'A', 0), channel('rules', null, 2)],
};

function topLevelIds(): string[] {
  const state = useServerStore.getState();
  return topLevelEntries(state.categories.s1 ?? [], state.channels.s1 ?? []).map((entry) => entry.item.id);
}

beforeEach(() => {
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useServerStore.getState().setCategories('s1', start.categories);
  useServerStore.getState().setChannels('s1', start.channels);
});

describe('saving a layout', () => {
  it('shows the new order at once and sends every category and channel', async () => {
    const seen = stubFetch(() => ({ status: 204 }));
    const next = moveLayoutItem(start, { kind: 'channel', id: 'rules' }, { scope: 'top-level', index: 0 })!;
    const refresh = vi.fn(async () => {});
    const saving = saveLayout('s1', next, refresh);
    expect(topLevelIds()).toEqual(['rules', 'lobby', 'A']);
    expect(await saving).toBe(true);
    expect(seen[0]).toMatchObject({
      method: 'PUT',
      path: '/servers/s1/channels/layout',
      body: {
        categories: [{ id: 'A', position: 2 }],
        channels: [
          { id: 'lobby', categoryId: null, position: 1 },
          { id: 'a1', categoryId: 'A', position: 0 },
          { id: 'rules', categoryId: null, position: 0 },
        ],
      },
    });
    expect(refresh).not.toHaveBeenCalled();
  });

  it('puts the previous order back, says so and reloads when the save fails', async () => {
    stubFetch(() => ({ status: 500 }));
    const next = moveLayoutItem(start, { kind: 'channel', id: 'rules' }, { scope: 'top-level', index: 0 })!;
    const refresh = vi.fn(async () => {
      throw new Error('offline');
    });
    expect(await saveLayout('s1', next, refresh)).toBe(false);
    expect(topLevelIds()).toEqual(['lobby', 'A', 'rules']);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(useToastStore.getState().toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['error', 'The channel order could not be saved.'],
    ]);
  });
});

describe('creating a channel', () => {
  it('places the new channel at the chosen slot and saves the layout right after', async () => {
    const seen = stubFetch((request) =>
      request.method === 'POST' ? { body: channel('fresh', null, 9, { name: 'fresh' }) } : { status: 204 },
    );
    await createLayoutItem(
      's1',
      { kind: 'channel', categoryId: null, insertTarget: { scope: 'top-level', index: 1 } },
      { name: 'fresh', type: 'text', topic: '' },
      vi.fn(),
    );
    expect(seen.map((request) => `${request.method} ${request.path}`)).toEqual([
      'POST /servers/s1/channels',
      'PUT /servers/s1/channels/layout',
    ]);
    expect(seen[0].body).toEqual({ name: 'fresh', topic: null, type: 'text', categoryId: null });
    expect(topLevelIds()).toEqual(['lobby', 'fresh', 'A', 'rules']);
  });

  it('keeps the new channel when the layout save fails', async () => {
    stubFetch((request) => (request.method === 'POST' ? { body: channel('fresh', 'A', 0) } : { status: 500 }));
    const refresh = vi.fn(async () => {});
    await createLayoutItem(
      's1',
      { kind: 'channel', categoryId: 'A', insertTarget: { scope: 'category', categoryId: 'A', index: 0 } },
      { name: 'fresh', type: 'text', topic: '' },
      refresh,
    );
    expect(useServerStore.getState().channels.s1.some((item) => item.id === 'fresh')).toBe(true);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('reports a failed create and changes nothing', async () => {
    stubFetch(() => ({ status: 500 }));
    await expect(
      createLayoutItem(
        's1',
        { kind: 'category', categoryId: null, insertTarget: { scope: 'top-level', index: 0 } },
        { name: 'x', type: 'text', topic: '' },
        vi.fn(),
      ),
    ).rejects.toBeTruthy();
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['The category could not be created.']);
    expect(topLevelIds()).toEqual(['lobby', 'A', 'rules']);
  });
});
