import { callHostFacility, listenHostEvent, type Unlisten } from './hostBridge';

export interface WindowState {
  maximized: boolean;
  minimized: boolean;
}

/** The main window, as the interface may steer it. */
export const hostWindow = {
  isMaximized: () => callHostFacility<boolean>('window.isMaximized'),
  isMinimized: () => callHostFacility<boolean>('window.isMinimized'),
  isFocused: () => callHostFacility<boolean>('window.isFocused'),
  isVisible: () => callHostFacility<boolean>('window.isVisible'),
  toggleMaximize: () => callHostFacility<void>('window.toggleMaximize'),
  minimize: () => callHostFacility<void>('window.minimize'),
  unminimize: () => callHostFacility<void>('window.unminimize'),
  show: () => callHostFacility<void>('window.show'),
  setFocus: () => callHostFacility<void>('window.setFocus'),
  close: () => callHostFacility<void>('window.close'),
  startDragging: () => callHostFacility<void>('window.startDragging'),
  requestUserAttention: () => callHostFacility<void>('window.requestUserAttention'),
  onResized: (handler: (state: WindowState) => void): Promise<Unlisten> =>
    listenHostEvent<WindowState>('window://resized', handler),
  onFocusChanged: (handler: (state: { focused: boolean }) => void): Promise<Unlisten> =>
    listenHostEvent<{ focused: boolean }>('window://focus', handler),
};

/** Launch at login: the host registers the program to start with "--hidden". */
export const launchAtLogin = {
  isEnabled: () => callHostFacility<boolean>('autostart.isEnabled'),
  enable: () => callHostFacility<void>('autostart.enable'),
  disable: () => callHostFacility<void>('autostart.disable'),
};

export const deepLinks = {
  getCurrent: async (): Promise<string[]> => {
    const urls = await callHostFacility<unknown>('deepLink.getCurrent');
    return Array.isArray(urls) ? urls.filter((url): url is string => typeof url === 'string') : [];
  },
  onOpenUrl: (handler: (urls: string[]) => void): Promise<Unlisten> =>
    listenHostEvent<unknown>('deep-link://new-url', (payload) => {
      const urls = Array.isArray(payload) ? payload.filter((url): url is string => typeof url === 'string') : [];
      handler(urls);
    }),
};

export type ShortcutState = 'Pressed' | 'Released';

/** Global shortcuts: reported while the window is in the background; refused when another program holds one. */
export const globalShortcuts = {
  register: (shortcuts: string[]) => callHostFacility<void>('shortcut.register', { shortcuts }),
  unregister: (shortcuts: string[]) => callHostFacility<void>('shortcut.unregister', { shortcuts }),
  onEvent: (handler: (event: { shortcut: string; state: ShortcutState }) => void): Promise<Unlisten> =>
    listenHostEvent<{ shortcut: string; state: ShortcutState }>('shortcut://event', handler),
};
