import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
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
import { deepLinks } from '../platform/hostFacilities';
import { SignInPage } from './SignInPage';
import { TitleBar } from './TitleBar';
import { ToastStack } from './ToastStack';
import { setNotificationClickHandler } from '../platform/osNotifications';
import { CHECKING_GATE, IDLE_GATE, runStartupUpdateCheck, type UpdateGate } from './updateGate';
import { UpdateScreen } from './UpdateScreen';
import { LoadFailure } from '../messaging/LoadFailure';

// The workspace (timelines, members, voice, communities) is most of the interface's code and is
// never the first thing drawn: the desktop host starts with its update check, and a signed-out
// start with the sign-in page. It is a chunk of its own, so the first render does not wait for
// it to be compiled; a signed-in start asks for it right after the first render.
const loadWorkspacePage = () => import('./WorkspacePage');
const WorkspacePage = lazy(() => loadWorkspacePage().then((module) => ({ default: module.WorkspacePage })));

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
    if (!signedIn) return;
    loadWorkspacePage().catch((error: unknown) =>
      console.error('[app] loading the workspace failed', error instanceof Error ? error.message : error),
    );
  }, [signedIn]);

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
      // The presence call writes the server store, which the workspace's code brings.
      else void import('../api/presence').then((module) => module.setPresencePreference(action.presence));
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

  // The push-to-talk shortcut is held with the host only while someone is signed in.
  // Its code and the voice session's are fetched then, not with the first screen.
  useEffect(() => {
    if (!signedIn) return;
    let disposed = false;
    let stop: (() => void) | null = null;
    Promise.all([import('../voice/pushToTalkShortcut'), import('../voice/voiceSession')]).then(
      ([shortcut, voiceSession]) => {
        if (!disposed) stop = shortcut.startPushToTalk(voiceSession.setPushToTalkPressed);
      },
      (error: unknown) => console.error('[app] loading push-to-talk failed', error instanceof Error ? error.message : error),
    );
    return () => {
      disposed = true;
      stop?.();
    };
  }, [signedIn]);

  // A click on an operating-system notification opens its target only while someone is signed in.
  useEffect(() => {
    if (!signedIn) return;
    setNotificationClickHandler((payload) =>
      import('./notificationTargets').then(
        (module) => module.openNotificationTarget(payload),
        (error: unknown) =>
          console.error('[app] opening the notification failed', error instanceof Error ? error.message : error),
      ),
    );
    return () => setNotificationClickHandler(null);
  }, [signedIn]);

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
            <LoadFailure>
              <Suspense fallback={null}>
                <WorkspacePage />
              </Suspense>
            </LoadFailure>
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
