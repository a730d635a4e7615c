import { Component, type ReactNode } from 'react';
import { translate } from '../i18n';

/** A chunk that could not be fetched: the engines word it differently, the cause is the same. */
function isChunkLoadError(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error);
  return /dynamically imported module|Importing a module script failed|error loading dynamically|Failed to fetch/i.test(message);
}

/**
 * Holds a part of the interface whose code arrives on demand: when it fails (its chunk could not
 * be fetched, or it broke while drawing) the place shows why and a retry instead of the whole
 * window going blank. A retry reloads the page: a failed lazy import is never fetched again.
 */
export class LoadFailure extends Component<{ children: ReactNode }, { error: unknown }> {
  state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error('unknown') };
  }

  componentDidCatch(error: unknown) {
    console.error('[app] a part of the interface failed to load', error instanceof Error ? error.message : error);
  }

  render() {
    if (!this.state.error) return this.props.children;
    const key = isChunkLoadError(this.state.error) ? 'errors.common.network' : 'errors.common.unexpected';
    return (
      <div className="load-failure" role="alert" data-load-failure="">
        <p>{translate(key)}</p>
        <button type="button" className="button button--primary" onClick={() => window.location.reload()}>
          {translate('common.retry')}
        </button>
      </div>
    );
  }
}
