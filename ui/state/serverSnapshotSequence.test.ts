import { describe, expect, it } from 'vitest';
import { beginServerSnapshot, claimServerSnapshot } from './serverSnapshotSequence';

describe('overlapping snapshot loads of one server', () => {
  // Loads start in the order listed and finish in the order given; the verdict is whether each
  // finishing load may write its snapshot.
  it.each([
    ['finishing in start order', [0, 1, 2], [true, true, true]],
    ['the older finishing last', [1, 0], [true, false]],
    ['the oldest finishing between two newer', [1, 0, 2], [true, false, true]],
    ['older ones finishing before a newer one', [0, 2, 1], [true, true, false]],
  ])('%s', (_, finishOrder, verdicts) => {
    const serverId = `s-${Math.random()}`;
    const tickets = finishOrder.map(() => beginServerSnapshot(serverId));
    expect(finishOrder.map((i) => claimServerSnapshot(tickets[i]))).toEqual(verdicts);
  });

  it('orders each server on its own', () => {
    const olderA = beginServerSnapshot('a');
    const newerB = beginServerSnapshot('b');
    expect([claimServerSnapshot(newerB), claimServerSnapshot(olderA)]).toEqual([true, true]);
  });
});
