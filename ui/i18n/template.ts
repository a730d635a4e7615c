// Dictionary entries are plain texts with three kinds of braces:
//   {name}        the parameter's value (or its default)
//   {?name:TEXT}  TEXT when the parameter is given, not empty and not 0
//   {!name:TEXT}  TEXT otherwise
// TEXT may itself hold placeholders. A brace that opens nothing we know is kept as written.

export type TranslationParams = Record<string, string | number | null | undefined>;

function isPresent(value: string | number | null | undefined): boolean {
  return value !== undefined && value !== null && value !== '' && value !== 0;
}

function findClose(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i += 1) {
    const ch = text[i];
    if (ch === '{') depth += 1;
    else if (ch === '}') {
      depth -= 1;
      if (depth === 0) return i;
    }
  }
  return -1;
}

const PLACEHOLDER = /^[A-Za-z_][\w]*$/;
const OPTIONAL = /^([?!])([A-Za-z_][\w]*):([\s\S]*)$/;

export function renderTemplate(
  text: string,
  params: TranslationParams | undefined,
  defaultFor: (name: string) => string | number,
): string {
  if (!text.includes('{')) return text;
  let out = '';
  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (ch !== '{') {
      out += ch;
      i += 1;
      continue;
    }
    const close = findClose(text, i);
    if (close < 0) {
      out += text.slice(i);
      break;
    }
    const inner = text.slice(i + 1, close);
    const optional = OPTIONAL.exec(inner);
    if (optional) {
      const [, mode, name, body] = optional;
      const present = isPresent(params?.[name]);
      if ((mode === '?') === present) out += renderTemplate(body, params, defaultFor);
    } else if (PLACEHOLDER.test(inner)) {
      const value = params?.[inner];
      out += String(value === undefined || value === null ? defaultFor(inner) : value);
    } else {
      out += text.slice(i, close + 1);
    }
    i = close + 1;
  }
  return out;
}

/** The placeholder names a text uses, optional parts included. */
export function placeholderNames(text: string): string[] {
  const names = new Set<string>();
  const pattern = /\{[?!]?([A-Za-z_][\w]*)[:}]/g;
  let match: RegExpExecArray | null;
  while ((match = pattern.exec(text))) names.add(match[1]);
  return Array.from(names).sort();
}
