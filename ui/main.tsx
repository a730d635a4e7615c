import { createRoot } from 'react-dom/client';
import '../assets/styles/base.css';
import './shell/shell.css';
import { installInputPolicy } from './shell/inputPolicy';
import { RootView } from './shell/RootView';

installInputPolicy();
createRoot(document.getElementById('root')!).render(<RootView />);
