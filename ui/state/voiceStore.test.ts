import { beforeEach, describe, expect, it } from 'vitest';
import { voiceParticipant } from './records';
import { expectNoNotification } from './testSupport';
import { initialVoiceState, useVoiceStore, type ScreenShare } from './voiceStore';

const store = useVoiceStore;
const p = (userId: string, displayName = userId) => voiceParticipant(userId, displayName, null);
const userIds = (list: { userId: string }[] | undefined) => list?.map((x) => x.userId);

function share(userId: string): ScreenShare {
  return {
    userId,
    displayName: userId,
    label: 'Screen share',
    surfaceLabel: 'Screen',
    isLocal: false,
    videoTrack: null,
    audioTrack: null,
  };
}

beforeEach(() => store.getState().resetAll());

describe('voice store', () => {
  it('mirrors the live participants into the entry of the active channel', () => {
    store.getState().setChannelParticipantsSnapshot(['v1', 'v2'], { v1: [p('a')], v2: [p('z')] });
    store.getState().setActiveChannel('v1');
    store.getState().setParticipants([p('a'), p('b')]);
    store.getState().addParticipant(p('c'));
    store.getState().addParticipant(p('a', 'A again'));
    store.getState().updateParticipant('b', { isSpeaking: true });
    store.getState().removeParticipant('c');
    const state = store.getState();
    expect(userIds(state.participants)).toEqual(['b', 'a']);
    expect(state.channelParticipants.v1).toEqual(state.participants);
    expect(state.channelParticipants.v1[0].isSpeaking).toBe(true);
    expect(userIds(state.channelParticipants.v2)).toEqual(['z']);
  });

  it('starts the active scope entry from the live list when it has none', () => {
    store.getState().setParticipants([p('a'), p('b')]);
    store.getState().setActiveConversation('d1');
    store.getState().updateParticipant('a', { isMuted: true });
    const state = store.getState();
    expect(state).toMatchObject({ activeScope: 'conversation', activeChannelId: null });
    expect(state.conversationParticipants.d1.map((x) => [x.userId, x.isMuted])).toEqual([
      ['a', true],
      ['b', false],
    ]);
  });

  it('switches scope between channel and conversation, and to none with a null id', () => {
    store.getState().setActiveChannel('v1');
    store.getState().setActiveConversation('d1');
    expect(store.getState()).toMatchObject({
      activeScope: 'conversation',
      activeChannelId: null,
      activeConversationId: 'd1',
    });
    store.getState().setActiveChannel(null);
    expect(store.getState()).toMatchObject({ activeScope: null, activeChannelId: null, activeConversationId: null });
  });

  it('drops a leaving participant from the screen shares and stops showing that share', () => {
    store.getState().setActiveChannel('v1');
    store.getState().setParticipants([p('a'), p('b')]);
    store.getState().setScreenShares([share('a'), share('b')]);
    store.getState().setActiveScreenShare('a');
    store.getState().removeParticipant('a');
    expect(store.getState()).toMatchObject({ activeScreenShareUserId: null });
    expect(userIds(store.getState().screenShares)).toEqual(['b']);
  });

  it.each([
    ['a user still sharing', ['a', 'b'], 'a'],
    ['a user no longer sharing', ['b'], null],
  ])('keeps the shown share of %s only while it is listed', (_, sharing, shown) => {
    store.getState().setScreenShares([share('a')]);
    store.getState().setActiveScreenShare('a');
    store.getState().setScreenShares(sharing.map(share));
    expect(store.getState().activeScreenShareUserId).toBe(shown);
  });

  it('applies snapshots to the listed ids only, empty when the map has none', () => {
    store.getState().setChannelParticipantsSnapshot(['v1', 'v2'], { v1: [p('a')], v2: [p('b')] });
    store.getState().setChannelParticipantsSnapshot(['v1', 'v3'], { v3: [p('c')] });
    const { channelParticipants } = store.getState();
    expect(Object.fromEntries(Object.entries(channelParticipants).map(([id, list]) => [id, userIds(list)]))).toEqual({
      v1: [],
      v2: ['b'],
      v3: ['c'],
    });
  });

  it('replaces an upserted participant where it stands and appends a new one', () => {
    store.getState().upsertChannelParticipant('v1', p('a'));
    store.getState().upsertChannelParticipant('v1', p('b'));
    store.getState().upsertChannelParticipant('v1', p('a', 'A again'));
    expect(store.getState().channelParticipants.v1.map((x) => x.displayName)).toEqual(['A again', 'b']);
  });

  it('carries a profile change to every list the user is in and to the user’s screen share', () => {
    store.getState().setActiveChannel('v1');
    store.getState().setParticipants([p('a')]);
    store.getState().upsertConversationParticipant('d1', p('a'));
    store.getState().setScreenShares([share('a')]);
    store.getState().updateUserProfile('a', { displayName: 'Ayla' });
    const state = store.getState();
    expect([
      state.participants[0].displayName,
      state.channelParticipants.v1[0].displayName,
      state.conversationParticipants.d1[0].displayName,
      state.screenShares[0].displayName,
    ]).toEqual(['Ayla', 'Ayla', 'Ayla', 'Ayla']);
  });

  it.each([
    ['removing an unknown participant', () => store.getState().removeParticipant('zz')],
    ['updating an unknown participant', () => store.getState().updateParticipant('zz', { isMuted: true })],
    ['removing from an unknown channel', () => store.getState().removeChannelParticipant('v9', 'a')],
    ['removing an unknown user from a channel', () => store.getState().removeChannelParticipant('v2', 'zz')],
    ['updating the profile of someone not listed', () => store.getState().updateUserProfile('zz', { displayName: 'X' })],
    ['setting a flag to its value', () => store.getState().setMuted(false)],
    [
      'setting the same capabilities',
      () => store.getState().setSessionPublishCapabilities({ canPublishMicrophone: false, canShareScreen: false }),
    ],
    ['setting the same preferences', () => store.getState().setScreenSharePreferences({ frameRate: 30 })],
  ])('%s changes nothing', (_, action) => {
    // The active channel has no entry of its own yet: a no-op must not create one.
    store.getState().setParticipants([p('a')]);
    store.getState().setActiveChannel('v1');
    store.getState().upsertChannelParticipant('v2', p('a'));
    expectNoNotification(store, action);
  });

  it('resets the session but keeps who is where, or resets everything', () => {
    store.getState().setChannelParticipantsSnapshot(['v1'], { v1: [p('a')] });
    store.getState().upsertConversationParticipant('d1', p('b'));
    store.getState().setActiveChannel('v1');
    store.getState().setParticipants([p('a'), p('me')]);
    store.getState().setMuted(true);
    store.getState().setScreenSharePreferences({ resolution: '720p', frameRate: 60 });
    const { channelParticipants, conversationParticipants } = store.getState();

    store.getState().resetConnection();
    const afterSession = store.getState();
    expect(afterSession).toMatchObject({ ...initialVoiceState, channelParticipants, conversationParticipants });

    store.getState().resetAll();
    expect(store.getState()).toMatchObject(initialVoiceState);
  });
});
