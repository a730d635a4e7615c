// Small pieces the REST groups share when they build a request.

import type { ReactionRequest, UploadFileInfo } from './wire';

/** A path whose interpolated segments are URL-encoded, so an id can never change the route. */
export function path(strings: TemplateStringsArray, ...segments: string[]): string {
  let out = strings[0];
  segments.forEach((segment, index) => {
    out += encodeURIComponent(segment) + strings[index + 1];
  });
  return out;
}

/** Trimmed text, or null when nothing is left. */
export function trimmedOrNull(value: string | null | undefined): string | null {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

/** A query value that is only sent when it says something: empty text counts as absent. */
export function optional(value: string | null | undefined): string | undefined {
  return value ? value : undefined;
}

/** Only the one identifier the caller gave, whatever else the object carries. */
export function reactionBody(reaction: ReactionRequest): ReactionRequest {
  return reaction.customEmojiId !== undefined
    ? { customEmojiId: reaction.customEmojiId }
    : { unicodeEmoji: reaction.unicodeEmoji };
}

export function uploadBody(file: UploadFileInfo): UploadFileInfo {
  return { fileName: file.fileName, contentType: file.contentType, size: file.size };
}
