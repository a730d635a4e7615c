// The page is an application, not a document: no reload, developer tools or source view from
// the keyboard, and no browser context menu except where text is edited.

const TEXT_INPUT_TYPES = new Set(['', 'text', 'search', 'email', 'password', 'url', 'tel', 'number']);

function isTextEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(target.type.toLowerCase());
  return target instanceof HTMLElement && target.isContentEditable;
}

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

function letter(event: KeyLike): string {
  // With Alt held some layouts report another character; the physical key still tells the letter.
  if (event.code && /^Key[A-Z]$/.test(event.code)) return event.code.slice(3).toLowerCase();
  return event.key.toLowerCase();
}

export function isSuppressedShortcut(event: KeyLike): boolean {
  const key = event.key;
  if (key === 'F5' || key === 'F12') return true;
  const ch = letter(event);
  const ctrlOrCmd = event.ctrlKey || event.metaKey;
  if (ctrlOrCmd && (ch === 'r' || ch === 'u')) return true;
  if (event.metaKey && event.altKey && ch === 'i') return true;
  if (event.ctrlKey && event.shiftKey && (ch === 'i' || ch === 'j')) return true;
  return false;
}

export function installInputPolicy(target: Window = window): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!isTextEditable(event.target)) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (isSuppressedShortcut(event)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  target.addEventListener('contextmenu', onContextMenu, true);
  target.addEventListener('keydown', onKeyDown, true);
  return () => {
    target.removeEventListener('contextmenu', onContextMenu, true);
    target.removeEventListener('keydown', onKeyDown, true);
  };
}
