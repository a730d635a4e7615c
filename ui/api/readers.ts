// Tolerant readers for answers whose shape has varied between service versions. They never
// throw: anything they cannot make sense of reads as "nothing".

import type { Message, ReactionSummary } from '../state/records';
import type { SearchPage, SearchResult } from './wire';

const EXCERPT_LIMIT = 180;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isMessage(value: unknown): value is Message {
  return isRecord(value) && typeof value.id === 'string';
}

function firstArray(answer: Record<string, unknown>, names: readonly string[]): unknown[] | null {
  for (const name of names) {
    const value = answer[name];
    if (Array.isArray(value)) return value as unknown[];
  }
  return null;
}

/** Pinned messages: a list of messages, or an object whose `messages` or `items` is one. */
export function readPins(answer: unknown): Message[] {
  const list = Array.isArray(answer) ? answer : isRecord(answer) ? firstArray(answer, ['messages', 'items']) : null;
  return (list ?? []).filter(isMessage);
}

/** The excerpt the service gave when not blank, else the trimmed content cut to the limit. */
export function searchExcerpt(message: Message, given: unknown): string {
  if (typeof given === 'string' && given.trim() !== '') return given;
  const content = typeof message.content === 'string' ? message.content.trim() : '';
  // Cut by code points so an emoji is never split in half.
  const characters = Array.from(content);
  return characters.length > EXCERPT_LIMIT ? characters.slice(0, EXCERPT_LIMIT - 3).join('') + '...' : content;
}

function searchResult(element: unknown): SearchResult | null {
  if (isRecord(element) && isRecord(element.message)) {
    const message = element.message;
    return isMessage(message) ? { message, excerpt: searchExcerpt(message, element.excerpt) } : null;
  }
  return isMessage(element) ? { message: element, excerpt: searchExcerpt(element, undefined) } : null;
}

/**
 * A search answer: a plain list (no cursor), or an object whose `results`, `messages` or `items`
 * is the list, with the next cursor in the first of `nextCursor`, `beforeMessageId` and `cursor`
 * that is non-empty text. Each element is a message or an object holding `message` and maybe
 * `excerpt`; elements without a message id are dropped.
 */
export function readSearchPage(answer: unknown): SearchPage {
  let list: unknown[] = [];
  let nextCursor: string | null = null;
  if (Array.isArray(answer)) {
    list = answer;
  } else if (isRecord(answer)) {
    list = firstArray(answer, ['results', 'messages', 'items']) ?? [];
    for (const name of ['nextCursor', 'beforeMessageId', 'cursor']) {
      const value = answer[name];
      // A blank cursor cannot fetch a further page, so it means "no more".
      if (typeof value === 'string' && value !== '') {
        nextCursor = value;
        break;
      }
    }
  }
  const results: SearchResult[] = [];
  for (const element of list) {
    const result = searchResult(element);
    if (result) results.push(result);
  }
  return { results, nextCursor };
}

/** The `reactions` of a reaction answer, or null when it has none and the caller works it out. */
export function readReactions(answer: unknown): ReactionSummary[] | null {
  return isRecord(answer) && Array.isArray(answer.reactions) ? (answer.reactions as ReactionSummary[]) : null;
}

/** A message answer that may also be empty (pin and unpin). */
export function readOptionalMessage(answer: unknown): Message | null {
  return isMessage(answer) ? answer : null;
}
