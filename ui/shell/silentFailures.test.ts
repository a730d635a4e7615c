import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../api/testFetch';
import { ReadAcknowledger } from '../messaging/readAcknowledger';
import { failureText } from '../state/failureLog';
import { onSelectChannel } from './workspace';

// Background failures nobody is shown still leave one tagged line in the console.

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

const channel = { id: 'news', serverId: 'a', categoryId: null, name: 'news', type: 'text', topic: null, position: 0 };

describe('failures that leave a trace', () => {
  it.each([
    [
      'a read mark of an opened channel',
      async () => {
        stubFetch(() => ({ status: 503 }));
        onSelectChannel(channel as never);
      },
      '[workspace] marking the channel read failed',
    ],
    [
      'a read acknowledgement of the timeline',
      async () => {
        const ack = new ReadAcknowledger(
          () => Promise.reject(new Error('offline')),
          () => {},
          null,
        );
        ack.update({ lastId: 'm1', atBottom: true });
      },
      '[messaging] read mark failed',
    ],
  ])('%s', async (_name, fail, message) => {
    await fail();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith(message, expect.any(String)));
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['wss://host/hubs/chat?id=1&access_token=eyJ.abc.def failed', 'wss://host/hubs/chat?id=1&access_token=… failed'],
    ['header Bearer eyJ.abc.def refused', 'header Bearer … refused'],
    ['plain failure', 'plain failure'],
  ])('a logged failure never carries a credential: %s', (message, logged) => {
    expect(failureText(new Error(message))).toBe(logged);
  });

  it('no failure in the interface is dropped without a word', () => {
    const root = join(__dirname, '..');
    const silent: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (
          /\.tsx?$/.test(name) &&
          !/\.test\.tsx?$/.test(name) &&
          /\.catch\(\(\) => \{\}\)/.test(readFileSync(path, 'utf8'))
        ) {
          silent.push(path.slice(root.length + 1));
        }
      }
    };
    walk(root);
    expect(silent).toEqual([]);
  });
});
