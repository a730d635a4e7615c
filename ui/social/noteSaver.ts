import { useEffect, useState, useSyncExternalStore } from 'react';
import { userApi } from '../api/userApi';
import { toast } from '../state/toastStore';
import { translate, type TranslationKey } from '../i18n';

// A private note as one view edits it. Saves run one at a time; a save asked for while one runs
// is not dropped: when the running save ends and the field still differs from what the service
// stored, it saves again, so text typed during a slow save and then closed still arrives.

export const NOTE_MAX_LENGTH = 512;

export interface NoteState {
  field: string;
  saved: string;
  loading: boolean;
  saving: boolean;
}

export interface NoteSaverOptions {
  put: (content: string) => Promise<string | null>;
  onFailure: (error: unknown) => void;
}

export class NoteSaver {
  private state: NoteState = { field: '', saved: '', loading: true, saving: false };
  private readonly listeners = new Set<() => void>();
  private running: Promise<void> | null = null;
  private closed = false;

  constructor(private readonly options: NoteSaverOptions) {}

  get snapshot(): NoteState {
    return this.state;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(changes: Partial<NoteState>): void {
    if (this.closed) return;
    this.state = { ...this.state, ...changes };
    for (const listener of this.listeners) listener();
  }

  loaded(content: string | null): void {
    if (!this.state.loading) return;
    this.set({ field: content ?? '', saved: content ?? '', loading: false });
  }

  edit(text: string): void {
    this.set({ field: text.slice(0, NOTE_MAX_LENGTH) });
  }

  /** Saves when the field differs from the last saved text; resolves when nothing is left to save. */
  save(): Promise<void> {
    if (this.state.loading) return Promise.resolve();
    if (!this.running) {
      this.running = this.drain().finally(() => {
        this.running = null;
      });
    }
    return this.running;
  }

  /** The view is gone: the saves still finish, but nothing is shown any more. */
  close(): Promise<void> {
    const pending = this.save();
    this.closed = true;
    return pending;
  }

  private async drain(): Promise<void> {
    while (this.state.field !== this.state.saved) {
      const sent = this.state.field;
      this.set({ saving: true });
      try {
        const content = (await this.options.put(sent.trim())) ?? '';
        // Text typed meanwhile stays in the field (and goes out on the next round).
        const field = this.state.field === sent ? content : this.state.field;
        this.state = { ...this.state, saved: content, field };
        this.set({ saving: false });
      } catch (error) {
        this.set({ saving: false, field: this.state.saved });
        this.options.onFailure(error);
        return;
      }
    }
  }
}

/** The note of one person for a view; `failureKey` is the view's own toast. */
export function usePrivateNote(userId: string, failureKey: TranslationKey): { note: NoteState; saver: NoteSaver } {
  const [saver] = useState(() => createNoteSaver(userId, failureKey));
  const note = useSyncExternalStore(saver.subscribe, () => saver.snapshot);
  useEffect(() => {
    let current = true;
    userApi.getNote(userId).then(
      (answer) => current && saver.loaded(answer?.content ?? ''),
      () => current && saver.loaded(''),
    );
    return () => {
      current = false;
      void saver.close();
    };
  }, [saver, userId]);
  return { note, saver };
}

export function createNoteSaver(userId: string, failureKey: TranslationKey): NoteSaver {
  return new NoteSaver({
    put: async (content) => (await userApi.saveNote(userId, content))?.content ?? '',
    onFailure: () => toast.error(translate(failureKey)),
  });
}
