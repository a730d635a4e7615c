import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Notification } from '../state/records';
import { installFakeHost } from './testHost';

const mention: Notification = {
  id: 'n1',
  type: 'channelTag',
  rawType: 'ChannelTag',
  friendshipId: null,
  serverId: 's1',
  serverName: ' Ekip ',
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
  body: 'selam   @Ada\nnasılsın',
  preview: 'selam   @Ada\nnasılsın',
  isRead: false,
  createdAt: '2026-12-15T10:00:00.000Z',
  readAt: null,
};

afterEach(() => {
  delete window.qt;
  delete window.QWebChannel;
  vi.resetModules();
});

describe('operating-system notification texts', () => {
  it('title the actor and the place, and prefix the channel or conversation', async () => {
    const { osNotificationBody, osNotificationTitle } = await import('./osNotifications');
    const cases: Array<[Partial<Notification>, string, string]> = [
      [{}, 'Bora · Ekip', '#genel: selam @Ada nasılsın'],
      [{ actorDisplayName: '  ' }, 'Ekip', '#genel: selam @Ada nasılsın'],
      [
        { conversationName: 'Proje', channelName: null, serverName: null, body: null, title: 'Yeni mesaj' },
        'Bora · Proje',
        'Proje: Yeni mesaj',
      ],
      [{ serverName: null, channelName: null, body: null, title: null, actorDisplayName: null }, 'Mirvest', 'Yeni bildirim'],
    ];
    for (const [change, title, body] of cases) {
      const notification = { ...mention, ...change };
      expect(osNotificationTitle(notification)).toBe(title);
      expect(osNotificationBody(notification)).toBe(body);
    }
  });

  it('cut a long body to 179 characters and an ellipsis, without splitting a character', async () => {
    const { osNotificationBody } = await import('./osNotifications');
    const long = osNotificationBody({ ...mention, body: 'a'.repeat(300) });
    expect(Array.from(long)).toHaveLength(180);
    expect(long.startsWith('#genel: aaa')).toBe(true);
    expect(long.endsWith('a…')).toBe(true);
    // A space at the cut is dropped before the ellipsis.
    const spaced = osNotificationBody({ ...mention, channelName: null, body: `${'b'.repeat(178)} tail and more text here` });
    expect(spaced).toBe(`${'b'.repeat(178)}…`);
    const emoji = osNotificationBody({ ...mention, channelName: null, body: '😀'.repeat(200) });
    expect(emoji).toBe(`${'😀'.repeat(179)}…`);
  });

  it('accept a click payload only when it is one of ours', async () => {
    const { readNotificationPayload } = await import('./osNotifications');
    for (const value of [null, 'x', [], { kind: 'other', notificationId: 'n1' }, { kind: 'notification', notificationId: 7 }]) {
      expect(readNotificationPayload(value)).toBeNull();
    }
    expect(readNotificationPayload({ kind: 'notification', notificationId: 'n1', serverId: 's1', channelId: 5 })).toEqual({
      kind: 'notification',
      notificationId: 'n1',
      friendshipId: null,
      serverId: 's1',
      channelId: null,
      messageId: null,
      conversationId: null,
      conversationMessageId: null,
    });
  });
});

describe('showing through the host', () => {
  let window_: { focused: boolean; visible: boolean; minimized: boolean };
  let permission: boolean;
  let shown: unknown[];
  let calls: string[];
  let host: ReturnType<typeof installFakeHost>;

  beforeEach(() => {
    window_ = { focused: false, visible: true, minimized: true };
    permission = true;
    shown = [];
    calls = [];
    host = installFakeHost((_kind, name, args) => {
      calls.push(name);
      switch (name) {
        case 'window.isFocused':
          return { ok: true, payload: window_.focused };
        case 'window.isVisible':
          return { ok: true, payload: window_.visible };
        case 'window.isMinimized':
          return { ok: true, payload: window_.minimized };
        case 'notification.isPermissionGranted':
          return { ok: true, payload: permission };
        case 'notification.requestPermission':
          return { ok: true, payload: permission ? 'granted' : 'denied' };
        case 'notification.show':
          shown.push(args);
          return { ok: true, payload: null };
        default:
          return { ok: true, payload: null };
      }
    });
  });

  it('shows a notification only while the window is not in front and permission is granted', async () => {
    const notifications = await import('./osNotifications');
    await notifications.bootstrapNotifications(() => {});
    await notifications.showOsNotification(mention);
    expect(shown).toEqual([
      {
        title: 'Bora · Ekip',
        body: '#genel: selam @Ada nasılsın',
        autoCancel: true,
        actionTypeId: 'mirvest-notification-actions',
        extra: expect.objectContaining({ kind: 'notification', notificationId: 'n1', serverId: 's1', messageId: 'm1' }),
      },
    ]);

    window_ = { focused: true, visible: true, minimized: false };
    await notifications.showOsNotification(mention);
    expect(shown).toHaveLength(1);

    window_ = { focused: false, visible: false, minimized: false };
    permission = false;
    await notifications.showOsNotification(mention);
    expect(shown).toHaveLength(1);
    expect(calls).toContain('notification.requestPermission');
  });

  it('brings the window forward and opens the target on a click, only while a handler is set', async () => {
    const notifications = await import('./osNotifications');
    await notifications.bootstrapNotifications(() => {});
    const opened: unknown[] = [];
    const click = {
      actionTypeId: 'mirvest-notification-actions',
      actionId: 'default',
      extra: { kind: 'notification', notificationId: 'n1', serverId: 's1' },
    };

    host.emit('notification://action', click);
    await vi.waitFor(() => expect(calls).toContain('notification.registerActionTypes'));
    expect(calls).not.toContain('window.unminimize');

    notifications.setNotificationClickHandler((payload) => {
      opened.push(payload);
    });
    calls = [];
    host.emit('notification://action', { ...click, extra: { kind: 'notification' } });
    host.emit('notification://action', click);
    await vi.waitFor(() => expect(opened).toHaveLength(1));
    expect(opened[0]).toMatchObject({ notificationId: 'n1', serverId: 's1', channelId: null });
    expect(calls.filter((name) => name.startsWith('window.') && name !== 'window.isMinimized')).toEqual([
      'window.unminimize',
      'window.show',
      'window.setFocus',
      'window.requestUserAttention',
    ]);
  });
});
