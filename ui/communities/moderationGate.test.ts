import { describe, expect, it } from 'vitest';
import table from './moderationGate.cases.json';
import { moderationGate, type GateActor, type GateResult, type GateTarget } from './moderationGate';
import { memberGate, type Actor } from './permissions';
import type { Role, Server, ServerMember } from '../state/records';

interface Case {
  name: string;
  actor: GateActor;
  target: GateTarget;
  expected: GateResult;
}

describe('who may act on a member (the cases the service runs too)', () => {
  it.each((table as { cases: Case[] }).cases)('$name', ({ actor, target, expected }) => {
    expect(moderationGate(actor, target)).toEqual(expected);
  });
});

describe('the gate on the records the menus hold', () => {
  const role = (id: string, position: number): Role => ({
    id,
    name: id,
    colorHex: null,
    position,
    isSystemDefault: position === 0,
    mentionable: false,
    displaySeparately: false,
    permissions: [],
    memberCount: 0,
  });
  const roles = [role('everyone', 0), role('mods', 5), role('helpers', 4)];
  const member = (userId: string, roleIds: string[]) => ({ userId, roleIds }) as ServerMember;
  const server = (permissions: string[]) =>
    ({ id: 's', ownerId: 'owner', currentUserPermissions: permissions }) as unknown as Server;

  it.each([
    {
      name: 'a kicker of rank 5 on a helper',
      actor: { server: server(['KickMembers']), userId: 'me', member: member('me', ['mods']), roles },
      target: member('h', ['helpers']),
      kick: true,
    },
    {
      name: 'a kicker whose own member entry is not loaded',
      actor: { server: server(['KickMembers']), userId: 'me', member: null, roles },
      target: member('h', ['helpers']),
      kick: false,
    },
    {
      name: 'the owner without a member entry',
      actor: { server: server([]), userId: 'owner', member: null, roles },
      target: member('h', ['mods']),
      kick: true,
    },
  ] satisfies Array<{ name: string; actor: Actor; target: ServerMember; kick: boolean }>)('$name', ({ actor, target, kick }) => {
    expect(memberGate(actor, target).kick).toBe(kick);
  });
});
