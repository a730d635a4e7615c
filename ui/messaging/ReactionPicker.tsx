import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { CustomEmoji, ReactionRequest } from '../api/wire';
import { useT } from '../i18n';
import { logFailure } from '../state/failureLog';
import { loadCustomEmojis, type EmojiSource } from './customEmojis';
import { EMOJI_GROUPS, QUICK_REACTIONS, searchEmojis } from './emojiCatalog';

export interface ReactionPickerProps {
  source: EmojiSource | null;
  onPick: (reaction: ReactionRequest) => void;
  onClose: () => void;
}

function customTitle(emoji: CustomEmoji): string {
  return emoji.isExternal && emoji.sourceServerName ? `${emoji.name} • ${emoji.sourceServerName}` : emoji.name;
}

/** The full emoji picker of a row: search, unicode emojis and the custom ones of the scope. */
export function ReactionPicker({ source, onPick, onClose }: ReactionPickerProps) {
  const t = useT();
  const root = useRef<HTMLDivElement>(null);
  const [query, setQuery] = useState('');
  const [custom, setCustom] = useState<CustomEmoji[] | null>(null);
  // The quick set paints first; the whole catalogue (near two thousand buttons) follows a frame later.
  const [allGroups, setAllGroups] = useState(false);

  useEffect(() => {
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setAllGroups(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  useEffect(() => {
    if (!source) return;
    let live = true;
    loadCustomEmojis(source)
      .then((list) => live && setCustom(list))
      .catch((error: unknown) => {
        if (live) setCustom([]);
        logFailure('[messaging] custom emojis failed')(error);
      });
    return () => {
      live = false;
    };
  }, [source]);

  useEffect(() => {
    const onPointer = (event: PointerEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  const pick = (reaction: ReactionRequest) => {
    onPick(reaction);
    onClose();
  };
  const unicodeButton = (emoji: string, name?: string) => (
    <button
      type="button"
      key={emoji}
      className="emoji-button"
      title={name ?? emoji}
      aria-label={t('chat.reactionPicker.pickEmoji', { emoji })}
      onClick={() => pick({ unicodeEmoji: emoji })}
    >
      {emoji}
    </button>
  );

  const searching = query.trim() !== '';
  const lowered = query.trim().toLowerCase();
  const found = searching ? searchEmojis(query) : [];
  const customShown = custom && searching ? custom.filter((emoji) => emoji.name.toLowerCase().includes(lowered)) : custom;

  return createPortal(
    <div ref={root} className="reaction-picker" role="dialog" aria-label={t('chat.reactionPicker.title')} data-reaction-picker>
      <header className="reaction-picker__header">
        <div>
          <strong>{t('chat.reactionPicker.title')}</strong>
          <p>{t('chat.reactionPicker.subtitle')}</p>
        </div>
        <button type="button" className="icon-button" aria-label={t('common.close')} onClick={onClose}>
          ×
        </button>
      </header>
      <input
        className="reaction-picker__search"
        type="search"
        autoFocus
        value={query}
        placeholder={t('chat.reactionPicker.searchPlaceholder')}
        aria-label={t('chat.reactionPicker.searchPlaceholder')}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="reaction-picker__body">
        {source && (
          <section>
            <h3>{t('chat.reactionPicker.customTitle')}</h3>
            {custom === null ? (
              <p>{t('chat.reactionPicker.loading')}</p>
            ) : custom.length === 0 ? (
              <p>{t('chat.reactionPicker.empty')}</p>
            ) : (
              <div className="reaction-picker__grid" role="group" aria-label={t('chat.reactionPicker.customAria')}>
                {(customShown ?? []).map((emoji) => (
                  <button
                    type="button"
                    key={emoji.id}
                    className="emoji-button emoji-button--custom"
                    title={customTitle(emoji)}
                    aria-label={t('chat.reactionPicker.pickEmoji', { emoji: emoji.name })}
                    onClick={() => pick({ customEmojiId: emoji.id })}
                  >
                    <img src={emoji.imageUrl} alt="" loading="lazy" />
                  </button>
                ))}
              </div>
            )}
          </section>
        )}
        <section>
          <h3>{t('chat.reactionPicker.unicodeTitle')}</h3>
          <div className="reaction-picker__grid" role="group" aria-label={t('chat.reactionPicker.unicodeAria')}>
            {searching
              ? found.map((entry) => unicodeButton(entry.emoji, entry.name))
              : QUICK_REACTIONS.map((emoji) => unicodeButton(emoji))}
          </div>
          {searching && found.length === 0 && <p>{t('chat.reactionPicker.noMatch')}</p>}
        </section>
        {!searching &&
          allGroups &&
          EMOJI_GROUPS.map((group) => (
            <section key={group.name} className="reaction-picker__group">
              <h3>{group.name}</h3>
              <div className="reaction-picker__grid">{group.emojis.map((entry) => unicodeButton(entry.emoji, entry.name))}</div>
            </section>
          ))}
      </div>
    </div>,
    document.body,
  );
}
