import { describeApiError } from '../api/errors';
import { voiceApi } from '../api/voiceApi';
import { translate } from '../i18n';
import { logFailure } from '../state/failureLog';
import { toast } from '../state/toastStore';
import { useVoiceStore } from '../state/voiceStore';
import { joinConversationVoice, leaveConversationVoice, refreshConversationVoiceParticipants } from '../voice/voiceSession';

// The call of a direct or group conversation, from its centre: joining, leaving and ringing the
// others. A join reports its own failure (the voice session's toast); a ring reports its own.

export function isInCall(conversationId: string): boolean {
  const voice = useVoiceStore.getState();
  return voice.activeScope === 'conversation' && voice.activeConversationId === conversationId;
}

export async function joinConversationCall(conversationId: string): Promise<void> {
  try {
    await joinConversationVoice(conversationId);
  } catch (error) {
    // Only loading the voice code can fail here; the session itself says why a join failed.
    logFailure('[voice] the voice code could not be loaded')(error);
    toast.error(describeApiError(error, 'social.voiceJoinFailed'));
    return;
  }
  await refreshConversationVoiceParticipants(conversationId);
}

export async function leaveConversationCall(): Promise<void> {
  try {
    await leaveConversationVoice();
  } catch (error) {
    logFailure('[voice] leaving the call failed')(error);
    toast.error(translate('social.conversationCenter.voiceLeaveFailed'));
  }
}

/** Joins the call unless already in it, then rings the other members. */
export async function callConversation(conversationId: string, isGroup: boolean): Promise<void> {
  if (!isInCall(conversationId)) {
    await joinConversationVoice(conversationId).catch(logFailure('[voice] the voice code could not be loaded'));
  }
  try {
    await voiceApi.pingConversation(conversationId);
    toast.success(translate(isGroup ? 'social.conversationCenter.groupCallSent' : 'social.conversationCenter.directCallSent'));
  } catch (error) {
    toast.error(describeApiError(error, 'social.callNotificationFailed'));
  }
  await refreshConversationVoiceParticipants(conversationId);
}
