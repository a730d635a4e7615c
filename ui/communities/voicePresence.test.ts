import { describe, expect, it } from 'vitest';
import { voiceParticipant, type VoiceParticipant } from '../state/records';
import { member, role, server } from './testRecords';
import { mayDragPerson, orderVoicePeople, personMarks, placePersonMenu, submenuOpensLeft } from './voicePresence';

const person = (userId: string, changes: Partial<VoiceParticipant> = {}): VoiceParticipant => ({
  ...voiceParticipant(userId, userId, null),
  ...changes,
});

describe('people under a voice channel', () => {
  it('puts speakers first, keeping the order otherwise; muted or locally muted speakers do not count', () => {
    const people = [
      person('a'),
      person('b', { isSpeaking: true }),
      person('c', { isSpeaking: true, isMuted: true }),
      person('d', { isSpeaking: true }),
      person('e', { isSpeaking: true }),
    ];
    expect(orderVoicePeople(people, ['e']).map((entry) => entry.userId)).toEqual(['b', 'd', 'a', 'c', 'e']);
  });

  const base = { connected: true, member: { isMuted: false }, isSelf: false, deafened: false, localMuted: false, sharing: false };
  it.each([
    {
      name: 'not connected: no marks at all',
      who: person('a', { isSpeaking: true, isMuted: true }),
      input: { connected: false, sharing: true },
      expect: { speaking: false, muted: null, live: false },
    },
    {
      name: 'server mute wins over a microphone that is off too',
      who: person('a', { isMuted: true }),
      input: { member: { isMuted: true } },
      expect: { muted: 'channelSidebar.voice.serverMuted' },
    },
    {
      name: 'microphone off',
      who: person('a', { isMuted: true }),
      input: {},
      expect: { muted: 'channelSidebar.voice.micOff', speaking: false },
    },
    {
      name: 'speaking, sharing',
      who: person('a', { isSpeaking: true }),
      input: { sharing: true },
      expect: { speaking: true, live: true },
    },
    {
      name: 'locally muted: not speaking, marked',
      who: person('a', { isSpeaking: true }),
      input: { localMuted: true },
      expect: { speaking: false, localMuted: true },
    },
    { name: 'the user deafened', who: person('me'), input: { isSelf: true, deafened: true }, expect: { deafened: true } },
    { name: 'someone else while the user is deafened', who: person('a'), input: { deafened: true }, expect: { deafened: false } },
  ])('$name', ({ who, input, expect: wanted }) => {
    expect(personMarks(who, { ...base, ...input })).toMatchObject(wanted);
  });
});

describe('who may drag whom', () => {
  const moderator = role('mod', 5, { permissions: ['MoveMembers'] });
  const senior = role('senior', 9);
  const lounge = server({ currentUserPermissions: ['MoveMembers'] });
  const roles = [moderator, senior];
  const actor = { server: lounge, userId: 'me', member: member('me', ['mod']), roles };
  it.each([
    { name: 'a plain member', target: member('deniz'), actor, allowed: true },
    { name: 'oneself, with MoveMembers only', target: member('me', ['mod']), actor, allowed: true },
    { name: 'a bot', target: member('bot', [], { isBot: true }), actor, allowed: false },
    { name: 'someone ranked above', target: member('boss', ['senior']), actor, allowed: false },
    { name: 'the owner', target: member('owner'), actor, allowed: false },
    { name: 'a person not in the member list', target: undefined, actor, allowed: false },
    { name: 'anyone, without MoveMembers', target: member('deniz'), actor: { ...actor, server: server() }, allowed: false },
  ])('$name: $allowed', ({ target, actor: who, allowed }) => {
    expect(mayDragPerson(who, target)).toBe(allowed);
  });
});

describe('person menu placement', () => {
  it('stays 12 pixels inside the window and opens its submenu to the left near the right edge', () => {
    const view = { width: 1000, height: 700 };
    expect(placePersonMenu(5, 5, view)).toEqual({ x: 12, y: 12 });
    expect(placePersonMenu(990, 690, view)).toEqual({ x: 1000 - 232 - 12, y: 700 - 320 - 12 });
    expect(submenuOpensLeft(500, 1000)).toBe(false);
    expect(submenuOpensLeft(520, 1000)).toBe(true);
  });
});
