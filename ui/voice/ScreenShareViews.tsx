import { onDemand } from '../messaging/onDemand';
import type { Channel } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { useVoiceStore, type ScreenShare } from '../state/voiceStore';

// The share view and the "Broadcast center" window are fetched the first time one is shown; until
// then only the store that opens them is loaded.

const BroadcastCenterView = onDemand(() => import('./BroadcastCenter').then((module) => module.BroadcastCenter));

export const ScreenShareView = onDemand(() => import('./ScreenShareView').then((module) => module.ScreenShareView));

export function BroadcastCenter() {
  const open = useVoiceStore((state) => state.screenShareModalOpen);
  return open ? <BroadcastCenterView /> : null;
}

/** The share the centre of the server workspace shows, or null: a listed share in a voice channel of this server. */
export function useShownScreenShare(serverId: string | null): { share: ScreenShare; channel: Channel } | null {
  const share = useVoiceStore(
    (state) => state.screenShares.find((item) => item.userId === state.activeScreenShareUserId) ?? null,
  );
  const channelId = useVoiceStore((state) => (state.activeScope === 'channel' ? state.activeChannelId : null));
  const channel = useServerStore((state) =>
    serverId && channelId
      ? ((state.channels[serverId] ?? []).find((item) => item.id === channelId && item.type === 'voice') ?? null)
      : null,
  );
  return share && channel ? { share, channel } : null;
}
