import { forwardRef, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useLanguage, useT } from '../i18n';
import { PRESENCE_COLORS, shownPresence, type Role, type ServerMember } from '../state/records';
import { useAuthStore } from '../state/authStore';
import { useServerStore } from '../state/serverStore';
import {
  chooseMention,
  findMentionContext,
  followTextChange,
  memberColor,
  mentionSuggestions,
  type Draft,
  type MentionSuggestion,
} from './mentions';
import { useRoles } from './MessageContent';

const NO_MEMBERS: ServerMember[] = [];
const ROLE_WITHOUT_COLOR = '#5c6578';

export interface MentionEditorHandle {
  focus: () => void;
  /** Puts the caret at a position once the text on screen has caught up. */
  placeCaret: (position: number) => void;
}

export interface MentionEditorProps {
  serverId: string | null;
  draft: Draft;
  onDraftChange: (draft: Draft) => void;
  onSubmit: () => void;
  /** An Escape that no suggestion list took. */
  onEscape?: () => void;
  /** Gets keys first (the composer's command list); true when it handled the key. */
  interceptKey?: (event: KeyboardEvent<HTMLTextAreaElement>) => boolean;
  onCaretChange?: (caret: number | null) => void;
  placeholder?: string;
  ariaLabel: string;
  disabled?: boolean;
  autoFocus?: boolean;
  className?: string;
}

function Avatar({ url, label }: { url: string | null; label: string }) {
  if (url) return <img className="avatar avatar--small" src={url} alt="" />;
  return (
    <span className="avatar avatar--small avatar--initial" aria-hidden="true">
      {label.slice(0, 1).toUpperCase()}
    </span>
  );
}

function SuggestionItem({
  item,
  roles,
  active,
  onChoose,
}: {
  item: MentionSuggestion;
  roles: readonly Role[];
  active: boolean;
  onChoose: () => void;
}) {
  const t = useT();
  const color = item.type === 'user' ? memberColor(item.member, roles) : item.role.colorHex;
  return (
    <li
      role="option"
      aria-selected={active}
      className={`suggestions__item${active ? ' suggestions__item--active' : ''}`}
      data-suggestion={item.type}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onChoose}
    >
      {item.type === 'user' ? (
        <>
          <span className="suggestions__avatar">
            <Avatar url={item.member.avatarUrl} label={item.label} />
            <span className="presence-dot" style={{ background: PRESENCE_COLORS[shownPresence(item.member.status)] }} />
          </span>
          <span className="suggestions__label" style={color ? { color } : undefined}>
            {item.label}
          </span>
          <span className="suggestions__meta">@{item.member.username}</span>
        </>
      ) : (
        <>
          <span className="role-dot" style={{ background: color ?? ROLE_WITHOUT_COLOR }} />
          <span className="suggestions__label">{item.label}</span>
          <span className="suggestions__meta">{t('mentions.roleTypeLabel')}</span>
        </>
      )}
    </li>
  );
}

/**
 * A text box whose mentions are tracked as spans: it offers members and roles after "@", keeps
 * the spans in step with typing, and hands Enter and Escape to its owner once no list wants them.
 */
export const MentionEditor = forwardRef<MentionEditorHandle, MentionEditorProps>(function MentionEditor(
  {
    serverId,
    draft,
    onDraftChange,
    onSubmit,
    onEscape,
    interceptKey,
    onCaretChange,
    placeholder,
    ariaLabel,
    disabled,
    autoFocus,
    className,
  },
  ref,
) {
  const t = useT();
  const language = useLanguage();
  const box = useRef<HTMLTextAreaElement>(null);
  const pendingCaret = useRef<number | null>(null);
  const [caret, setCaretState] = useState<number | null>(null);
  // Escape closes the list until the caret moves or the text changes.
  const [dismissed, setDismissed] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const members = useServerStore((state) => (serverId ? state.members[serverId] : undefined) ?? NO_MEMBERS);
  const roles = useRoles(serverId);
  const selfId = useAuthStore((state) => state.user?.id ?? null);

  const setCaret = (next: number | null) => {
    setCaretState(next);
    onCaretChange?.(next);
  };

  useImperativeHandle(ref, () => ({
    focus: () => box.current?.focus(),
    placeCaret: (position) => {
      pendingCaret.current = position;
      setCaret(position);
    },
  }));

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    if (pendingCaret.current !== null && element.value === draft.text) {
      element.setSelectionRange(pendingCaret.current, pendingCaret.current);
      pendingCaret.current = null;
    }
    element.style.height = 'auto';
    element.style.height = `${element.scrollHeight}px`;
  });

  const context = dismissed ? null : findMentionContext(draft.text, caret);
  const query = context ? context.query : null;
  const suggestions = useMemo(
    () => (query === null ? [] : mentionSuggestions(query, members, roles, selfId, language)),
    [query, members, roles, selfId, language],
  );
  const open = suggestions.length > 0;
  const active = open ? Math.min(highlight, suggestions.length - 1) : 0;

  const choose = (item: MentionSuggestion) => {
    if (!context) return;
    const next = chooseMention(draft, context, { id: item.id, type: item.type, label: item.label });
    pendingCaret.current = next.caret;
    setCaret(next.caret);
    setHighlight(0);
    onDraftChange({ text: next.text, spans: next.spans });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (interceptKey?.(event)) return;
    if (open) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setHighlight((active + step + suggestions.length) % suggestions.length);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        choose(suggestions[active]);
        return;
      }
      if (event.key === 'Escape') {
        // Only the list closes: an edit is cancelled by an Escape with no list open.
        event.preventDefault();
        event.stopPropagation();
        setDismissed(true);
        return;
      }
    }
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      onSubmit();
      return;
    }
    if (event.key === 'Escape' && onEscape) {
      event.preventDefault();
      onEscape();
    }
  };

  const users = suggestions.filter((item) => item.type === 'user');
  const roleItems = suggestions.filter((item) => item.type === 'role');

  return (
    <div className={`mention-editor${className ? ` ${className}` : ''}`}>
      {open && (
        <div className="suggestions" role="listbox" aria-label="Etiketleme önerileri">
          {users.length > 0 && <p className="suggestions__section">{t('mentions.section.users')}</p>}
          <ul>
            {users.map((item, index) => (
              <SuggestionItem
                key={`u${item.id}`}
                item={item}
                roles={roles}
                active={index === active}
                onChoose={() => choose(item)}
              />
            ))}
          </ul>
          {roleItems.length > 0 && <p className="suggestions__section">{t('mentions.section.roles')}</p>}
          <ul>
            {roleItems.map((item, index) => (
              <SuggestionItem
                key={`r${item.id}`}
                item={item}
                roles={roles}
                active={users.length + index === active}
                onChoose={() => choose(item)}
              />
            ))}
          </ul>
        </div>
      )}
      <textarea
        ref={box}
        className="mention-editor__box"
        rows={1}
        value={draft.text}
        placeholder={placeholder}
        aria-label={ariaLabel}
        disabled={disabled}
        autoFocus={autoFocus}
        onChange={(event) => {
          const text = event.target.value;
          setDismissed(false);
          setHighlight(0);
          setCaret(event.target.selectionStart);
          onDraftChange({ text, spans: followTextChange(draft.text, text, draft.spans) });
        }}
        onSelect={(event) => {
          const position = event.currentTarget.selectionStart;
          if (position !== caret) {
            setDismissed(false);
            setCaret(position);
          }
        }}
        onBlur={() => setCaret(null)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
});
