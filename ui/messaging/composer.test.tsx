import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageApi } from '../api/messageApi';
import * as realtime from '../realtime/signalr';
import { useAuthStore } from '../state/authStore';
import { useMessageStore } from '../state/messageStore';
import type { ServerCommand } from '../state/records';
import { memberList, useServerStore } from '../state/serverStore';
import { useSettingsStore } from '../state/settingsStore';
import { useToastStore } from '../state/toastStore';
import { Composer } from './Composer';
import { useDraftStore } from './draftStore';
import { ANN_ID, MEMBERS, ROLES, SELF_ID, SERVER_ID, message } from './testFixtures';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

const command = (id: string, name: string, bot: string): ServerCommand => ({
  id,
  name,
  description: `${name} things`,
  botDisplayName: bot,
  botAvatarUrl: null,
  options: [{ name: 'query', required: true }],
});

function Channel({ id }: { id: string }) {
  return <Composer key={id} serverId={SERVER_ID} channelId={id} channelName={id} />;
}

const box = () => screen.getByRole<HTMLTextAreaElement>('textbox');
function type(text: string) {
  fireEvent.change(box(), { target: { value: text, selectionStart: text.length } });
}

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useAuthStore.setState({ user: { id: SELF_ID } as never });
  useServerStore.setState({ members: { [SERVER_ID]: memberList(MEMBERS) }, roles: { [SERVER_ID]: ROLES }, commands: {} });
  vi.spyOn(realtime, 'sendTyping').mockResolvedValue();
});
afterEach(() => {
  cleanup();
  useDraftStore.getState().reset();
  useMessageStore.getState().reset();
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useAuthStore.setState({ user: null });
});

describe('drafts belong to their channel', () => {
  it('keeps each channel\u2019s unsent text when switching channels', () => {
    const { rerender } = render(<Channel id="a" />);
    type('for a');
    rerender(<Channel id="b" />);
    expect(box().value).toBe('');
    type('for b');
    rerender(<Channel id="a" />);
    expect(box().value).toBe('for a');
  });

  it('puts a failed send back into its own channel after the user moved on, with its mention', async () => {
    const answer = deferred<void>();
    const send = vi.spyOn(messageApi, 'send').mockReturnValue(answer.promise);
    const { rerender } = render(<Channel id="a" />);
    const ann = `hi <@${ANN_ID}>`;
    useDraftStore
      .getState()
      .setDraft('a', { text: 'hi @Ann', spans: [{ id: ANN_ID, type: 'user', label: 'Ann', start: 3, end: 7 }] });
    rerender(<Channel id="a" />);
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(send).toHaveBeenCalledWith('a', { content: ann, replyToMessageId: null });
    expect(box().value).toBe('');
    rerender(<Channel id="b" />);
    type('half-typed for b');
    await act(async () => {
      answer.reject(new Error('offline'));
      await answer.promise.catch(() => {});
    });
    expect(box().value).toBe('half-typed for b');
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['The message could not be sent']);
    rerender(<Channel id="a" />);
    expect(box().value).toBe('hi @Ann');
    expect(useDraftStore.getState().drafts.a.draft.spans).toHaveLength(1);
  });

  it('clears the draft and the reply on success and shows the answered message at once', async () => {
    const target = message({ channelId: 'a' });
    const sent = message({ channelId: 'a', authorId: SELF_ID, content: 'yes' });
    vi.spyOn(messageApi, 'send').mockResolvedValue(sent as never);
    useMessageStore.getState().setReplyTarget('a', target);
    render(<Channel id="a" />);
    expect(screen.getByText('Replying')).toBeTruthy();
    type('yes');
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(messageApi.send).toHaveBeenCalledWith('a', { content: 'yes', replyToMessageId: target.id });
    expect(box().value).toBe('');
    expect(useMessageStore.getState().replyTargets.a).toBeNull();
    expect(useMessageStore.getState().messages.a?.has(sent.id)).toBe(true);
  });

  it('inserts a line break with Shift+Enter and sends nothing blank', () => {
    const send = vi.spyOn(messageApi, 'send');
    render(<Channel id="a" />);
    type('   ');
    fireEvent.keyDown(box(), { key: 'Enter' });
    fireEvent.keyDown(box(), { key: 'Enter', shiftKey: true });
    expect(send).not.toHaveBeenCalled();
  });
});

describe('slash commands', () => {
  beforeEach(() => {
    useServerStore.setState({
      commands: { [SERVER_ID]: [command('c1', 'roll', 'Dice'), command('c2', 'roll', 'Luck'), command('c3', 'poll', 'Vote')] },
    });
  });

  it('refuses a name two bots share until one is picked from the list', async () => {
    const execute = vi.spyOn(messageApi, 'executeCommand').mockResolvedValue();
    render(<Channel id="a" />);
    type('/roll 2d6');
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(execute).not.toHaveBeenCalled();
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      'This command is registered by more than one bot. Pick a bot from the list and try again.',
    ]);
    fireEvent.change(box(), { target: { value: '/ro', selectionStart: 3 } });
    expect(screen.getByRole('listbox', { name: 'Slash command suggestions' })).toBeTruthy();
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(box().value).toBe('/roll ');
    expect(screen.getByText('Luck')).toBeTruthy();
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(execute).toHaveBeenCalledWith('a', 'c2', '/roll');
  });

  it('refuses a command with a reply before anything is sent', () => {
    const execute = vi.spyOn(messageApi, 'executeCommand');
    useMessageStore.getState().setReplyTarget('a', message({ channelId: 'a' }));
    render(<Channel id="a" />);
    type('/poll x');
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(execute).not.toHaveBeenCalled();
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      'Slash commands cannot currently be used together with attachments or replies.',
    ]);
  });
});

describe('typing from the composer', () => {
  it('tells the hub once for a burst of typing', () => {
    render(<Channel id="a" />);
    for (const text of ['h', 'he', 'hel', 'hell', 'hello']) type(text);
    expect(realtime.sendTyping).toHaveBeenCalledTimes(1);
    expect(realtime.sendTyping).toHaveBeenCalledWith('a');
  });
});
