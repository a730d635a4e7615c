import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { writeTokens } from '../api/tokenVault';
import { showOsNotification } from '../platform/osNotifications';
import { useAuthStore, withUserDefaults } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useMessageStore } from '../state/messageStore';
import { useNotificationStore } from '../state/notificationStore';
import { useReadStateStore } from '../state/readStateStore';
import { useRealtimeStore } from '../state/realtimeStore';
import type { Channel, ConversationMessage, ConversationSummary, Message, ServerMember } from '../state/records';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { selectMember, useServerStore } from '../state/serverStore';
import { useToastStore } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import {
  joinVoiceChannel,
  leaveVoiceChannel,
  refreshConversationVoiceParticipants,
  syncServerVoiceMuteState,
} from '../voice/voiceSession';
import { attachHubEvents, handleHubEvent, HUB_EVENT_NAMES, registerVoiceSession } from './hubEvents';
import { leaveChannel, leaveServer } from './signalr';
import { TYPING_EXPIRY_MS } from './typing';

vi.mock('./signalr', () => ({
  leaveChannel: vi.fn(async () => {}),
  leaveServer: vi.fn(async () => {}),
  stopSignalR: vi.fn(async () => {}),
  restartSignalR: vi.fn(async () => {}),
  onHubConnectionBuilt: vi.fn(),
}));
vi.mock('../voice/voiceSession', () => ({
  joinVoiceChannel: vi.fn(async () => {}),
  leaveVoiceChannel: vi.fn(async () => {}),
  syncServerVoiceMuteState: vi.fn(),
  refreshConversationVoiceParticipants: vi.fn(async () => {}),
}));
vi.mock('../api/serverSnapshot', () => ({ refreshServerSnapshot: vi.fn(async () => {}) }));
vi.mock('../platform/osNotifications', () => ({ showOsNotification: vi.fn() }));

registerVoiceSession({ joinVoiceChannel, leaveVoiceChannel, syncServerVoiceMuteState, refreshConversationVoiceParticipants });

const ME = 'me';

function message(id: string, changes: Partial<Message> = {}): Message {
  return {
    id,
    channelId: 'c1',
    authorId: 'u2',
    authorUsername: 'bora',
    authorDisplayName: 'Bora',
    authorAvatarUrl: null,
    content: `text ${id}`,
    createdAt: `2026-01-01T00:00:0${id.length}Z`,
    editedAt: null,
    isDeleted: false,
    replyTo: null,
    reactions: [],
    attachments: [],
    linkPreview: null,
    pinnedAt: null,
    ...changes,
  };
}

function conversationMessage(id: string, changes: Partial<ConversationMessage> = {}): ConversationMessage {
  const { channelId: _unused, ...fields } = message(id);
  return { ...fields, conversationId: 'k1', ...changes };
}

function member(userId: string, changes: Partial<ServerMember> = {}): ServerMember {
  return {
    userId,
    username: userId,
    displayName: userId.toUpperCase(),
    nickname: null,
    avatarUrl: null,
    status: 'online',
    roleIds: [],
    isMuted: false,
    isTextMuted: false,
    timedOutUntil: null,
    mentionsEnabled: true,
    joinedAt: '2026-01-01T00:00:00Z',
    isBot: false,
    ...changes,
  };
}

const channel = (id: string, type: Channel['type'], serverId = 's1'): Channel => ({
  id,
  serverId,
  name: id,
  type,
  topic: null,
  categoryId: null,
  position: 0,
});

const summary: ConversationSummary = {
  id: 'k1',
  type: 'direct',
  name: null,
  members: [{ userId: 'u2', username: 'bora', displayName: 'Bora', avatarUrl: null, status: 'online', isOwner: false }],
  lastMessage: null,
  lastMessageAt: null,
  updatedAt: '2026-01-01T00:00:00Z',
};

const unreadCount = (channelId: string) => useReadStateStore.getState().counts[channelId] ?? 0;
const timelineIds = (channelId = 'c1') =>
  useMessageStore
    .getState()
    .messages[channelId]?.toArray()
    .map((m) => m.id);
const myMember = () => selectMember(useServerStore.getState(), 's1', ME);

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
}

function resetStores() {
  for (const store of [
    useMessageStore,
    useServerStore,
    useConversationStore,
    useFriendsStore,
    useReadStateStore,
    useRealtimeStore,
    useNotificationStore,
    useWorkspaceStore,
  ])
    store.getState().reset();
  useVoiceStore.getState().resetAll();
  useToastStore.setState({ toasts: [] });
}

beforeEach(() => {
  resetStores();
  setVisibility('visible');
  writeTokens('access', 'refresh');
  useAuthStore.setState({ user: withUserDefaults({ id: ME, username: 'ada', displayName: 'Ada' }), isAuthenticated: true });
  const servers = useServerStore.getState();
  servers.setServers([
    {
      id: 's1',
      name: 'Lounge',
      ownerId: 'u2',
      iconUrl: null,
      backgroundUrl: null,
      memberCount: 2,
      createdAt: '',
      currentUserPermissions: [],
    },
  ]);
  servers.setChannels('s1', [channel('c1', 'text'), channel('c2', 'text'), channel('v1', 'voice')]);
  servers.setMembers('s1', [member(ME), member('u2')]);
  servers.setMemberDirectoryPage('s1', { members: [member(ME), member('u2')], nextCursor: null });
  servers.setActiveServer('s1');
  useMessageStore.getState().setMessages('c1', [message('m1'), message('m2')], false, 'm1');
  useConversationStore.getState().setConversationSummaries([summary]);
  useConversationStore.getState().setMessages('k1', [conversationMessage('k-m1')], false, 'k-m1');
  useFriendsStore.getState().applyOverview({
    friends: [
      {
        userId: 'u2',
        username: 'bora',
        displayName: 'Bora',
        avatarUrl: null,
        status: 'online',
        directConversationId: 'k1',
        friendsSince: '',
      },
    ],
    incomingRequests: [],
    outgoingRequests: [],
    blockedUsers: [],
    blockedByUsers: [],
  });
  vi.mocked(leaveChannel).mockClear();
  vi.mocked(leaveServer).mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('registration', () => {
  it('puts a handler for each of the 33 events on a new connection', () => {
    const on = vi.fn();
    attachHubEvents({ on } as never);
    expect(on).toHaveBeenCalledTimes(33);
    expect(new Set(on.mock.calls.map(([name]) => name))).toEqual(new Set(HUB_EVENT_NAMES));
    // The registered handler is the event handling itself.
    const [, newMessage] = on.mock.calls.find(([name]) => name === 'NewMessage')!;
    newMessage(message('m9', { channelId: 'c2' }));
    expect(timelineIds('c2')).toEqual(['m9']);
  });
});

describe('channel messages', () => {
  it.each([
    ['NewMessage appends', 'NewMessage', message('m3'), ['m1', 'm2', 'm3']],
    ['NewMessage twice leaves one copy', 'NewMessage', message('m2', { content: 'echo' }), ['m1', 'm2']],
    ['MessageUpdated replaces in place', 'MessageUpdated', message('m1', { content: 'edited', editedAt: 'x' }), ['m1', 'm2']],
    ['MessageUpdated of an unknown message adds nothing', 'MessageUpdated', message('m7'), ['m1', 'm2']],
    ['MessageDeleted removes', 'MessageDeleted', { channelId: 'c1', messageId: 'm1' }, ['m2']],
  ])('%s', (_name, event, payload, ids) => {
    handleHubEvent(event, payload);
    expect(timelineIds()).toEqual(ids);
  });

  it('an edit replaces the whole message; a repeated NewMessage keeps the first copy', () => {
    handleHubEvent('MessageUpdated', message('m1', { content: 'edited', editedAt: '2026-01-02T00:00:00Z' }));
    handleHubEvent('NewMessage', message('m1', { content: 'stale echo' }));
    expect(useMessageStore.getState().messages.c1.get('m1')).toMatchObject({
      content: 'edited',
      editedAt: '2026-01-02T00:00:00Z',
    });
  });

  it('a channel without a loaded timeline starts one', () => {
    handleHubEvent('NewMessage', message('m5', { channelId: 'c9' }));
    expect(timelineIds('c9')).toEqual(['m5']);
  });

  it('reaction updates set the list of the named message only', () => {
    const reactions = [{ kind: 'unicode', unicodeEmoji: '👍', count: 2, reactedByCurrentUser: true }];
    handleHubEvent('MessageReactionUpdated', { channelId: 'c1', messageId: 'm2', reactions });
    const timeline = useMessageStore.getState().messages.c1;
    expect(timeline.get('m2')!.reactions).toEqual(reactions);
    expect(timeline.get('m1')!.reactions).toEqual([]);
  });

  it('fills the optional parts a message left out, so views can rely on them', () => {
    handleHubEvent('NewMessage', { id: 'm8', channelId: 'c1', authorId: 'u2', createdAt: '2026-01-01T00:00:00Z', content: 'hi' });
    expect(useMessageStore.getState().messages.c1.get('m8')).toMatchObject({
      reactions: [],
      attachments: [],
      replyTo: null,
      editedAt: null,
      isDeleted: false,
      authorAvatarUrl: null,
    });
  });
});

describe('unread counting of NewMessage', () => {
  // [case, author, channel, viewport channel, at bottom, window visibility, workspace, count]
  it.each([
    ["someone else's in a channel not on screen", 'u2', 'c2', 'c1', true, 'visible', 'server', 1],
    ['the own user’s never counts', ME, 'c2', 'c1', true, 'visible', 'server', 0],
    ['on screen at the bottom is seen', 'u2', 'c1', 'c1', true, 'visible', 'server', 0],
    ['on screen but scrolled up counts', 'u2', 'c1', 'c1', false, 'visible', 'server', 1],
    ['on screen in a hidden window counts', 'u2', 'c1', 'c1', true, 'hidden', 'server', 1],
    ['behind the friends workspace counts', 'u2', 'c1', 'c1', true, 'visible', 'friends', 1],
  ] as const)('%s', (_name, authorId, channelId, viewport, atBottom, visibility, workspace, count) => {
    useReadStateStore.getState().setViewportState(viewport, atBottom);
    setVisibility(visibility);
    useWorkspaceStore.getState().setActiveWorkspace(workspace);
    handleHubEvent('NewMessage', message('m3', { authorId, channelId }));
    expect(unreadCount(channelId)).toBe(count);
  });

  it('marks the first unread message once and counts each new message once', () => {
    handleHubEvent('NewMessage', message('m3', { channelId: 'c2', createdAt: 'first' }));
    handleHubEvent('NewMessage', message('m3', { channelId: 'c2', createdAt: 'first' }));
    handleHubEvent('NewMessage', message('m4', { channelId: 'c2', createdAt: 'second' }));
    const state = useReadStateStore.getState();
    expect(state.counts.c2).toBe(2);
    expect(state.firstUnreadMessageId.c2).toBe('m3');
    expect(state.firstUnreadAt.c2).toBe('first');
  });
});

describe('conversation messages', () => {
  const ids = () =>
    useConversationStore
      .getState()
      .messages.k1.toArray()
      .map((m) => [m.id, m.content]);

  it.each([
    [
      'ConversationMessageCreated appends',
      'ConversationMessageCreated',
      conversationMessage('k-m2'),
      [
        ['k-m1', 'text k-m1'],
        ['k-m2', 'text k-m2'],
      ],
    ],
    [
      'ConversationMessageCreated twice keeps one',
      'ConversationMessageCreated',
      conversationMessage('k-m1', { content: 'x' }),
      [['k-m1', 'text k-m1']],
    ],
    [
      'ConversationMessageUpdated replaces',
      'ConversationMessageUpdated',
      conversationMessage('k-m1', { content: 'edited' }),
      [['k-m1', 'edited']],
    ],
    ['ConversationMessageDeleted removes', 'ConversationMessageDeleted', { conversationId: 'k1', messageId: 'k-m1' }, []],
  ])('%s', (_name, event, payload, expected) => {
    handleHubEvent(event, payload);
    expect(ids()).toEqual(expected);
  });

  it('sets reactions and never counts unread', () => {
    const reactions = [
      {
        kind: 'custom',
        customEmoji: { id: 'e1', name: 'wave', imageUrl: '/e1', isAnimated: false },
        count: 1,
        reactedByCurrentUser: false,
      },
    ];
    handleHubEvent('ConversationMessageReactionUpdated', { conversationId: 'k1', messageId: 'k-m1', reactions });
    handleHubEvent('ConversationMessageCreated', conversationMessage('k-m2'));
    expect(useConversationStore.getState().messages.k1.get('k-m1')!.reactions).toEqual(reactions);
    expect(useReadStateStore.getState().counts).toEqual({});
  });

  it('ConversationUpdated reloads the summary; a failed reload leaves it', async () => {
    const renamed = { ...summary, name: 'Renamed' };
    const seen = stubFetch((request) => (request.path === '/conversations/k1' ? { body: renamed } : { status: 500 }));
    handleHubEvent('ConversationUpdated', { conversationId: 'k1' });
    await vi.waitFor(() => expect(useConversationStore.getState().summaries.k1.name).toBe('Renamed'));
    expect(seen.map((r) => [r.method, r.path])).toEqual([['GET', '/conversations/k1']]);

    stubFetch(() => ({ status: 503 }));
    const before = useConversationStore.getState();
    handleHubEvent('ConversationUpdated', { conversationId: 'k1' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(useConversationStore.getState()).toBe(before);
  });

  it('an id in an event cannot change the path of its reload', async () => {
    const seen = stubFetch(() => ({ status: 404 }));
    handleHubEvent('ConversationUpdated', { conversationId: '../users/me' });
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    expect(seen[0].path).toBe('/conversations/..%2Fusers%2Fme');
  });
});

describe('typing', () => {
  const typing = (scope: string) => useRealtimeStore.getState().typing[scope]?.map((entry) => entry.userId) ?? [];

  it('an entry lives 3000 ms after the latest event of that user and scope', () => {
    vi.useFakeTimers();
    const event = { channelId: 'c1', userId: 'u2', username: 'bora', displayName: 'Bora' };
    handleHubEvent('TypingStarted', event);
    for (let second = 0; second < 5; second++) {
      vi.advanceTimersByTime(1000);
      handleHubEvent('TypingStarted', event);
    }
    expect(typing('c1')).toEqual(['u2']);
    vi.advanceTimersByTime(TYPING_EXPIRY_MS - 1);
    expect(typing('c1')).toEqual(['u2']);
    vi.advanceTimersByTime(1);
    expect(typing('c1')).toEqual([]);
  });

  it('keeps users and scopes apart, the own user included, and conversations under their id', () => {
    vi.useFakeTimers();
    handleHubEvent('TypingStarted', { channelId: 'c1', userId: 'u2', username: 'bora', displayName: 'Bora' });
    vi.advanceTimersByTime(2000);
    handleHubEvent('TypingStarted', { channelId: 'c1', userId: ME, username: 'ada', displayName: 'Ada' });
    handleHubEvent('ConversationTypingStarted', { conversationId: 'k1', userId: 'u2', username: 'bora', displayName: 'Bora' });
    expect(useRealtimeStore.getState().typing.k1).toEqual([
      { channelId: 'k1', userId: 'u2', username: 'bora', displayName: 'Bora' },
    ]);
    vi.advanceTimersByTime(1000);
    expect(typing('c1')).toEqual([ME]);
    expect(typing('k1')).toEqual(['u2']);
    vi.advanceTimersByTime(2000);
    expect(typing('c1')).toEqual([]);
    expect(typing('k1')).toEqual([]);
  });
});

describe('people and presence', () => {
  it('PresenceChanged reaches both member lists of every server; FriendPresenceChanged the friend too', () => {
    useServerStore.getState().setMembers('s2', [member('u2')]);
    handleHubEvent('PresenceChanged', { userId: 'u2', status: 'dnd' });
    const servers = useServerStore.getState();
    expect([selectMember(servers, 's1', 'u2')?.status, selectMember(servers, 's2', 'u2')?.status]).toEqual(['dnd', 'dnd']);
    expect(servers.memberDirectory.s1.get('u2')?.status).toBe('dnd');
    expect(useFriendsStore.getState().friends[0].status).toBe('online');

    handleHubEvent('FriendPresenceChanged', { userId: 'u2', status: 'idle' });
    expect(useFriendsStore.getState().friends[0].status).toBe('idle');
    expect(selectMember(useServerStore.getState(), 's2', 'u2')?.status).toBe('idle');
  });

  it('an unknown presence value is kept as offline', () => {
    handleHubEvent('PresenceChanged', { userId: 'u2', status: 'busy' });
    expect(selectMember(useServerStore.getState(), 's1', 'u2')?.status).toBe('offline');
  });

  it('the profile fan-out reaches every store that shows the person', () => {
    useMessageStore.getState().setMessages(
      'c2',
      [
        message('r1', {
          authorId: ME,
          replyTo: { authorId: 'u2', authorDisplayName: 'Bora', authorAvatarUrl: null, content: 'q', isDeleted: false },
        }),
      ],
      false,
      null,
    );
    useVoiceStore.getState().upsertChannelParticipant('v1', {
      userId: 'u2',
      displayName: 'Bora',
      avatarUrl: null,
      isMuted: false,
      isSpeaking: false,
      isScreenSharing: false,
      screenShareLabel: null,
    });
    handleHubEvent('UserProfileUpdated', { userId: 'u2', displayName: 'Bora B', avatarUrl: '/a.png', username: 'borab' });

    expect(selectMember(useServerStore.getState(), 's1', 'u2')).toMatchObject({
      displayName: 'Bora B',
      avatarUrl: '/a.png',
      username: 'borab',
    });
    expect(useServerStore.getState().memberDirectory.s1.get('u2')).toMatchObject({ displayName: 'Bora B' });
    expect(useMessageStore.getState().messages.c1.get('m1')).toMatchObject({
      authorDisplayName: 'Bora B',
      authorAvatarUrl: '/a.png',
      authorUsername: 'borab',
    });
    expect(useMessageStore.getState().messages.c2.get('r1')!.replyTo).toMatchObject({
      authorDisplayName: 'Bora B',
      authorAvatarUrl: '/a.png',
    });
    expect(useFriendsStore.getState().friends[0]).toMatchObject({
      displayName: 'Bora B',
      avatarUrl: '/a.png',
      username: 'borab',
    });
    expect(useConversationStore.getState().summaries.k1.members[0]).toMatchObject({ displayName: 'Bora B', username: 'borab' });
    expect(useConversationStore.getState().messages.k1.get('k-m1')).toMatchObject({ authorDisplayName: 'Bora B' });
    expect(useVoiceStore.getState().channelParticipants.v1[0]).toMatchObject({ displayName: 'Bora B', avatarUrl: '/a.png' });
    expect(useAuthStore.getState().user).toMatchObject({ displayName: 'Ada' });
  });

  it('the own profile also updates the signed-in user, stored; a missing username keeps the old one', () => {
    handleHubEvent('UserProfileUpdated', { userId: ME, displayName: 'Ada L', avatarUrl: null });
    expect(useAuthStore.getState().user).toMatchObject({ displayName: 'Ada L', username: 'ada', avatarUrl: null });
    expect(JSON.parse(localStorage.getItem('user')!)).toMatchObject({ displayName: 'Ada L', username: 'ada' });
    expect(myMember()).toMatchObject({ displayName: 'Ada L', username: ME });
  });

  it('friendship events reload the overview (and the direct conversation); FriendshipRemoved drops the friend first', async () => {
    const overview = {
      friends: [],
      incomingRequests: [{ friendshipId: 'f9', user: { userId: 'u3' }, createdAt: '' }],
      outgoingRequests: [],
      blockedUsers: [],
      blockedByUsers: [],
    };
    let answer: { status?: number; body?: unknown } = { status: 500 };
    const seen = stubFetch((request) => (request.path === '/friends' ? answer : { body: { ...summary, name: 'Direct' } }));

    handleHubEvent('FriendshipRemoved', { userId: 'u2' });
    expect(useFriendsStore.getState().friends).toEqual([]);
    await vi.waitFor(() => expect(seen).toHaveLength(1));

    answer = { body: overview };
    handleHubEvent('FriendshipUpdated', { directConversationId: 'k1' });
    await vi.waitFor(() => expect(useConversationStore.getState().summaries.k1.name).toBe('Direct'));
    expect(useFriendsStore.getState().incomingRequests).toHaveLength(1);
    handleHubEvent('UserBlockUpdated', undefined);
    await vi.waitFor(() => expect(seen).toHaveLength(4));
    expect(seen.map((r) => r.path)).toEqual(['/friends', '/friends', '/conversations/k1', '/friends']);
  });
});

describe('servers and membership', () => {
  it.each(['ChannelLayoutChanged', 'ServerRolesChanged', 'ServerMembersChanged', 'ServerUpdated'])(
    '%s refreshes that server',
    (event) => {
      vi.mocked(refreshServerSnapshot).mockClear();
      handleHubEvent(event, { serverId: 's1' });
      expect(refreshServerSnapshot).toHaveBeenCalledExactlyOnceWith('s1');
    },
  );

  it('a failing refresh is dropped silently', async () => {
    vi.mocked(refreshServerSnapshot).mockRejectedValueOnce(new Error('offline'));
    const error = vi.spyOn(console, 'error');
    handleHubEvent('ServerUpdated', { serverId: 's1' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(error).not.toHaveBeenCalled();
  });

  it('ServerRemoved while talking in one of its voice channels: leaves the room, then the channel and server groups, and drops the server', async () => {
    useVoiceStore.getState().setActiveChannel('v1');
    useServerStore.getState().setActiveChannel('v1');
    const order: string[] = [];
    vi.mocked(leaveVoiceChannel).mockImplementationOnce(async () => void order.push('voice'));
    vi.mocked(leaveChannel).mockImplementation(async (id) => void order.push(`channel ${id}`));
    vi.mocked(leaveServer).mockImplementation(async (id) => void order.push(`server ${id}`));
    handleHubEvent('ServerRemoved', { serverId: 's1' });
    const servers = useServerStore.getState();
    expect(servers.servers).toEqual([]);
    expect([servers.activeServerId, servers.activeChannelId, servers.activeTextChannelId]).toEqual([null, null, null]);
    expect(servers.channels.s1).toBeUndefined();
    // Both the voice channel on screen and the text channel whose group is held are left.
    await vi.waitFor(() => expect(order).toEqual(['voice', 'channel v1', 'channel c1', 'server s1']));
  });

  it('ServerRemoved of a server the user is not looking at keeps the active ids and leaves no channel', async () => {
    useServerStore.getState().setChannels('s2', [channel('x1', 'text', 's2')]);
    handleHubEvent('ServerRemoved', { serverId: 's2' });
    await vi.waitFor(() => expect(leaveServer).toHaveBeenCalledWith('s2'));
    expect(leaveChannel).not.toHaveBeenCalled();
    expect(useServerStore.getState().activeChannelId).toBe('c1');
  });

  it.each([
    ['another member', { serverId: 's1', userId: 'u2', isActive: true }, false],
    ['the own user, lifted', { serverId: 's1', userId: ME, isActive: false }, false],
    ['the own user, banned', { serverId: 's1', userId: ME, isActive: true }, true],
  ])('ServerBanStateChanged for %s', (_name, payload, removed) => {
    const before = useServerStore.getState();
    handleHubEvent('ServerBanStateChanged', payload);
    if (removed) expect(useServerStore.getState().servers).toEqual([]);
    else expect(useServerStore.getState()).toBe(before);
  });

  it('mute, text mute and timeout land on the right member', () => {
    handleHubEvent('ServerMuteStateChanged', { serverId: 's1', isMuted: true });
    handleHubEvent('ServerTextMuteStateChanged', { serverId: 's1', isTextMuted: true });
    handleHubEvent('ServerTimeoutStateChanged', { serverId: 's1', userId: 'u2', timedOutUntil: '2026-02-01T00:00:00Z' });
    expect(myMember()).toMatchObject({ isMuted: true, isTextMuted: true, timedOutUntil: null });
    expect(useServerStore.getState().memberDirectory.s1.get(ME)).toMatchObject({ isMuted: true, isTextMuted: true });
    expect(selectMember(useServerStore.getState(), 's1', 'u2')).toMatchObject({
      isMuted: false,
      timedOutUntil: '2026-02-01T00:00:00Z',
    });
    expect(syncServerVoiceMuteState).toHaveBeenCalledWith('s1', true);
    handleHubEvent('ServerTimeoutStateChanged', { serverId: 's1', userId: 'u2', timedOutUntil: null });
    expect(selectMember(useServerStore.getState(), 's1', 'u2')?.timedOutUntil).toBeNull();
  });

  it('a forced voice move only applies to the open voice channel; a failure is logged and shown', async () => {
    vi.mocked(joinVoiceChannel).mockClear();
    handleHubEvent('VoiceChannelMoveRequested', { fromChannelId: 'v1', toChannelId: 'v2' });
    expect(joinVoiceChannel).not.toHaveBeenCalled();

    useVoiceStore.getState().setActiveChannel('v1');
    vi.mocked(joinVoiceChannel).mockRejectedValueOnce(new Error('full'));
    const warn = vi.spyOn(console, 'warn');
    handleHubEvent('VoiceChannelMoveRequested', { fromChannelId: 'v1', toChannelId: 'v2' });
    expect(joinVoiceChannel).toHaveBeenCalledWith('v2');
    await vi.waitFor(() =>
      expect(useToastStore.getState().toasts).toEqual([
        expect.objectContaining({ type: 'error', message: 'The voice channel could not be changed.' }),
      ]),
    );
    expect(warn).toHaveBeenCalledWith('[signalr] forced voice move failed');
  });

  it('PlatformAccessRevoked signs the user out', async () => {
    handleHubEvent('PlatformAccessRevoked', undefined);
    await vi.waitFor(() => expect(useAuthStore.getState().isAuthenticated).toBe(false));
    expect(useServerStore.getState().servers).toEqual([]);
  });
});

describe('voice presence', () => {
  const participant = (userId: string, displayName: string) => ({
    userId,
    displayName,
    avatarUrl: null,
    isMuted: false,
    isSpeaking: false,
    isScreenSharing: false,
    screenShareLabel: null,
  });

  it('joined upserts by user (no duplicates), left removes; the live session follows only its own channel', () => {
    handleHubEvent('VoiceStateChanged', {
      action: 'joined',
      channelId: 'v1',
      userId: 'u2',
      displayName: 'Bora',
      avatarUrl: null,
    });
    handleHubEvent('VoiceStateChanged', { action: 'joined', channelId: 'v1', userId: 'u2', displayName: 'Bora B' });
    handleHubEvent('VoiceStateChanged', { action: 'joined', channelId: 'v1', userId: 'u3' });
    expect(useVoiceStore.getState().channelParticipants.v1).toEqual([participant('u2', 'Bora B'), participant('u3', 'u3')]);
    expect(useVoiceStore.getState().participants).toEqual([]);

    useVoiceStore.getState().setActiveChannel('v1');
    handleHubEvent('VoiceStateChanged', { action: 'joined', channelId: 'v1', userId: 'u4', displayName: 'Cem' });
    expect(useVoiceStore.getState().participants).toEqual([participant('u4', 'Cem')]);
    handleHubEvent('VoiceStateChanged', { action: 'left', channelId: 'v1', userId: 'u4' });
    expect(useVoiceStore.getState().participants).toEqual([]);
    expect(useVoiceStore.getState().channelParticipants.v1.map((p) => p.userId)).toEqual(['u2', 'u3']);
  });

  it('a joined snapshot of someone already in the live room keeps the flags the room reported', () => {
    useVoiceStore.getState().setActiveChannel('v1');
    useVoiceStore.getState().addParticipant({ ...participant('u2', 'Bora'), isMuted: true, isSpeaking: true });
    useVoiceStore.getState().addParticipant({ ...participant('u3', 'Cem'), isSpeaking: true });
    handleHubEvent('VoiceStateChanged', { action: 'joined', channelId: 'v1', userId: 'u2', displayName: 'Bora B' });
    const expected = [
      { ...participant('u2', 'Bora B'), isMuted: true, isSpeaking: true },
      { ...participant('u3', 'Cem'), isSpeaking: true },
    ];
    expect(useVoiceStore.getState().participants).toEqual(expected);
    expect(useVoiceStore.getState().channelParticipants.v1).toEqual(expected);
  });

  it('conversation calls change the live session only in conversation scope for that conversation', () => {
    useVoiceStore.getState().setActiveChannel('k1');
    handleHubEvent('ConversationVoiceStateChanged', {
      action: 'joined',
      conversationId: 'k1',
      userId: 'u2',
      displayName: 'Bora',
    });
    expect(useVoiceStore.getState().conversationParticipants.k1).toEqual([participant('u2', 'Bora')]);
    expect(useVoiceStore.getState().participants).toEqual([]);
    useVoiceStore.getState().setActiveConversation('k1');
    handleHubEvent('ConversationVoiceStateChanged', { action: 'joined', conversationId: 'k1', userId: 'u3', displayName: 'Cem' });
    expect(useVoiceStore.getState().participants).toEqual([participant('u3', 'Cem')]);
    handleHubEvent('ConversationVoiceStateChanged', { action: 'left', conversationId: 'k1', userId: 'u3' });
    expect(useVoiceStore.getState().participants).toEqual([]);
    expect(useVoiceStore.getState().conversationParticipants.k1).toEqual([participant('u2', 'Bora')]);
  });

  it.each([
    ['names given', { actorDisplayName: ' Bora ', conversationName: ' Team ' }, 'Bora is inviting you to voice chat for Team'],
    [
      'no conversation name',
      { actorDisplayName: 'Bora', conversationName: '  ' },
      'Bora is inviting you to voice chat for voice chat',
    ],
    ['no actor name', { conversationName: 'Team' }, 'Unknown is inviting you to voice chat for Team'],
  ])('a voice ping with %s shows the invitation', async (_name, names, text) => {
    stubFetch(() => ({ status: 500 }));
    handleHubEvent('ConversationVoicePingReceived', { conversationId: 'k1', actorUserId: 'u2', ...names });
    expect(useToastStore.getState().toasts).toEqual([expect.objectContaining({ type: 'info', message: text })]);
  });

  it('the own voice ping is ignored', () => {
    const seen = stubFetch();
    handleHubEvent('ConversationVoicePingReceived', { conversationId: 'k1', actorUserId: ME, actorDisplayName: 'Ada' });
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(seen).toEqual([]);
  });
});

describe('notifications', () => {
  const raw = (changes: Record<string, unknown> = {}) => ({
    id: 'n1',
    type: 'user_tagged',
    channelId: 'c1',
    messageId: 'm2',
    actor: { userId: 'u2', displayName: 'Bora', avatarUrl: null },
    body: 'secret words',
    isRead: false,
    createdAt: '2026-01-01T00:00:00Z',
    ...changes,
  });

  beforeEach(() => {
    useNotificationStore.getState().applyCenterSnapshot({ notifications: [], channelTagCounts: { c1: 1 }, unreadCount: 0 });
    vi.mocked(showOsNotification).mockClear();
  });

  it('a mention in the channel on screen never reaches the list; the service is told it is read', async () => {
    const seen = stubFetch();
    handleHubEvent('NotificationCreated', raw());
    const state = useNotificationStore.getState();
    expect(state.notifications).toEqual([]);
    expect(state.unreadCount).toBe(0);
    expect(showOsNotification).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    expect(seen[0]).toMatchObject({ method: 'POST', path: '/notifications/read', body: { notificationIds: ['n1'] } });
  });

  it.each([
    ['the window is hidden', () => setVisibility('hidden')],
    ['the friends workspace is shown', () => useWorkspaceStore.getState().setActiveWorkspace('friends')],
    ['another channel is on screen', () => useServerStore.getState().setActiveChannel('c2')],
  ])('a mention in the active channel is listed and unread when %s', (_name, arrange) => {
    const seen = stubFetch();
    arrange();
    handleHubEvent('NotificationCreated', raw());
    const state = useNotificationStore.getState();
    expect(state.notifications.map((n) => [n.id, n.isRead])).toEqual([['n1', false]]);
    expect(state.unreadCount).toBe(1);
    expect(showOsNotification).toHaveBeenCalledWith(expect.objectContaining({ id: 'n1', type: 'channelTag' }));
    expect(seen).toEqual([]);
  });

  it('a message in the open conversation is read at once, but only while the window shows it', async () => {
    useWorkspaceStore.getState().setActiveWorkspace('friends');
    useConversationStore.getState().setActiveConversation('k1');
    useNotificationStore.getState().upsertNotification({
      ...(await import('../state/notificationNormalize')).normalizeNotification(
        raw({ id: 'n0', type: 'conversation_message_received', channelId: null, conversationId: 'k1' }),
      )!,
    });
    const seen = stubFetch();
    handleHubEvent(
      'NotificationCreated',
      raw({ id: 'n2', type: 'conversation_message_received', channelId: null, conversationId: 'k1' }),
    );
    expect(useNotificationStore.getState().notifications.map((n) => [n.id, n.isRead])).toEqual([['n0', true]]);
    await vi.waitFor(() => expect(seen.map((r) => r.body)).toEqual([{ notificationIds: ['n2'] }]));

    setVisibility('hidden');
    handleHubEvent(
      'NotificationCreated',
      raw({ id: 'n3', type: 'conversation_message_received', channelId: null, conversationId: 'k1' }),
    );
    expect(useNotificationStore.getState().notifications.map((n) => [n.id, n.isRead])).toEqual([
      ['n3', false],
      ['n0', true],
    ]);
  });

  it('the own action is ignored; a friend request also reloads the friends', async () => {
    const seen = stubFetch(() => ({ status: 500 }));
    handleHubEvent('NotificationCreated', raw({ actor: { userId: ME } }));
    expect(useNotificationStore.getState().notifications).toEqual([]);
    handleHubEvent(
      'NotificationCreated',
      raw({ id: 'n4', type: 'friend_request_received', channelId: null, friendshipId: 'f1' }),
    );
    expect(useNotificationStore.getState().unreadCount).toBe(1);
    await vi.waitFor(() => expect(seen.map((r) => r.path)).toEqual(['/friends']));
  });

  it.each([
    [
      'both given',
      {
        unreadCount: 4,
        channelTagCounts: [
          { channelId: 'c2', count: 2 },
          { channelId: 'c3', count: 0 },
        ],
      },
      4,
      { c2: 2 },
    ],
    ['no unread count', { channelTagCounts: { c2: 1 } }, 0, { c2: 1 }],
    ['nothing usable', { unreadCount: 'many', channelTagCounts: 'x' }, 0, {}],
  ])('NotificationCountsUpdated with %s', (_name, payload, count, tags) => {
    handleHubEvent('NotificationCountsUpdated', payload);
    expect(useNotificationStore.getState()).toMatchObject({ unreadCount: count, channelTagCounts: tags, hydrated: true });
  });
});

describe('malformed payloads', () => {
  const stores = [
    useMessageStore,
    useServerStore,
    useConversationStore,
    useFriendsStore,
    useReadStateStore,
    useRealtimeStore,
    useNotificationStore,
    useVoiceStore,
    useAuthStore,
  ];

  it.each([
    ['NewMessage', null],
    ['NewMessage', 'text'],
    ['NewMessage', { id: 'm9', channelId: 'c1', createdAt: 'x', content: 'secret words' }],
    ['NewMessage', { id: 'm9', channelId: 'c1', authorId: 'u2', createdAt: 'x', content: 42 }],
    ['MessageUpdated', { id: 'm1', authorId: 'u2', createdAt: 'x', content: 'secret words' }],
    ['MessageReactionUpdated', { channelId: 'c1', messageId: 'm1' }],
    ['MessageReactionUpdated', { channelId: 'c1', messageId: 'm1', reactions: 'many' }],
    ['MessageDeleted', { channelId: 'c1' }],
    ['TypingStarted', { channelId: 'c1' }],
    ['ConversationMessageCreated', { id: 'k9', authorId: 'u2', createdAt: 'x' }],
    ['ConversationMessageReactionUpdated', [1, 2]],
    ['ConversationMessageDeleted', { conversationId: 'k1', messageId: 7 }],
    ['ConversationTypingStarted', { conversationId: '', userId: 'u2' }],
    ['ConversationUpdated', {}],
    ['PresenceChanged', { userId: 'u2' }],
    ['FriendPresenceChanged', { status: 'online' }],
    ['UserProfileUpdated', { userId: 'u2', displayName: 5 }],
    ['FriendshipRemoved', null],
    ['ServerUpdated', { serverId: 3 }],
    ['ServerRemoved', undefined],
    ['ServerBanStateChanged', { serverId: 's1', userId: ME, isActive: 'yes' }],
    ['ServerMuteStateChanged', { serverId: 's1' }],
    ['ServerTextMuteStateChanged', { isTextMuted: true }],
    ['ServerTimeoutStateChanged', { serverId: 's1', userId: 'u2', timedOutUntil: 5 }],
    ['VoiceChannelMoveRequested', { fromChannelId: 'v1' }],
    ['VoiceStateChanged', { channelId: 'v1', userId: 'u2' }],
    ['ConversationVoiceStateChanged', { action: 'joined', userId: 'u2' }],
    ['ConversationVoicePingReceived', { actorUserId: 'u2' }],
    ['NotificationCreated', { type: 'user_tagged', body: 'secret words' }],
    ['NotificationCountsUpdated', null],
  ])('%s with %j changes nothing and logs no contents', (event, payload) => {
    useVoiceStore.getState().setActiveChannel('v1');
    const seen = stubFetch();
    const before = stores.map((store) => store.getState());
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    handleHubEvent(event, payload);
    stores.forEach((store, index) => expect(store.getState()).toBe(before[index]));
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(seen).toEqual([]);
    expect(warn).toHaveBeenCalledExactlyOnceWith(`[realtime] ignored a malformed ${event} event`);
  });

  it('drops reaction entries that are not reactions but keeps the good ones', () => {
    handleHubEvent('MessageReactionUpdated', {
      channelId: 'c1',
      messageId: 'm1',
      reactions: [{ kind: 'unicode', unicodeEmoji: '🎉', count: 1 }, { kind: 'laser', count: 1 }, null],
    });
    expect(useMessageStore.getState().messages.c1.get('m1')!.reactions).toEqual([
      { kind: 'unicode', unicodeEmoji: '🎉', count: 1, reactedByCurrentUser: false },
    ]);
  });

  it('events the client does not know are ignored without a word', () => {
    const warn = vi.spyOn(console, 'warn');
    handleHubEvent('SomethingNew', { serverId: 's1' });
    expect(warn).not.toHaveBeenCalled();
  });
});
