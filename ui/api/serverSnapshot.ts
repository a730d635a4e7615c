import { serverApi } from './serverApi';
import type { Channel, VoiceParticipant } from '../state/records';
import { voiceParticipant } from '../state/records';
import { useReadStateStore } from '../state/readStateStore';
import { beginServerSnapshot, claimServerSnapshot } from '../state/serverSnapshotSequence';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore } from '../state/voiceStore';

/**
 * Reads a server's whole structure in nine parallel calls and writes it to the stores, all or
 * nothing. A load that a later-started load of the same server has overtaken writes nothing.
 * Returns the server's channels.
 */
export async function loadServerSnapshot(serverId: string): Promise<Channel[]> {
  const ticket = beginServerSnapshot(serverId);
  const [server, categories, channels, members, directory, readStates, roles, commands, voiceState] = await Promise.all([
    serverApi.getServer(serverId),
    serverApi.getChannelCategories(serverId),
    serverApi.getChannels(serverId),
    serverApi.getMembers(serverId),
    serverApi.getMemberDirectoryPage(serverId, { limit: 120 }),
    serverApi.getChannelReadStates(serverId),
    serverApi.getRoles(serverId),
    serverApi.getCommands(serverId),
    serverApi.getVoiceState(serverId),
  ]);
  // Overtaken by a newer load: what the stores hold is newer than this answer.
  if (!claimServerSnapshot(ticket)) return useServerStore.getState().channels[serverId] ?? [];

  const servers = useServerStore.getState();
  servers.updateServer(server);
  servers.setCategories(serverId, categories);
  servers.setChannels(serverId, channels);
  servers.setMembers(serverId, members);
  servers.setMemberDirectoryPage(serverId, directory);
  servers.setRoles(serverId, roles);
  servers.setCommands(serverId, commands);

  const idsOf = (type: Channel['type']) => channels.filter((channel) => channel.type === type).map((channel) => channel.id);
  useReadStateStore.getState().setServerSnapshots(idsOf('text'), readStates);
  const participants: Record<string, VoiceParticipant[]> = {};
  for (const entry of voiceState ?? []) {
    participants[entry.channelId] = (entry.participants ?? []).map((p) => voiceParticipant(p.userId, p.displayName, p.avatarUrl));
  }
  useVoiceStore.getState().setChannelParticipantsSnapshot(idsOf('voice'), participants);
  return channels;
}

/** Reloads a server's structure and keeps the active channels pointing at channels that exist. */
export async function refreshServerSnapshot(serverId: string): Promise<void> {
  const channels = await loadServerSnapshot(serverId);
  const store = useServerStore.getState();
  if (store.activeServerId !== serverId) return;
  const firstText = channels.find((channel) => channel.type === 'text')?.id ?? null;
  const exists = (id: string) => channels.some((channel) => channel.id === id);
  const isText = (id: string) => channels.some((channel) => channel.id === id && channel.type === 'text');
  if (!store.activeTextChannelId || !isText(store.activeTextChannelId)) store.setActiveTextChannel(firstText);
  if (store.activeChannelId && !exists(store.activeChannelId)) store.setActiveChannel(firstText);
}
