import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useMessageStore } from '../state/messageStore';
import { useReadStateStore } from '../state/readStateStore';
import { useRealtimeStore } from '../state/realtimeStore';
import { useServerStore } from '../state/serverStore';
import { joinChannel, sendTyping } from './signalr';

// Development builds only: the stores the hub events write, and the two hub operations a channel
// view would call, reachable from the browser's console and from the browser tests of live
// events. A production build drops this whole block.
declare global {
  interface Window {
    __mirvestStores?: Record<string, { getState: () => unknown }>;
    __mirvestHub?: { joinChannel: (channelId: string) => Promise<void>; sendTyping: (channelId: string) => Promise<void> };
  }
}

if (import.meta.env.DEV) {
  window.__mirvestStores = {
    messages: useMessageStore,
    servers: useServerStore,
    conversations: useConversationStore,
    friends: useFriendsStore,
    readState: useReadStateStore,
    realtime: useRealtimeStore,
  };
  // Called through closures: this module is evaluated while the hub module may still be loading.
  window.__mirvestHub = {
    joinChannel: (channelId) => joinChannel(channelId),
    sendTyping: (channelId) => sendTyping(channelId),
  };
}
