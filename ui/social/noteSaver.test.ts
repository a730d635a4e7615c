import { describe, expect, it } from 'vitest';
import { NoteSaver } from './noteSaver';

// A service whose saves the test holds and lets go one by one.
function heldService() {
  const sent: string[] = [];
  const pending: Array<{ resolve: (content: string) => void; reject: (error: unknown) => void }> = [];
  let stored = '';
  const put = (content: string) =>
    new Promise<string>((resolve, reject) => {
      sent.push(content);
      pending.push({
        resolve: (value) => {
          stored = value;
          resolve(value);
        },
        reject,
      });
    });
  const failures: unknown[] = [];
  const saver = new NoteSaver({ put, onFailure: (error) => failures.push(error) });
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { saver, sent, pending, failures, settle, stored: () => stored };
}

describe('private note saves', () => {
  it('text typed during a slow save is saved after it, and the field keeps the latest text', async () => {
    const { saver, sent, pending, settle, stored } = heldService();
    saver.loaded('');
    saver.edit('first');
    const firstSave = saver.save();
    await settle();
    expect(sent).toEqual(['first']);
    saver.edit('first and more');
    const secondSave = saver.save();
    expect(secondSave).toBe(firstSave);
    pending[0].resolve('first');
    await settle();
    expect(saver.snapshot.field).toBe('first and more');
    expect(sent).toEqual(['first', 'first and more']);
    pending[1].resolve('first and more');
    await secondSave;
    expect(stored()).toBe('first and more');
    expect(saver.snapshot).toMatchObject({ field: 'first and more', saved: 'first and more', saving: false });
  });

  it.each([
    { name: 'unchanged text sends nothing', loaded: 'kept', typed: 'kept', sent: [] as string[], field: 'kept' },
    { name: 'blank text is saved as empty', loaded: 'old', typed: '   ', sent: [''], field: '' },
    { name: 'text is trimmed', loaded: '', typed: '  hi  ', sent: ['hi'], field: 'hi' },
  ])('$name', async ({ loaded, typed, sent: expected, field }) => {
    const { saver, sent, pending, settle } = heldService();
    saver.loaded(loaded);
    saver.edit(typed);
    const done = saver.save();
    await settle();
    pending.forEach((entry, index) => entry.resolve(expected[index]));
    await done;
    expect(sent).toEqual(expected);
    expect(saver.snapshot.field).toBe(field);
  });

  it('a failed save puts the last saved text back and says so once', async () => {
    const { saver, pending, failures, settle } = heldService();
    saver.loaded('before');
    saver.edit('after');
    const done = saver.save();
    await settle();
    pending[0].reject(new Error('down'));
    await done;
    expect(failures).toHaveLength(1);
    expect(saver.snapshot).toMatchObject({ field: 'before', saved: 'before', saving: false });
  });
});
