import { conversationApi } from '../api/conversationApi';
import { voiceParticipant } from '../state/records';
import { useVoiceStore } from '../state/voiceStore';

// The entry points of the user's own voice session that hub events call. The live room (joining,
// leaving, the server's voice mute applied to the microphone) lands with the voice session; until
// then these calls change nothing, so the events that reach them still keep the stores right.

/** Connects the room of a voice channel; the voice session will fill this in. */
export async function joinVoiceChannel(channelId: string): Promise<void> {
  void channelId;
}

/** Leaves the room the user is in; the voice session will fill this in. */
export async function leaveVoiceChannel(): Promise<void> {}

/** Applies a server voice mute to the live microphone; the voice session will fill this in. */
export function syncServerVoiceMuteState(serverId: string, isMuted: boolean): void {
  void serverId;
  void isMuted;
}

/** Reads who is in a conversation's call; nobody when the read fails. */
export async function refreshConversationVoiceParticipants(conversationId: string): Promise<void> {
  const list = await conversationApi.getVoiceParticipants(conversationId).catch(() => []);
  const participants = (Array.isArray(list) ? list : []).map((p) => voiceParticipant(p.userId, p.displayName, p.avatarUrl));
  useVoiceStore.getState().setConversationParticipantsSnapshot([conversationId], { [conversationId]: participants });
}
