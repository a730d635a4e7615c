import { formattingTag, getLanguage, type Language } from './locale';
import { translateIn } from './translate';

// Intl objects are costly to build: one per language and option set, kept for the run.
const cache = new Map<string, unknown>();

function cached<T>(kind: string, language: Language, options: object | undefined, build: () => T): T {
  const id = `${kind}|${language}|${JSON.stringify(options ?? {})}`;
  let value = cache.get(id) as T | undefined;
  if (value === undefined) {
    value = build();
    cache.set(id, value);
  }
  return value;
}

type DateInput = Date | string | number | null | undefined;

function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function dateTimeFormat(language: Language, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  return cached('dt', language, options, () => new Intl.DateTimeFormat(formattingTag[language], options));
}

const DATE_DEFAULT: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'long', year: 'numeric' };
const TIME_DEFAULT: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };
const DATE_TIME_DEFAULT: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };

function formatWith(value: DateInput, options: Intl.DateTimeFormatOptions, language?: Language): string {
  const date = toDate(value);
  if (!date) return value === null || value === undefined ? '' : String(value);
  return dateTimeFormat(language ?? getLanguage(), options).format(date);
}

export function formatDate(value: DateInput, options?: Intl.DateTimeFormatOptions, language?: Language): string {
  return formatWith(value, options ?? DATE_DEFAULT, language);
}

export function formatTime(value: DateInput, options?: Intl.DateTimeFormatOptions, language?: Language): string {
  return formatWith(value, options ?? TIME_DEFAULT, language);
}

export function formatDateTime(value: DateInput, options?: Intl.DateTimeFormatOptions, language?: Language): string {
  return formatWith(value, options ?? DATE_TIME_DEFAULT, language);
}

export function formatNumber(value: number, options?: Intl.NumberFormatOptions, language?: Language): string {
  const lang = language ?? getLanguage();
  return cached('num', lang, options, () => new Intl.NumberFormat(formattingTag[lang], options)).format(value);
}

/** Rounds to the nearest whole number with halves away from zero (−1.5 → −2, 1.5 → 2). */
export function roundHalfAwayFromZero(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value));
}

export function formatRelativeTime(value: DateInput, now: Date | number = Date.now(), language?: Language): string {
  const lang = language ?? getLanguage();
  const date = toDate(value);
  if (!date) return translateIn(lang, 'notifications.time.justNow');
  const nowMs = typeof now === 'number' ? now : now.getTime();
  const relative = cached(
    'rel',
    lang,
    { numeric: 'auto' },
    () => new Intl.RelativeTimeFormat(formattingTag[lang], { numeric: 'auto' }),
  );
  // Under a minute either way is "just now"; past that, halves round away from zero so that
  // 90 seconds ago reads "2 minutes ago" (Math.round would pull a negative half toward zero).
  const exactMinutes = (date.getTime() - nowMs) / 60000;
  if (Math.abs(exactMinutes) < 1) return translateIn(lang, 'notifications.time.justNow');
  const minutes = roundHalfAwayFromZero(exactMinutes);
  if (Math.abs(minutes) < 60) return relative.format(minutes, 'minute');
  const hours = roundHalfAwayFromZero(minutes / 60);
  if (Math.abs(hours) < 24) return relative.format(hours, 'hour');
  const days = roundHalfAwayFromZero(hours / 24);
  if (Math.abs(days) < 7) return relative.format(days, 'day');
  return dateTimeFormat(lang, { day: '2-digit', month: 'short' }).format(date);
}

/** Sort order of the language: case and accents ignored, digit runs compared as numbers. */
export function collateText(a: string, b: string, language?: Language): number {
  const lang = language ?? getLanguage();
  const collator = cached(
    'col',
    lang,
    undefined,
    () => new Intl.Collator(formattingTag[lang], { sensitivity: 'base', numeric: true }),
  );
  return collator.compare(a, b);
}

/** Lower-cases with the language's rules (Turkish "I" becomes dotless "ı"). */
export function lowerText(text: string, language?: Language): string {
  return text.toLocaleLowerCase(formattingTag[language ?? getLanguage()]);
}

/** Byte sizes for progress texts: "0 B", "512 B", "1.5 KB", "3.0 MB". */
export function formatBytes(value: number): string {
  if (!Number.isFinite(value) || value <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  let size = value;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? size.toFixed(0) : size.toFixed(1)} ${units[unit]}`;
}
