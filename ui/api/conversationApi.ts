import type { ConversationMessage, ConversationSummary, MessagePage, ReactionSummary } from '../state/records';
import { api } from './http';
import { readReactions } from './readers';
import { optional, path, reactionBody, trimmedOrNull } from './requestParts';
import { voiceApi } from './voiceApi';
import type {
  ContextRequest,
  ConversationMessageInput,
  ConversationVoiceParticipant,
  MessageContext,
  PageRequest,
  ReactionDetails,
  ReactionRequest,
} from './wire';

const messagePath = (conversationId: string, messageId: string) => path`/conversations/${conversationId}/messages/${messageId}`;

/** The group name goes out only when there is one. */
function withName<T extends object>(body: T, name: string | null | undefined): T & { name?: string } {
  const trimmed = trimmedOrNull(name);
  return trimmed === null ? body : { ...body, name: trimmed };
}

export const conversationApi = {
  getAll: () => api.get<ConversationSummary[]>('/conversations'),
  getConversation: (conversationId: string) => api.get<ConversationSummary>(path`/conversations/${conversationId}`),
  createDirectConversation: (userId: string) => api.post<ConversationSummary>(path`/conversations/direct/${userId}`),
  createGroupConversation: (memberUserIds: string[], name?: string | null) =>
    api.post<ConversationSummary>('/conversations/group', withName({ memberUserIds }, name)),
  /** Adding people to a direct conversation answers with a new group conversation. */
  addMembers: (conversationId: string, userIds: string[], name?: string | null) =>
    api.post<ConversationSummary>(path`/conversations/${conversationId}/members`, withName({ userIds }, name)),
  updateConversation: (conversationId: string, name: string) =>
    api.patch<ConversationSummary>(path`/conversations/${conversationId}`, { name }),

  getMessages: (conversationId: string, { before, limit = 50 }: PageRequest = {}) =>
    api.get<MessagePage<ConversationMessage>>(path`/conversations/${conversationId}/messages`, {
      query: { before: optional(before), limit },
    }),
  getMessageContext: (conversationId: string, messageId: string, { before = 25, after = 25 }: ContextRequest = {}) =>
    api.get<MessageContext<ConversationMessage>>(`${messagePath(conversationId, messageId)}/context`, {
      query: { before, after },
    }),
  sendMessage: (conversationId: string, input: ConversationMessageInput) =>
    api.post<ConversationMessage>(path`/conversations/${conversationId}/messages`, {
      content: input.content.trim(),
      ...(input.linkPreview ? { linkPreview: input.linkPreview } : {}),
      ...(input.suppressLinkPreview ? { suppressLinkPreview: true } : {}),
      ...(input.replyToMessageId ? { replyToMessageId: input.replyToMessageId } : {}),
    }),
  leaveConversation: (conversationId: string) => api.delete<void>(path`/conversations/${conversationId}/members/me`),
  editMessage: (conversationId: string, messageId: string, content: string, suppressLinkPreview = false) =>
    api.patch<ConversationMessage>(messagePath(conversationId, messageId), {
      content,
      ...(suppressLinkPreview ? { suppressLinkPreview: true } : {}),
    }),
  deleteMessage: (conversationId: string, messageId: string) => api.delete<void>(messagePath(conversationId, messageId)),
  /** Status 409 means the user already reported it. */
  reportMessage: (conversationId: string, messageId: string, reason: string | null) =>
    api.post<void>(`${messagePath(conversationId, messageId)}/report`, { reason: trimmedOrNull(reason) }),

  addReaction: async (conversationId: string, messageId: string, reaction: ReactionRequest): Promise<ReactionSummary[] | null> =>
    readReactions(await api.put(`${messagePath(conversationId, messageId)}/reactions/me`, reactionBody(reaction))),
  removeReaction: async (
    conversationId: string,
    messageId: string,
    reaction: ReactionRequest,
  ): Promise<ReactionSummary[] | null> =>
    readReactions(await api.delete(`${messagePath(conversationId, messageId)}/reactions/me`, reactionBody(reaction))),
  clearAllReactions: (conversationId: string, messageId: string) =>
    api.delete<void>(`${messagePath(conversationId, messageId)}/reactions`),
  getReactionDetails: (conversationId: string, messageId: string, reaction: ReactionRequest) =>
    api.get<ReactionDetails>(`${messagePath(conversationId, messageId)}/reactions/details`, { query: reactionBody(reaction) }),

  getVoiceParticipants: (conversationId: string) =>
    api.get<ConversationVoiceParticipant[]>(path`/conversations/${conversationId}/voice/participants`),
  joinVoice: voiceApi.joinConversation,
  leaveVoice: voiceApi.leaveConversation,
  pingVoice: voiceApi.pingConversation,
};
