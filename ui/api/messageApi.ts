import type { ChannelReadState, Message, MessagePage, ReactionSummary } from '../state/records';
import { api } from './http';
import { readOptionalMessage, readPins, readReactions, readSearchPage } from './readers';
import { optional, path, reactionBody, trimmedOrNull, uploadBody } from './requestParts';
import type {
  AttachmentAccess,
  ContextRequest,
  MessageContext,
  PageRequest,
  ReactionDetails,
  ReactionRequest,
  SearchPage,
  SearchRequest,
  SendMessageInput,
  UploadFileInfo,
  UploadSession,
} from './wire';

const messagePath = (channelId: string, messageId: string) => path`/channels/${channelId}/messages/${messageId}`;

export const messageApi = {
  /** The newest page goes out without `before`; older pages pass the previous page's `oldestId`. */
  getMessages: (channelId: string, { before, limit = 50 }: PageRequest = {}) =>
    api.get<MessagePage>(path`/channels/${channelId}/messages`, { query: { before: optional(before), limit } }),
  getMessageContext: (channelId: string, messageId: string, { before = 25, after = 25 }: ContextRequest = {}) =>
    api.get<MessageContext>(`${messagePath(channelId, messageId)}/context`, { query: { before, after } }),
  /** Answers nothing: the message itself arrives through the hub. */
  send: (channelId: string, input: SendMessageInput) =>
    api.post<void>(path`/channels/${channelId}/messages`, {
      content: input.content.trim(),
      replyToMessageId: input.replyToMessageId ?? null,
      attachments: (input.attachments ?? []).map(({ objectKey, fileName }) => ({ objectKey, fileName })),
      ...(input.linkPreview ? { linkPreview: input.linkPreview } : {}),
      ...(input.suppressLinkPreview ? { suppressLinkPreview: true } : {}),
    }),
  edit: (channelId: string, messageId: string, content: string, suppressLinkPreview = false) =>
    api.patch<Message>(messagePath(channelId, messageId), {
      content,
      ...(suppressLinkPreview ? { suppressLinkPreview: true } : {}),
    }),
  delete: (channelId: string, messageId: string) => api.delete<void>(messagePath(channelId, messageId)),
  /** Status 409 means the user already reported it. */
  report: (channelId: string, messageId: string, reason: string | null) =>
    api.post<void>(`${messagePath(channelId, messageId)}/report`, { reason: trimmedOrNull(reason) }),

  addReaction: async (channelId: string, messageId: string, reaction: ReactionRequest): Promise<ReactionSummary[] | null> =>
    readReactions(await api.put(`${messagePath(channelId, messageId)}/reactions/me`, reactionBody(reaction))),
  removeReaction: async (channelId: string, messageId: string, reaction: ReactionRequest): Promise<ReactionSummary[] | null> =>
    readReactions(await api.delete(`${messagePath(channelId, messageId)}/reactions/me`, reactionBody(reaction))),
  removeUserReaction: async (
    channelId: string,
    messageId: string,
    userId: string,
    reaction: ReactionRequest,
  ): Promise<ReactionSummary[] | null> =>
    readReactions(
      await api.delete(path`/channels/${channelId}/messages/${messageId}/reactions/users/${userId}`, reactionBody(reaction)),
    ),
  clearAllReactions: (channelId: string, messageId: string) => api.delete<void>(`${messagePath(channelId, messageId)}/reactions`),
  getReactionDetails: (channelId: string, messageId: string, reaction: ReactionRequest) =>
    api.get<ReactionDetails>(`${messagePath(channelId, messageId)}/reactions/details`, { query: reactionBody(reaction) }),

  getPins: async (channelId: string): Promise<Message[]> => readPins(await api.get(path`/channels/${channelId}/pins`)),
  /** null when the service answered without the message: the caller then marks it pinned itself. */
  pin: async (channelId: string, messageId: string): Promise<Message | null> =>
    readOptionalMessage(await api.put(`${messagePath(channelId, messageId)}/pin`)),
  /** null when the service answered without the message: the caller then clears `pinnedAt` itself. */
  unpin: async (channelId: string, messageId: string): Promise<Message | null> =>
    readOptionalMessage(await api.delete(`${messagePath(channelId, messageId)}/pin`)),
  search: async (channelId: string, request: SearchRequest): Promise<SearchPage> =>
    readSearchPage(
      await api.get(path`/channels/${channelId}/messages/search`, {
        query: {
          q: optional(request.q.trim()),
          authorId: optional(request.authorId),
          beforeMessageId: optional(request.beforeMessageId),
          limit: request.limit ?? undefined,
        },
      }),
    ),

  getReadState: (channelId: string) => api.get<ChannelReadState>(path`/channels/${channelId}/read-state`),
  updateReadState: (channelId: string, lastReadMessageId: string) =>
    api.put<ChannelReadState>(path`/channels/${channelId}/read-state`, { lastReadMessageId }),

  createAttachmentUploadSession: (channelId: string, file: UploadFileInfo) =>
    api.post<UploadSession>(path`/channels/${channelId}/messages/attachments/upload-session`, uploadBody(file)),
  getAttachmentAccessUrl: (channelId: string, messageId: string, attachmentId: string) =>
    api.get<AttachmentAccess>(path`/channels/${channelId}/messages/${messageId}/attachments/${attachmentId}/access-url`),
  executeCommand: (channelId: string, commandId: string, rawInput: string) =>
    api.post<void>(path`/channels/${channelId}/interactions/commands`, { commandId, rawInput: rawInput.trim() }),
};
