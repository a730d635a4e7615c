import { describe, expect, it, vi } from 'vitest';
import type { WindowState } from '../platform/hostFacilities';
import { isWindowVisible, watchWindowVisibility } from './windowVisibility';

// Inside the desktop host: the window may be minimised while the page still counts as visible.
let resized: ((state: WindowState) => void) | null = null;
vi.mock('../platform/hostBridge', () => ({ isHostBridgePresent: () => true }));
vi.mock('../platform/hostFacilities', () => ({
  hostWindow: {
    isMinimized: vi.fn(async () => true),
    onResized: vi.fn(async (handler: (state: WindowState) => void) => {
      resized = handler;
      return () => {};
    }),
  },
}));

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
}

describe('window visibility', () => {
  it('follows the page visibility and the host window being minimised or restored', async () => {
    setVisibility('visible');
    expect(isWindowVisible()).toBe(true);
    watchWindowVisibility();
    // The window was minimised when the page started.
    await vi.waitFor(() => expect(isWindowVisible()).toBe(false));
    resized!({ maximized: false, minimized: false });
    expect(isWindowVisible()).toBe(true);
    setVisibility('hidden');
    expect(isWindowVisible()).toBe(false);
    setVisibility('visible');
    resized!({ maximized: true, minimized: true });
    expect(isWindowVisible()).toBe(false);
  });
});
