import { createRoot } from 'react-dom/client';
import '../assets/styles/base.css';
import './shell/shell.css';
import { loadTokenVault } from './api/tokenVault';
import { installInputPolicy } from './shell/inputPolicy';
import { RootView } from './shell/RootView';

installInputPolicy();
// The stored session must be readable before the root view decides between sign-in and workspace.
void loadTokenVault().finally(() => {
  createRoot(document.getElementById('root')!).render(<RootView />);
});
