import { collateText, lowerText, type Language } from '../i18n';
import type { ServerCommand } from '../state/records';

// Bots' slash commands in the composer: when a draft is a command, which commands match what is
// typed, what choosing one does to the text, and which command a draft finally runs.

/** A draft is a command when, leading white space aside, it starts with "/". */
export function isCommandMode(text: string): boolean {
  return text.trimStart().startsWith('/');
}

export function commandSyntax(command: ServerCommand): string {
  const options = (command.options ?? []).map((option) => (option.required ? `<${option.name}>` : `[${option.name}]`));
  return ['/' + command.name, ...options].join(' ');
}

interface CommandWord {
  slash: number;
  /** End of the word after "/" (first white space or end of text). */
  end: number;
}

function commandWord(text: string): CommandWord | null {
  const slash = text.length - text.trimStart().length;
  if (text[slash] !== '/') return null;
  let end = slash + 1;
  while (end < text.length && !/\s/.test(text[end])) end++;
  return { slash, end };
}

/** The query of the suggestion list, or null when the caret is not in the command word. */
export function commandQuery(text: string, caret: number | null, language: Language): string | null {
  if (caret === null) return null;
  const word = commandWord(text);
  if (!word || caret <= word.slash || caret > word.end) return null;
  return lowerText(text.slice(word.slash + 1, caret).trim(), language);
}

export function commandSuggestions(commands: readonly ServerCommand[], query: string, language: Language): ServerCommand[] {
  const matches = commands.filter(
    (command) =>
      query === '' ||
      lowerText(command.name, language).includes(query) ||
      lowerText(command.description ?? '', language).includes(query) ||
      lowerText(command.botDisplayName ?? '', language).includes(query),
  );
  const startsWith = (command: ServerCommand) => (lowerText(command.name, language).startsWith(query) ? 0 : 1);
  return matches
    .slice()
    .sort(
      (a, b) =>
        startsWith(a) - startsWith(b) ||
        collateText(a.name, b.name, language) ||
        collateText(a.botDisplayName ?? '', b.botDisplayName ?? '', language),
    )
    .slice(0, 8);
}

/** Puts the chosen command's name in place of the typed word; returns the new text and caret. */
export function chooseCommand(text: string, command: ServerCommand): { text: string; caret: number } {
  const word = commandWord(text) ?? { slash: 0, end: 0 };
  let next = text.slice(0, word.slash) + '/' + command.name + text.slice(word.end);
  const nameEnd = word.slash + 1 + command.name.length;
  if (nameEnd === next.length) next += ' ';
  else if (!/\s/.test(next[nameEnd])) next = next.slice(0, nameEnd) + ' ' + next.slice(nameEnd);
  return { text: next, caret: nameEnd + 1 };
}

/** The first word after "/", lower-cased; null outside command mode. */
export function typedCommandName(text: string, language: Language): string | null {
  const word = commandWord(text);
  return word ? lowerText(text.slice(word.slash + 1, word.end), language) : null;
}

export interface CommandResolution {
  command: ServerCommand | null;
  /** More than one command carries the typed name and none was picked from the list. */
  ambiguous: boolean;
}

export function resolveCommand(
  text: string,
  commands: readonly ServerCommand[],
  rememberedId: string | null,
  language: Language,
): CommandResolution {
  const name = typedCommandName(text, language);
  if (name === null || name === '') return { command: null, ambiguous: false };
  const remembered = rememberedId ? commands.find((command) => command.id === rememberedId) : undefined;
  if (remembered && lowerText(remembered.name, language) === name) return { command: remembered, ambiguous: false };
  const named = commands.filter((command) => lowerText(command.name, language) === name);
  if (named.length === 1) return { command: named[0], ambiguous: false };
  return { command: null, ambiguous: named.length > 1 };
}

/** Whether a remembered choice still applies to the text. */
export function keepsRememberedCommand(
  text: string,
  commands: readonly ServerCommand[],
  rememberedId: string | null,
  language: Language,
): boolean {
  if (!rememberedId) return false;
  const remembered = commands.find((command) => command.id === rememberedId);
  return !!remembered && typedCommandName(text, language) === lowerText(remembered.name, language);
}
