import type { ChannelReadState } from '../state/records';
import { logFailure } from '../state/failureLog';

export interface ReadView {
  /** Id of the last message in the list, if any. */
  lastId: string | null;
  atBottom: boolean;
  /** The list ends at the channel's newest message (not a context window that stops short). */
  reachesNewest: boolean;
  /** The window is on screen (not hidden or minimised). */
  visible: boolean;
}

/**
 * Tells the service what the reader has seen: the last message, once the reader is at the bottom
 * of a list that reaches the newest message, and only while the window is visible. One request
 * per new last id; when a request ends and the view has moved on, the newest id is sent next.
 */
export class ReadAcknowledger {
  private acknowledged: string | null;
  private inFlight: string | null = null;
  private view: ReadView = { lastId: null, atBottom: false, reachesNewest: true, visible: true };
  private disposed = false;

  constructor(
    private readonly send: (lastReadMessageId: string) => Promise<ChannelReadState>,
    private readonly onSnapshot: (readState: ChannelReadState) => void,
    acknowledged: string | null,
  ) {
    this.acknowledged = acknowledged;
  }

  update(view: Partial<ReadView>): void {
    this.view = { ...this.view, ...view };
    this.maybeSend();
  }

  dispose(): void {
    this.disposed = true;
  }

  private maybeSend(): void {
    const { lastId, atBottom, reachesNewest, visible } = this.view;
    if (this.disposed || !atBottom || !reachesNewest || !visible || !lastId) return;
    if (lastId === this.inFlight || lastId === this.acknowledged) return;
    this.inFlight = lastId;
    this.send(lastId)
      .then((readState) => {
        if (this.disposed) return;
        this.onSnapshot(readState);
        if (readState?.lastReadMessageId) this.acknowledged = readState.lastReadMessageId;
      })
      .catch(logFailure('[messaging] read mark failed'))
      .finally(() => {
        if (this.inFlight === lastId) this.inFlight = null;
        // A failure is not retried on its own: the next scroll or message tries again.
        if (this.view.lastId !== lastId) this.maybeSend();
      });
  }
}
