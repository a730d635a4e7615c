import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { translate, useLanguage } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { toast } from '../state/toastStore';
import { pickDeepLinkCodes, takePageAddressCodes } from './deepLinks';
import { exchangeHandoffCode, joinInviteCode } from './entryActions';
import { createEntryCodeFlow } from './entryCodes';
import { ConnectionBanner } from './ConnectionBanner';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { isHostBridgePresent } from '../platform/hostBridge';
import {
  checkForAppUpdate,
  installAppUpdate,
  onTrayAction,
  onUpdaterProgress,
  syncTrayMenuState,
} from '../platform/hostCommands';
import { usePresenceStore } from '../state/presenceStore';
import { setPresencePreference } from '../api/presence';
import { deepLinks } from '../platform/hostFacilities';
import { SignInPage } from './SignInPage';
import { WorkspacePage } from './WorkspacePage';
import { TitleBar } from './TitleBar';
import { ToastStack } from './ToastStack';
import { CHECKING_GATE, IDLE_GATE, runStartupUpdateCheck, type UpdateGate } from './updateGate';
import { UpdateScreen } from './UpdateScreen';

export function RootView() {
  const inHost = isHostBridgePresent();
  const signedIn = useAuthStore((state) => state.isAuthenticated);
  const presencePreference = usePresenceStore((state) => state.preference);
  const [gate, setGateState] = useState<UpdateGate>(inHost ? CHECKING_GATE : IDLE_GATE);
  const gateRef = useRef(gate);
  const setGate = useCallback((next: UpdateGate) => {
    gateRef.current = next;
    setGateState(next);
  }, []);
  const [retryCount, setRetryCount] = useState(0);

  const entryCodes = useMemo(
    () =>
      createEntryCodeFlow({
        isSignedIn: () => useAuthStore.getState().isAuthenticated,
        exchangeHandoff: exchangeHandoffCode,
        joinInvite: joinInviteCode,
      }),
    [],
  );

  const language = useLanguage();
  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);

  useEffect(() => {
    // Start-up benchmarks measure the time to this mark.
    performance.mark('mirvest:first-render');
  }, []);

  useEffect(() => {
    return runStartupUpdateCheck({
      isHost: inHost,
      check: checkForAppUpdate,
      install: installAppUpdate,
      onProgress: onUpdaterProgress,
      getGate: () => gateRef.current,
      setGate,
      onPackageManaged: () => toast.info(translate('app.updater.packageManaged')),
    });
  }, [inHost, retryCount, setGate]);

  useEffect(() => {
    if (!inHost) return;
    syncTrayMenuState(signedIn, presencePreference).catch((error) => {
      console.error('[app] tray menu sync failed', error instanceof Error ? error.message : error);
    });
  }, [inHost, signedIn, presencePreference]);

  useEffect(() => {
    if (!inHost) return;
    let disposed = false;
    let unlisten: (() => void) | null = null;
    onTrayAction((action) => {
      if (action.kind === 'logout') void useAuthStore.getState().logout();
      else void setPresencePreference(action.presence);
    }).then(
      (stop) => {
        if (disposed) stop();
        else unlisten = stop;
      },
      (error) => console.error('[app] tray action listener failed', error instanceof Error ? error.message : error),
    );
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [inHost]);

  useEffect(() => {
    const { handoffCode, inviteCode } = takePageAddressCodes();
    entryCodes.acceptPageAddressCodes(handoffCode, inviteCode);
  }, [entryCodes]);

  useEffect(() => {
    if (signedIn) entryCodes.signedIn();
  }, [signedIn, entryCodes]);

  useEffect(() => {
    if (!inHost) return;
    let disposed = false;
    let unlisten: (() => void) | null = null;
    const accept = (urls: string[]) => {
      const codes = pickDeepLinkCodes(urls);
      entryCodes.acceptDeepLinkCodes(codes.handoffCode, codes.inviteCode);
    };
    (async () => {
      const stop = await deepLinks.onOpenUrl(accept);
      if (disposed) {
        stop();
        return;
      }
      unlisten = stop;
      accept(await deepLinks.getCurrent());
    })().catch((error) => {
      console.error('[app] deep link bootstrap failed', error instanceof Error ? error.message : error);
      toast.error(translate('app.updater.deepLinkFailed'));
    });
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [inHost, entryCodes]);

  return (
    <div className="app-shell">
      <TitleBar />
      {signedIn && <ConnectionBanner />}
      <main className="app-stage">
        {gate.phase === 'idle' ? (
          signedIn ? (
            <WorkspacePage />
          ) : (
            <SignInPage />
          )
        ) : (
          <UpdateScreen gate={gate} onRetry={() => setRetryCount((count) => count + 1)} onSkip={() => setGate(IDLE_GATE)} />
        )}
      </main>
      <ExternalLinkDialog />
      <ToastStack />
    </div>
  );
}
