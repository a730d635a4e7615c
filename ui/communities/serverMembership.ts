import { inviteApi } from '../api/inviteApi';
import { serverApi } from '../api/serverApi';
import { leaveChannel, leaveServer } from '../realtime/signalr';
import { useEmojiStore } from '../state/emojiStore';
import { logFailure } from '../state/failureLog';
import type { Server } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';
import { leaveVoiceChannel } from '../voice/voiceSession';
import { isAlreadyMember, openAlreadyJoined } from '../social/invites';

export const MAX_SERVER_NAME_LENGTH = 100;

export type MembershipEnd = 'leave' | 'delete';

/** The invite code in what was pasted: the part after "invite/" up to "/", "?" or "#", else all of it. */
export function inviteCodeFromInput(input: string): string {
  const trimmed = input.trim();
  const match = /invite\/([^/?#]+)/i.exec(trimmed);
  return match ? match[1] : trimmed;
}

/** Deleting needs the server's exact name; surrounding spaces do not count, letter case does. */
export function deleteConfirmed(server: Pick<Server, 'name'>, typed: string): boolean {
  return typed.trim() === server.name;
}

/** True when the user's voice session runs in one of the server's channels. */
export function isInVoiceOf(serverId: string): boolean {
  const voiceChannelId = useVoiceStore.getState().activeChannelId;
  if (voiceChannelId === null) return false;
  return (useServerStore.getState().channels[serverId] ?? []).some((channel) => channel.id === voiceChannelId);
}

/**
 * Leaves or deletes a server. A voice session in one of its channels ends first, whichever place
 * asked: a room of a server the user no longer belongs to would keep sending their microphone.
 * Throws when the service refuses; nothing is changed locally then.
 */
export async function endServerMembership(server: Server, mode: MembershipEnd): Promise<void> {
  if (isInVoiceOf(server.id)) await leaveVoiceChannel();
  if (mode === 'delete') await serverApi.delete(server.id);
  else await serverApi.leave(server.id);
  const { channels, activeChannelId, activeTextChannelId } = useServerStore.getState();
  const own = new Set((channels[server.id] ?? []).map((channel) => channel.id));
  const groups = [activeChannelId, activeTextChannelId].filter(
    (id, index, ids): id is string => id !== null && own.has(id) && ids.indexOf(id) === index,
  );
  void (async () => {
    for (const id of groups) await leaveChannel(id).catch(logFailure('[servers] leaving a channel group failed'));
    await leaveServer(server.id).catch(logFailure('[servers] leaving the server group failed'));
  })();
  useServerStore.getState().removeServer(server.id);
  useEmojiStore.getState().forgetServer(server.id);
}

/** Creates a server and lists it; it opens only when the user picks it. */
export async function createServer(name: string): Promise<Server> {
  const created = await serverApi.create(name.trim().slice(0, MAX_SERVER_NAME_LENGTH));
  useServerStore.getState().addServer(created);
  return created;
}

/**
 * Joins with what the user pasted (a code or an invite address) and lists the server. Someone in
 * that server already is taken there, as from any other invite path.
 */
export async function joinServerWithInput(input: string): Promise<void> {
  const code = inviteCodeFromInput(input);
  let joined: Server;
  try {
    joined = await inviteApi.join(code);
  } catch (error) {
    if (!isAlreadyMember(error)) throw error;
    await openAlreadyJoined(code);
    return;
  }
  useServerStore.getState().addServer(joined);
}
