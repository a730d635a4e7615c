import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { linkPreviewApi } from '../api/linkPreviewApi';
import { logFailure } from '../state/failureLog';
import type { LinkPreview } from '../state/records';
import { parseContent } from './mentions';

/** How long the first link of a composer must stay the same before it is resolved. */
export const LINK_PREVIEW_DELAY_MS = 350;

/** What a composer shows under its text: nothing, the loading card or the resolved card. */
export type DraftLinkPreview =
  { status: 'none' } | { status: 'loading'; url: string } | { status: 'ready'; url: string; preview: LinkPreview };

/** What a send carries about the link preview. */
export interface LinkPreviewFields {
  linkPreview?: LinkPreview;
  suppressLinkPreview?: true;
}

const NONE: DraftLinkPreview = { status: 'none' };

/** The first web link of a text, as message text shows links; null when there is none. */
export function firstLink(text: string): string | null {
  for (const part of parseContent(text)) if (part.kind === 'link') return part.url;
  return null;
}

export interface LinkPreviewTracker {
  /**
   * The composer's first link (null: the text has none) and whether previews are held back
   * (command mode). Only a change of the link restarts the wait.
   */
  update: (link: string | null, held: boolean) => void;
  /**
   * Hides the card and suppresses the preview for the current link, or for `url` (a failed send
   * that was suppressed puts its dismissal back with its text).
   */
  dismiss: (url?: string | null) => void;
  /** The preview fields of a send made now. */
  sendFields: () => LinkPreviewFields;
  current: () => DraftLinkPreview;
  subscribe: (listener: () => void) => () => void;
  dispose: () => void;
}

type Resolve = (url: string, signal: AbortSignal) => Promise<LinkPreview>;

/**
 * The link preview of one composer: resolves the first link once it has stayed the same for
 * `delayMs`; a newer link aborts the running request and an answer for an older one is dropped.
 * A dismissed link stays suppressed until the text has no link at all.
 */
export function createLinkPreviewTracker(resolve: Resolve, delayMs = LINK_PREVIEW_DELAY_MS): LinkPreviewTracker {
  let link: string | null = null;
  let held = false;
  let dismissed: string | null = null;
  let state: DraftLinkPreview = NONE;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let request: AbortController | null = null;
  const listeners = new Set<() => void>();

  const show = (next: DraftLinkPreview) => {
    if (next === state) return;
    state = next;
    for (const listener of listeners) listener();
  };

  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    request?.abort();
    request = null;
  };

  const start = (url: string) => {
    const controller = new AbortController();
    request = controller;
    show({ status: 'loading', url });
    resolve(url, controller.signal).then(
      (preview) => {
        if (request !== controller) return;
        request = null;
        show({ status: 'ready', url, preview });
      },
      (error: unknown) => {
        if (request !== controller) return;
        request = null;
        logFailure('[previews] link preview failed')(error);
        show(NONE);
      },
    );
  };

  const restart = () => {
    stop();
    show(NONE);
    const url = link;
    if (url === null || held || url === dismissed) return;
    timer = setTimeout(() => {
      timer = null;
      start(url);
    }, delayMs);
  };

  return {
    update(nextLink, nextHeld) {
      if (nextLink === null) dismissed = null;
      if (nextLink === link && nextHeld === held) return;
      link = nextLink;
      held = nextHeld;
      restart();
    },
    dismiss(url = link) {
      if (url === null) return;
      dismissed = url;
      if (url === link) restart();
    },
    sendFields() {
      if (link === null || held) return {};
      if (link === dismissed) return { suppressLinkPreview: true };
      // The service keeps a preview only for a link of the text, under the address asked for.
      if (state.status === 'ready' && state.url === link) return { linkPreview: { ...state.preview, url: link } };
      return {};
    },
    current: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      // Forgets the link too, so that a tracker brought back (a remounted effect) starts over.
      stop();
      link = null;
      held = false;
      state = NONE;
    },
  };
}

const resolveWithService: Resolve = (url, signal) => linkPreviewApi.resolve(url, signal);

/**
 * The link preview of a composer's text; `scope` names the composer's draft, so switching to
 * another conversation starts afresh.
 */
export function useDraftLinkPreview(scope: string, text: string, held: boolean) {
  const tracker = useMemo(() => {
    void scope; // one tracker per draft: another draft starts with no link, dismissal or request
    return createLinkPreviewTracker(resolveWithService);
  }, [scope]);
  useEffect(() => () => tracker.dispose(), [tracker]);
  const link = useMemo(() => firstLink(text), [text]);
  useEffect(() => tracker.update(link, held), [tracker, link, held]);
  const card = useSyncExternalStore(tracker.subscribe, tracker.current);
  return { card, dismiss: tracker.dismiss, sendFields: tracker.sendFields };
}
