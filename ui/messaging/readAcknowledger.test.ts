import { describe, expect, it, vi } from 'vitest';
import type { ChannelReadState } from '../state/records';
import { ReadAcknowledger } from './readAcknowledger';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

const state = (lastReadMessageId: string): ChannelReadState => ({
  channelId: 'c',
  unreadCount: 0,
  firstUnreadAt: null,
  firstUnreadMessageId: null,
  lastReadAt: null,
  lastReadMessageId,
});
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup(acknowledged: string | null = null) {
  const requests: { id: string; answer: ReturnType<typeof deferred<ChannelReadState>> }[] = [];
  const send = vi.fn((id: string) => {
    const answer = deferred<ChannelReadState>();
    requests.push({ id, answer });
    return answer.promise;
  });
  const snapshots: ChannelReadState[] = [];
  const ack = new ReadAcknowledger(send, (s) => snapshots.push(s), acknowledged);
  return { ack, send, requests, snapshots };
}

describe('acknowledging what was read', () => {
  it('sends the last id once at the bottom, and nothing while scrolled up', async () => {
    const { ack, requests, snapshots } = setup();
    ack.update({ lastId: 'm1', atBottom: false });
    expect(requests).toHaveLength(0);
    ack.update({ atBottom: true });
    ack.update({ atBottom: true });
    expect(requests.map((r) => r.id)).toEqual(['m1']);
    requests[0].answer.resolve(state('m1'));
    await flush();
    expect(snapshots).toHaveLength(1);
    ack.update({ atBottom: true });
    expect(requests).toHaveLength(1);
  });

  it('ends with the newest id when messages arrive while a request runs', async () => {
    const { ack, requests } = setup();
    ack.update({ lastId: 'm1', atBottom: true });
    ack.update({ lastId: 'm2' });
    ack.update({ lastId: 'm3' });
    expect(requests.map((r) => r.id)).toEqual(['m1', 'm2', 'm3']);
    requests.forEach((request) => request.answer.resolve(state(request.id)));
    await flush();
    ack.update({});
    expect(requests).toHaveLength(3);
  });

  it('does not send what the service already has', () => {
    const { ack, requests } = setup('m1');
    ack.update({ lastId: 'm1', atBottom: true });
    expect(requests).toHaveLength(0);
  });

  it('sends nothing at the bottom of a window that stops short of the newest message', () => {
    const { ack, requests } = setup();
    ack.update({ lastId: 'm9', atBottom: true, reachesNewest: false });
    expect(requests).toHaveLength(0);
    ack.update({ reachesNewest: true });
    expect(requests.map((r) => r.id)).toEqual(['m9']);
  });

  it('sends nothing while the window is hidden, and catches up when it shows again', () => {
    const { ack, requests } = setup();
    ack.update({ visible: false });
    ack.update({ lastId: 'm1', atBottom: true });
    ack.update({ lastId: 'm2' });
    expect(requests).toHaveLength(0);
    ack.update({ visible: true });
    expect(requests.map((r) => r.id)).toEqual(['m2']);
  });

  it('leaves a failure alone until the reader scrolls or a message comes', async () => {
    const { ack, requests } = setup();
    ack.update({ lastId: 'm1', atBottom: true });
    requests[0].answer.reject(new Error('offline'));
    await flush();
    expect(requests).toHaveLength(1);
    ack.update({ atBottom: true });
    expect(requests.map((r) => r.id)).toEqual(['m1', 'm1']);
  });

  it('stops after it is disposed', () => {
    const { ack, requests } = setup();
    ack.dispose();
    ack.update({ lastId: 'm1', atBottom: true });
    expect(requests).toHaveLength(0);
  });
});
