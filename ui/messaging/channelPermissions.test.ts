import { describe, expect, it } from 'vitest';
import { mayManageMessages, maySendMessages } from './channelPermissions';
import { SELF_ID, channel, server } from './testFixtures';

describe('channel permissions of the composer and row actions', () => {
  it.each([
    ['a channel granting SendMessages', server(), channel({ effectivePermissions: ['SendMessages'] }), true],
    ['a channel without it', server(), channel({ effectivePermissions: ['ViewChannel'], currentUserPermissions: ['ViewChannel'] }), false],
    ['Administrator', server(), channel({ effectivePermissions: ['Administrator'] }), true],
    ['the owner', server({ ownerId: SELF_ID }), channel({ effectivePermissions: [] }), true],
    ['only the current list', server(), channel({ currentUserPermissions: ['SendMessages'] }), true],
    ['a channel listed without permissions leaves it to the service', server(), channel(), true],
  ])('send in %s: %s', (_name, srv, chan, allowed) => {
    expect(maySendMessages(srv, chan, SELF_ID)).toBe(allowed);
  });

  it.each([
    ['ManageMessages in the channel', server(), channel({ currentUserPermissions: ['ManageMessages'] }), true],
    ['ManageMessages in the server', server({ currentUserPermissions: ['ManageMessages'] }), channel(), true],
    ['the owner', server({ ownerId: SELF_ID }), channel(), true],
    ['a plain member', server({ currentUserPermissions: ['SendMessages'] }), channel({ effectivePermissions: ['SendMessages'] }), false],
    ['no server', undefined, channel({ currentUserPermissions: ['ManageMessages'] }), false],
  ])('delete others\u2019 messages with %s: %s', (_name, srv, chan, allowed) => {
    expect(mayManageMessages(srv, chan, SELF_ID)).toBe(allowed);
  });
});
