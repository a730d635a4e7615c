import { openExternalLink } from '../state/externalLinkStore';
import type { LinkPreview } from '../state/records';
import type { DraftLinkPreview } from './linkPreviewDraft';

const EXTERNAL_LINK = 'Harici bağlantı';
const LOADING_TITLE = 'Bağlantı önizlemesi hazırlanıyor';
const LOADING_DESCRIPTION = 'Sayfa bilgileri yükleniyor...';
const DISMISS = 'Bağlantı önizlemesini gizle';

function siteNameOf(siteName: string | null, url: string): string {
  const site = siteName?.trim();
  if (site) return site;
  try {
    return new URL(url).hostname.replace(/^www\./i, '') || EXTERNAL_LINK;
  } catch {
    return EXTERNAL_LINK;
  }
}

export interface LinkPreviewCardProps {
  /** The preview to draw; null while the page at `url` is being read. */
  preview: LinkPreview | null;
  url: string;
  /** Given in a composer: the card gets a button that hides it. */
  onDismiss?: () => void;
}

/**
 * A link's card: picture (or a placeholder), site, title, description and address. A click opens
 * the address through the external-link confirmation; while loading it shows what it waits for.
 */
export function LinkPreviewCard({ preview, url, onDismiss }: LinkPreviewCardProps) {
  const site = siteNameOf(preview?.siteName ?? null, url);
  const title = preview ? preview.title?.trim() || site : LOADING_TITLE;
  const description = preview ? preview.description?.trim() : LOADING_DESCRIPTION;
  const body = (
    <>
      {preview?.imageUrl ? (
        <img className="link-card__image" src={preview.imageUrl} alt="" loading="lazy" />
      ) : (
        <span className="link-card__placeholder" aria-hidden="true">
          🔗
        </span>
      )}
      <span className="link-card__site">{site}</span>
      <span className="link-card__title">{title}</span>
      {description && <span className="link-card__description">{description}</span>}
      <span className="link-card__url">{url}</span>
      <span className="link-card__arrow" aria-hidden="true">
        ↗
      </span>
    </>
  );
  const card = preview ? (
    <button type="button" className="link-card" data-link-card={url} onClick={() => openExternalLink(url, title)}>
      {body}
    </button>
  ) : (
    <div className="link-card link-card--loading" data-link-card={url} role="status" aria-busy="true">
      {body}
    </div>
  );
  if (!onDismiss) return card;
  return (
    <div className="link-card-frame">
      {card}
      <button type="button" className="icon-button link-card__dismiss" aria-label={DISMISS} title={DISMISS} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}

/** The card under a composer's text, when its first link has one to show. */
export function DraftLinkPreviewCard({ card, onDismiss }: { card: DraftLinkPreview; onDismiss: () => void }) {
  if (card.status === 'none') return null;
  return (
    <div className="composer__link-preview">
      <LinkPreviewCard preview={card.status === 'ready' ? card.preview : null} url={card.url} onDismiss={onDismiss} />
    </div>
  );
}
