import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { restBaseUrl } from '../api/config';
import { messageApi } from '../api/messageApi';
import * as realtime from '../realtime/signalr';
import { useAuthStore } from '../state/authStore';
import { useMessageStore } from '../state/messageStore';
import { memberList, useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { Composer } from './Composer';
import { useDraftStore } from './draftStore';
import { contentTypeOf, MAX_FILE_BYTES, usePendingAttachmentStore } from './pendingAttachments';
import { MEMBERS, ROLES, SELF_ID, SERVER_ID, message } from './testFixtures';

const STORAGE = 'http://storage.test/upload';

/** A file of the given size without allocating it. */
function sized(name: string, size: number, type = ''): File {
  const file = new File(['x'], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

type StorageAnswer = number | 'drop';
type SessionAnswer = { status: number; body?: unknown };

/**
 * The service's upload sessions and the storage's form endpoint. `storage` answers each upload in
 * turn with a status or a dropped connection; `session` can refuse a session.
 */
function stubUploads({
  storage = [] as StorageAnswer[],
  session,
}: {
  storage?: StorageAnswer[];
  session?: (name: string) => SessionAnswer | null;
}) {
  const uploaded: string[] = [];
  const sessions: string[] = [];
  let turn = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init: RequestInit = {}) => {
      if (input === STORAGE) {
        const form = init.body as FormData;
        const name = (form.get('file') as File).name;
        const answer = storage[turn++] ?? 204;
        if (answer === 'drop') throw new TypeError('Failed to fetch');
        if (answer < 300) uploaded.push(name);
        return new Response(null, { status: answer });
      }
      if (input.startsWith(`${restBaseUrl}/channels/a/messages/attachments/upload-session`)) {
        const body = JSON.parse(init.body as string) as { fileName: string };
        sessions.push(body.fileName);
        const refused = session?.(body.fileName);
        if (refused) return new Response(JSON.stringify(refused.body ?? null), { status: refused.status });
        return new Response(
          JSON.stringify({
            uploadUrl: STORAGE,
            fields: { key: `k-${body.fileName}` },
            objectKey: `k-${body.fileName}`,
            publicUrl: '',
          }),
          { status: 200 },
        );
      }
      throw new Error(`unexpected request ${input}`);
    }),
  );
  return { uploaded, sessions };
}

const box = () => screen.getByRole<HTMLTextAreaElement>('textbox');
const toasts = () => useToastStore.getState().toasts.map((t) => t.message);
const files = () => usePendingAttachmentStore.getState().lists.a ?? [];
const rowState = (name: string) => document.querySelector(`[data-pending-file="${name}"] .pending-file__state`)?.textContent;

async function send() {
  await act(async () => {
    fireEvent.keyDown(box(), { key: 'Enter' });
  });
}

let revoke: Mock<(url: string) => void>;
beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useAuthStore.setState({ user: { id: SELF_ID } as never });
  useServerStore.setState({ members: { [SERVER_ID]: memberList(MEMBERS) }, roles: { [SERVER_ID]: ROLES }, commands: {} });
  vi.spyOn(realtime, 'sendTyping').mockResolvedValue();
  revoke = vi.fn<(url: string) => void>();
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:${Math.random()}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(revoke);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  useDraftStore.getState().reset();
  useMessageStore.getState().reset();
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  usePendingAttachmentStore.setState({ lists: {} });
});

describe('adding files', () => {
  it.each([
    [
      'seven files into an empty composer',
      Array.from({ length: 7 }, (_, i) => sized(`f${i}.txt`, 10)),
      5,
      '2 dosya eklenemedi. Dosya başına sınır 25 MB.',
    ],
    ['a file of exactly the limit', [sized('big.bin', MAX_FILE_BYTES)], 1, null],
    ['one byte over the limit', [sized('big.bin', MAX_FILE_BYTES + 1)], 0, 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.'],
    ['an empty file', [sized('empty.txt', 0)], 0, 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.'],
    ['a blank name', [sized('  ', 3)], 0, 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.'],
  ])('%s', (_, picked, kept, toast) => {
    render(<Composer serverId={SERVER_ID} channelId="a" channelName="a" />);
    const input = document.querySelector<HTMLInputElement>('[data-attach-input]')!;
    Object.defineProperty(input, 'files', { value: picked, configurable: true });
    fireEvent.change(input);
    expect(files()).toHaveLength(kept);
    expect(toasts()).toEqual(toast ? [toast] : []);
  });

  it.each([
    ['REPORT.PDF', '', 'application/pdf'],
    ['photo.JPG', '', 'image/jpeg'],
    ['notes', '', 'application/octet-stream'],
    ['page.html', 'text/html', 'text/html'],
  ])('announces %s as %s', (name, type, expected) => {
    expect(contentTypeOf({ name, type })).toBe(expected);
  });

  it('releases an image preview address when the file is removed and when the composer goes away', () => {
    const { unmount } = render(<Composer serverId={SERVER_ID} channelId="a" channelName="a" />);
    act(() => {
      usePendingAttachmentStore.getState().add('a', [sized('a.png', 5, 'image/png'), sized('b.png', 5, 'image/png')]);
    });
    const [first, second] = files();
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove attachment' })[0]);
    expect(revoke).toHaveBeenCalledWith(first.previewUrl);
    unmount();
    expect(revoke).toHaveBeenCalledWith(second.previewUrl);
    expect(files()).toEqual([]);
  });
});

describe('a file that fails to upload keeps the message in the composer', () => {
  it.each<[string, { storage?: StorageAnswer[]; session?: (name: string) => SessionAnswer | null }, string]>([
    ['storage refuses it as too large', { storage: [204, 413] }, 'Dosya boyutu izin verilen sınırı aşıyor.'],
    [
      'the service refuses its type',
      {
        session: (name) =>
          name === 'b.pdf'
            ? {
                status: 400,
                body: { code: 'messages.request_invalid', metadata: { field: 'contentType', reason: 'not_a_media_type' } },
              }
            : null,
      },
      'This file type is not accepted.',
    ],
    ['storage refuses the form', { storage: [204, 403] }, 'Dosya yüklenemedi (403).'],
    ['the connection drops', { storage: [204, 'drop'] }, 'Dosya depolama servisine güvenli bağlantı kurulamadı.'],
  ])('when %s', async (_, answers, reason) => {
    stubUploads(answers);
    const sendMessage = vi.spyOn(messageApi, 'send');
    const target = message({ channelId: 'a' });
    useMessageStore.getState().setReplyTarget('a', target);
    usePendingAttachmentStore.getState().add('a', [sized('a.txt', 3), sized('b.pdf', 4), sized('c.txt', 5)]);
    render(<Composer serverId={SERVER_ID} channelId="a" channelName="a" />);
    fireEvent.change(box(), { target: { value: 'look', selectionStart: 4 } });
    await send();

    expect(sendMessage).not.toHaveBeenCalled();
    expect(box().value).toBe('look');
    expect(useMessageStore.getState().replyTargets.a?.id).toBe(target.id);
    expect(files().map((f) => [f.file.name, f.status])).toEqual([
      ['a.txt', 'uploaded'],
      ['b.pdf', 'error'],
      ['c.txt', 'pending'],
    ]);
    expect(rowState('a.txt')).toBe('3 B - Ready');
    expect(rowState('b.pdf')).toBe(`4 B - ${reason}`);
    expect(document.querySelector('[data-pending-file="b.pdf"]')?.className).toContain('pending-file--failed');
    expect(toasts()).toEqual([reason]);
  });

  it('uploads only the failed and the remaining files on the next send, then clears the list', async () => {
    const { sessions, uploaded } = stubUploads({ storage: [204, 'drop', 204, 204] });
    const sendMessage = vi.spyOn(messageApi, 'send').mockResolvedValue(undefined);
    usePendingAttachmentStore.getState().add('a', [sized('a.txt', 3), sized('b.pdf', 4), sized('c.txt', 5)]);
    render(<Composer serverId={SERVER_ID} channelId="a" channelName="a" />);
    await send();
    expect(sendMessage).not.toHaveBeenCalled();
    await send();
    expect(sessions).toEqual(['a.txt', 'b.pdf', 'b.pdf', 'c.txt']);
    expect(uploaded).toEqual(['a.txt', 'b.pdf', 'c.txt']);
    expect(sendMessage).toHaveBeenCalledWith('a', {
      content: '',
      replyToMessageId: null,
      attachments: ['a.txt', 'b.pdf', 'c.txt'].map((name) => ({ objectKey: `k-${name}`, fileName: name })),
    });
    expect(files()).toEqual([]);
  });
});
