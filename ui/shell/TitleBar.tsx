import { useEffect, useMemo, useState, type PointerEvent } from 'react';
import { createDragTracker } from './dragTracker';
import { isHostBridgePresent } from '../platform/hostBridge';
import { hostWindow } from '../platform/hostFacilities';

const ignore = () => {};

export function TitleBar() {
  const inHost = isHostBridgePresent();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!inHost) return;
    let disposed = false;
    let unlisten: (() => void) | null = null;
    hostWindow.isMaximized().then((value) => !disposed && setMaximized(Boolean(value)), ignore);
    hostWindow
      .onResized(() => {
        hostWindow.isMaximized().then((value) => !disposed && setMaximized(Boolean(value)), ignore);
      })
      .then((stop) => {
        if (disposed) stop();
        else unlisten = stop;
      }, ignore);
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [inHost]);

  const tracker = useMemo(() => createDragTracker(() => void hostWindow.startDragging().catch(ignore)), []);

  const dragHandlers = inHost
    ? {
        onPointerDown: (event: PointerEvent) => tracker.down(event.screenX, event.screenY, event.button),
        onPointerMove: (event: PointerEvent) => tracker.move(event.screenX, event.screenY, event.buttons),
        onPointerUp: () => tracker.reset(),
        onPointerLeave: () => tracker.reset(),
        onDoubleClick: () => void hostWindow.toggleMaximize().catch(ignore),
      }
    : {};

  return (
    <header className="title-bar">
      <div className="title-bar__brand" {...dragHandlers}>
        <span className="title-bar__mark" aria-hidden="true">
          M
        </span>
        <span className="title-bar__name">Mirvest</span>
      </div>
      <div className="title-bar__drag" data-testid="title-drag-area" {...dragHandlers} />
      {inHost && (
        <div className="title-bar__controls">
          <button
            type="button"
            className="title-bar__button"
            aria-label="Küçült"
            onClick={() => void hostWindow.minimize().catch(ignore)}
          >
            <svg viewBox="0 0 12 12" aria-hidden="true">
              <path d="M2 6h8" />
            </svg>
          </button>
          <button
            type="button"
            className="title-bar__button"
            aria-label={maximized ? 'Eski boyuta getir' : 'Büyüt'}
            onClick={() => void hostWindow.toggleMaximize().catch(ignore)}
          >
            {maximized ? (
              <svg viewBox="0 0 12 12" aria-hidden="true">
                <path d="M4 2h6v6M2 4h6v6H2z" />
              </svg>
            ) : (
              <svg viewBox="0 0 12 12" aria-hidden="true">
                <path d="M2 2h8v8H2z" />
              </svg>
            )}
          </button>
          <button
            type="button"
            className="title-bar__button title-bar__button--close"
            aria-label="Kapat"
            onClick={() => void hostWindow.close().catch(ignore)}
          >
            <svg viewBox="0 0 12 12" aria-hidden="true">
              <path d="M2 2l8 8M10 2l-8 8" />
            </svg>
          </button>
        </div>
      )}
    </header>
  );
}
