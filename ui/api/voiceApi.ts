import { api } from './http';
import { path } from './requestParts';
import type { VoiceJoin } from './wire';

// The voice session sends these itself. Leaving is best-effort: the session ignores its failure.
export const voiceApi = {
  joinChannel: (channelId: string) => api.post<VoiceJoin>(path`/channels/${channelId}/voice/join`),
  leaveChannel: (channelId: string) => api.post<void>(path`/channels/${channelId}/voice/leave`),
  joinConversation: (conversationId: string) => api.post<VoiceJoin>(path`/conversations/${conversationId}/voice/join`),
  leaveConversation: (conversationId: string) => api.post<void>(path`/conversations/${conversationId}/voice/leave`),
  pingConversation: (conversationId: string) => api.post<void>(path`/conversations/${conversationId}/voice/ping`),
};
