import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { translate } from '../i18n';
import { useNotificationStore } from '../state/notificationStore';
import type { Notification } from '../state/records';
import { useSettingsStore } from '../state/settingsStore';
import { NotificationBell } from './NotificationCentre';
import { notificationContext, notificationHeadline, notificationInitial, notificationPreview } from './notificationEntries';

const base: Notification = {
  id: 'n1',
  type: 'channelTag',
  rawType: 'ChannelTag',
  friendshipId: null,
  serverId: 's1',
  serverName: 'Ekip',
  channelId: 'c1',
  channelName: 'genel',
  messageId: 'm1',
  conversationId: null,
  conversationName: null,
  conversationMessageId: null,
  actorId: 'u2',
  actorDisplayName: 'Bora',
  actorAvatarUrl: null,
  title: null,
  body: null,
  preview: null,
  isRead: false,
  createdAt: new Date().toISOString(),
  readAt: null,
};

const unread = (count: number): Notification[] =>
  Array.from({ length: count }, (_, i) => ({ ...base, id: `n${i}`, createdAt: new Date(Date.now() - i * 1000).toISOString() }));

beforeEach(() => useSettingsStore.setState({ localePreference: 'en' }));
afterEach(() => {
  cleanup();
  useNotificationStore.getState().reset();
  vi.unstubAllGlobals();
});

describe('notification entries', () => {
  it('read their headline, preview, initial and context by the kind and what is known', () => {
    const t = translate;
    const cases: Array<[Partial<Notification>, string, string]> = [
      [{}, 'Bora mentioned you', 'Open the notification to see the latest chat details.'],
      [{ title: '  Custom  ', body: ' hi ' }, 'Custom', 'hi'],
      [{ type: 'reply', actorDisplayName: null }, 'Someone replied to your message', 'Open the notification to see the details.'],
      [{ type: 'conversation', conversationName: 'Proje' }, 'Proje', 'Open the notification to see the details.'],
      [{ type: 'conversationVoicePing' }, 'Voice conversation invite', 'Open the notification to see the details.'],
      [{ type: 'system', actorDisplayName: null }, 'New notification', 'Open the notification to see the details.'],
    ];
    for (const [change, headline, preview] of cases) {
      const notification = { ...base, ...change };
      expect(notificationHeadline(notification, t)).toBe(headline);
      expect(notificationPreview(notification, t)).toBe(preview);
    }
    expect(notificationInitial({ ...base, actorDisplayName: ' ', serverName: 'ekip' })).toBe('E');
    expect(notificationInitial({ ...base, actorDisplayName: null, serverName: null, channelName: null })).toBe('M');
    expect(notificationContext({ ...base, serverName: null, channelName: null }, { serverName: 'Known', channelName: 'x' })).toBe(
      'Known • #x',
    );
    expect(notificationContext({ ...base, serverName: null, channelName: null }, { serverName: null, channelName: null })).toBe(
      'Bilinmeyen sunucu',
    );
  });
});

describe('the bell and the centre', () => {
  it('caps the badge at 99+, lists newest first, marks all read, and closes on Escape', async () => {
    const sent: unknown[] = [];
    stubFetch((request) => {
      sent.push(request.body);
      return { status: 204 };
    });
    useNotificationStore.getState().setNotifications(unread(100));
    render(<NotificationBell onOpenTarget={() => Promise.resolve()} />);
    expect(screen.getByRole('button', { name: 'Bildirimleri aç' }).textContent).toContain('99+');

    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    const dialog = await screen.findByRole('dialog', { name: 'Notifications' }, { timeout: 10_000 });
    expect(dialog.textContent).toContain('100 unread');
    expect(dialog.querySelector('[data-notification-id]')?.getAttribute('data-notification-id')).toBe('n0');

    // Looked up by text: role queries over 150 entries are slow in a simulated DOM.
    const markAll = Array.from(dialog.querySelectorAll('button')).find((button) => button.textContent === 'Mark as read')!;
    fireEvent.click(markAll);
    expect(useNotificationStore.getState().unreadCount).toBe(0);
    expect(markAll.disabled).toBe(true);
    await vi.waitFor(() => expect(sent).toContainEqual(expect.objectContaining({ markAll: true })));

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  }, 20_000);

  it('opening an entry closes the centre, marks it read and opens its target', async () => {
    stubFetch(() => ({ status: 204 }));
    useNotificationStore.getState().setNotifications(unread(2));
    const opened: string[] = [];
    render(<NotificationBell onOpenTarget={async (n) => void opened.push(n.id)} />);
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    await screen.findByRole('dialog', {}, { timeout: 10_000 });
    await act(async () => {
      fireEvent.click(document.querySelector('[data-notification-id="n1"]')!);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opened).toEqual(['n1']);
    expect(useNotificationStore.getState().unreadCount).toBe(1);

    useNotificationStore.getState().reset();
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    expect((await screen.findByRole('dialog', {}, { timeout: 10_000 })).textContent).toContain('No notifications');
  });
});
