import { createRoot } from 'react-dom/client';
import '../assets/styles/base.css';
import './shell/shell.css';
import { loadTokenVault, onLateStoredTokens } from './api/tokenVault';
import { useAuthStore } from './state/authStore';
import { installInputPolicy } from './shell/inputPolicy';
import { RootView } from './shell/RootView';
import { wireLayers } from './shell/wiring';

wireLayers();
installInputPolicy();
onLateStoredTokens(() => useAuthStore.getState().initFromStorage());
// The stored session is restored before the first render, so a signed-in start never shows the
// sign-in page for a moment.
void loadTokenVault().finally(() => {
  useAuthStore.getState().initFromStorage();
  createRoot(document.getElementById('root')!).render(<RootView />);
});
