// First, so that what the first render waits for is on its way before the rest is evaluated.
import { startupLoads } from './shell/startupLoads';
import { createRoot } from 'react-dom/client';
import '../assets/styles/base.css';
import './shell/shell.css';
import { bootstrapNotifications } from './platform/osNotifications';
import { logFailure } from './state/failureLog';
import { onLateStoredTokens } from './api/tokenVault';
import { useAuthStore } from './state/authStore';
import { installInputPolicy } from './shell/inputPolicy';
import { RootView } from './shell/RootView';
import { wireLayers } from './shell/wiring';

wireLayers();
installInputPolicy();
void bootstrapNotifications((area, error) => logFailure(area)(error));
onLateStoredTokens(() => useAuthStore.getState().initFromStorage());
// The stored session is restored before the first render, so a signed-in start never shows the
// sign-in page for a moment; likewise the texts of the interface's language are in before it.
void startupLoads.finally(() => {
  useAuthStore.getState().initFromStorage();
  createRoot(document.getElementById('root')!).render(<RootView />);
});
