import { collateText, lowerText, type Language } from '../i18n';
import type { Role, ServerMember } from '../state/records';
import { memberLabel } from '../state/records';

// Mentions travel inside message text as tokens ("<@id>" for a user, "<@&id>" for a role). The
// editor shows them as "@" + label and keeps a span per mention, so what is shown and what is
// sent can differ without the user ever typing a token.

export type MentionType = 'user' | 'role';

export interface MentionSpan {
  id: string;
  type: MentionType;
  label: string;
  /** Position of the "@" in the display text. */
  start: number;
  /** End of the label, exclusive. */
  end: number;
}

export interface Draft {
  text: string;
  spans: MentionSpan[];
}

export const EMPTY_DRAFT: Draft = { text: '', spans: [] };

export type ContentPart =
  | { kind: 'text'; text: string }
  | { kind: 'mention'; type: MentionType; id: string }
  | { kind: 'link'; text: string; url: string };

const TOKEN = /<@(&?)([0-9a-fA-F-]{36})>/g;

export function userToken(id: string): string {
  return `<@${id}>`;
}

export function roleToken(id: string): string {
  return `<@&${id}>`;
}

/** Splits stored content into text runs and mention tokens, in order. */
export function splitMentionTokens(content: string): ContentPart[] {
  const parts: ContentPart[] = [];
  let last = 0;
  for (const match of content.matchAll(TOKEN)) {
    const at = match.index ?? 0;
    if (at > last) parts.push({ kind: 'text', text: content.slice(last, at) });
    parts.push({ kind: 'mention', type: match[1] ? 'role' : 'user', id: match[2] });
    last = at + match[0].length;
  }
  if (last < content.length) parts.push({ kind: 'text', text: content.slice(last) });
  return parts;
}

const LINK_START = /\bhttps?:\/\//gi;
const TRAILING_PUNCTUATION = '.,!?;:';

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n++;
  return n;
}

/** Splits a text run into plain text and web links (only http and https addresses). */
export function splitLinks(text: string): ContentPart[] {
  const parts: ContentPart[] = [];
  let last = 0;
  LINK_START.lastIndex = 0;
  for (let match = LINK_START.exec(text); match; match = LINK_START.exec(text)) {
    const start = match.index;
    let end = start;
    while (end < text.length && !/\s/.test(text[end]) && text[end] !== '<') end++;
    let candidate = text.slice(start, end);
    while (candidate && TRAILING_PUNCTUATION.includes(candidate[candidate.length - 1])) candidate = candidate.slice(0, -1);
    while (candidate.endsWith(')') && count(candidate, ')') > count(candidate, '(')) candidate = candidate.slice(0, -1);
    LINK_START.lastIndex = Math.max(end, start + 1);
    if (!isWebAddress(candidate)) continue;
    if (start > last) parts.push({ kind: 'text', text: text.slice(last, start) });
    parts.push({ kind: 'link', text: candidate, url: candidate });
    last = start + candidate.length;
  }
  if (last < text.length) parts.push({ kind: 'text', text: text.slice(last) });
  return parts;
}

function isWebAddress(candidate: string): boolean {
  try {
    const url = new URL(candidate);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}

/** Content as the timeline shows it: mentions, links and plain text runs. */
export function parseContent(content: string): ContentPart[] {
  return splitMentionTokens(content).flatMap((part) => (part.kind === 'text' ? splitLinks(part.text) : [part]));
}

export interface MentionDirectory {
  userLabel: (id: string) => string | null;
  roleLabel: (id: string) => string | null;
}

export interface MentionFallbacks {
  user: string;
  role: string;
}

function labelOf(directory: MentionDirectory, fallbacks: MentionFallbacks, type: MentionType, id: string): string {
  return (type === 'user' ? directory.userLabel(id) : directory.roleLabel(id)) ?? fallbacks[type];
}

/** Loads stored content into the editor: tokens become "@label" with a span; the caret goes to the end. */
export function decodeDraft(content: string, directory: MentionDirectory, fallbacks: MentionFallbacks): Draft {
  let text = '';
  const spans: MentionSpan[] = [];
  for (const part of splitMentionTokens(content)) {
    if (part.kind === 'mention') {
      const label = labelOf(directory, fallbacks, part.type, part.id);
      spans.push({ id: part.id, type: part.type, label, start: text.length, end: text.length + 1 + label.length });
      text += `@${label}`;
    } else if (part.kind === 'text') {
      text += part.text;
    }
  }
  return { text, spans };
}

/** Content with every mention replaced by "@" + its label, for one-line previews. */
export function mentionsAsNames(content: string, directory: MentionDirectory, fallbacks: MentionFallbacks): string {
  return decodeDraft(content, directory, fallbacks).text;
}

/** One line of at most `max` characters: runs of white space collapsed, trimmed, cut. */
export function previewLine(text: string, max: number): string {
  return text.replace(/\s+/g, ' ').trim().slice(0, max);
}

/** The text to send: every usable span replaced by its token. */
export function encodeDraft({ text, spans }: Draft): string {
  let out = '';
  let position = 0;
  for (const span of [...spans].sort((a, b) => a.start - b.start)) {
    if (span.start < position || span.end > text.length) continue;
    out += text.slice(position, span.start) + (span.type === 'user' ? userToken(span.id) : roleToken(span.id));
    position = span.end;
  }
  return out + text.slice(position);
}

/**
 * Keeps spans in step with an edit of the display text: spans before the changed range stay,
 * spans after it move, and a span the change touched is dropped (its characters stay as text).
 */
export function followTextChange(previous: string, next: string, spans: readonly MentionSpan[]): MentionSpan[] {
  if (previous === next) return spans.slice();
  let prefix = 0;
  const shortest = Math.min(previous.length, next.length);
  while (prefix < shortest && previous[prefix] === next[prefix]) prefix++;
  let suffix = 0;
  while (suffix < shortest - prefix && previous[previous.length - 1 - suffix] === next[next.length - 1 - suffix]) suffix++;
  const oldSuffixStart = previous.length - suffix;
  const delta = next.length - previous.length;
  const kept: MentionSpan[] = [];
  for (const span of spans) {
    if (span.end <= prefix) kept.push(span);
    else if (span.start >= oldSuffixStart) kept.push({ ...span, start: span.start + delta, end: span.end + delta });
  }
  return kept;
}

export interface MentionContext {
  query: string;
  /** The replaceable range: from the "@" to the caret. */
  start: number;
  end: number;
}

/** The mention being typed before the caret, if any. */
export function findMentionContext(text: string, caret: number | null): MentionContext | null {
  if (caret === null) return null;
  const before = text.slice(0, caret);
  const match = /(^|[\s([{])@([^\s@]*)$/.exec(before);
  if (!match) return null;
  const start = caret - match[2].length - 1;
  return { query: match[2], start, end: caret };
}

export interface MentionChoice {
  id: string;
  type: MentionType;
  label: string;
}

/** Replaces the typed "@query" by "@label " and records the mention; returns the new caret too. */
export function chooseMention(draft: Draft, context: MentionContext, choice: MentionChoice): Draft & { caret: number } {
  const inserted = `@${choice.label} `;
  const text = draft.text.slice(0, context.start) + inserted + draft.text.slice(context.end);
  const delta = inserted.length - (context.end - context.start);
  const spans: MentionSpan[] = [];
  for (const span of draft.spans) {
    if (span.end <= context.start) spans.push(span);
    else if (span.start >= context.end) spans.push({ ...span, start: span.start + delta, end: span.end + delta });
  }
  spans.push({
    id: choice.id,
    type: choice.type,
    label: choice.label,
    start: context.start,
    end: context.start + 1 + choice.label.length,
  });
  spans.sort((a, b) => a.start - b.start);
  return { text, spans, caret: context.start + inserted.length };
}

export type MentionSuggestion =
  { type: 'user'; id: string; label: string; member: ServerMember } | { type: 'role'; id: string; label: string; role: Role };

/** Users (only for a non-empty query) first, then roles. */
export function mentionSuggestions(
  rawQuery: string,
  members: Iterable<ServerMember>,
  roles: readonly Role[],
  selfId: string | null,
  language: Language,
): MentionSuggestion[] {
  const query = lowerText(rawQuery.trim(), language);
  const matchingRoles = roles
    .filter((role) => role.mentionable && !role.isSystemDefault && lowerText(role.name, language).startsWith(query))
    .sort((a, b) => b.position - a.position || collateText(a.name, b.name, language))
    .slice(0, query === '' ? 8 : 5)
    .map((role): MentionSuggestion => ({ type: 'role', id: role.id, label: role.name, role }));
  if (query === '') return matchingRoles;
  const users: MentionSuggestion[] = [];
  for (const member of members) {
    if (member.userId === selfId || !member.mentionsEnabled) continue;
    const names = [member.nickname, member.displayName, member.username];
    if (!names.some((name) => name && lowerText(name, language).startsWith(query))) continue;
    users.push({ type: 'user', id: member.userId, label: memberLabel(member), member });
  }
  users.sort((a, b) => collateText(a.label, b.label, language));
  return [...users.slice(0, 8), ...matchingRoles];
}

/** The colour of a member: that of the highest role that has one. */
export function memberColor(member: ServerMember | undefined, roles: readonly Role[]): string | null {
  if (!member) return null;
  let best: Role | null = null;
  for (const role of roles) {
    if (!role.colorHex || !member.roleIds.includes(role.id)) continue;
    if (!best || role.position > best.position) best = role;
  }
  return best?.colorHex ?? null;
}
