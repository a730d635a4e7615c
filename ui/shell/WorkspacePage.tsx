import { NotificationBell } from '../messaging/NotificationCentre';
import { openNotificationTarget, targetOf } from './notificationTargets';
import { useEffect, useState } from 'react';
import { useT } from '../i18n';
import { ChannelView } from '../messaging/ChannelView';
import { stopSignalR } from '../realtime/signalr';
import { useAuthStore } from '../state/authStore';
import { useNotificationStore } from '../state/notificationStore';
import { useServerStore } from '../state/serverStore';
import { loadInviteMemberLists, resetWorkspaceStart, startWorkspace } from './workspace';
import { ChannelSidebar } from '../communities/ChannelSidebar';
import { badgeText, ServerDock } from '../communities/ServerDock';
import { CreateServerDialog, ServerMembershipDialog } from '../communities/LazyWindows';
import { UserPanel } from './UserPanel';
import { requestSettingsWindow } from './settingsTabs';
import type { Server } from '../state/records';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { onSelectChannel, openServer } from './workspace';
import { logFailure } from '../state/failureLog';
import { AuthorMenu } from '../social/AuthorMenu';
import { MemberPopout } from '../social/MemberCards';
import { MemberList } from '../social/MemberList';
import { InviteWindow, MemberMenu, ModerationDialogs, ProfileWindow, SocialDialogs } from '../social/LazyWindows';
import { FriendsWorkspace } from '../social/FriendsWorkspace';
import { selectSortedConversations, useConversationStore } from '../state/conversationStore';
import { useReadStateStore } from '../state/readStateStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';
import { VoiceControls } from '../voice/VoiceControls';
import { VoiceView } from '../voice/VoiceView';
import { BroadcastCenter, ScreenShareView, useShownScreenShare } from '../voice/ScreenShareViews';

function LoadingScreen() {
  const t = useT();
  return (
    <section className="workspace-loading" data-stage="workspace-loading" aria-busy="true">
      <span className="brand-mark brand-mark--large" aria-hidden="true">
        M
      </span>
      <p className="kicker">{t('app.page.loading.kicker')}</p>
      <h1 className="workspace-loading__title">{t('app.page.loading.title')}</h1>
      <p className="workspace-loading__body">{t('app.page.loading.body')}</p>
      <p className="workspace-loading__status">{t('app.page.loading.status')}</p>
    </section>
  );
}

function MemberColumn() {
  const t = useT();
  const serverId = useServerStore((state) => state.activeServerId);
  if (serverId) {
    return (
      <aside className="workspace__members workspace__members--list" aria-label="members">
        <MemberList serverId={serverId} />
      </aside>
    );
  }
  return (
    <aside className="workspace__members workspace__placeholder">
      <h2>{t('app.page.memberPlaceholder.title')}</h2>
      <p>{t('app.page.memberPlaceholder.body')}</p>
    </aside>
  );
}

function ChannelColumn() {
  const t = useT();
  const server = useServerStore((state) => state.servers.find((item) => item.id === state.activeServerId) ?? null);
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const [ending, setEnding] = useState<Server | null>(null);
  const [inviting, setInviting] = useState<Server | null>(null);
  if (server) {
    return (
      <aside className="workspace__channels workspace__channels--sidebar">
        <ChannelSidebar
          server={server}
          onSelectChannel={onSelectChannel}
          onRefreshStructure={() => refreshServerSnapshot(server.id)}
          onLeaveOrDeleteServer={setEnding}
          onCreateInvite={setInviting}
          onOpenServerPreferences={() => requestSettingsWindow('server')}
        />
        {ending && (
          <ServerMembershipDialog
            server={ending}
            mode={ending.ownerId === userId ? 'delete' : 'leave'}
            onClose={() => setEnding(null)}
            onDone={() => {
              setEnding(null);
              afterSidebarRemoval();
            }}
          />
        )}
        {inviting && <InviteWindow server={inviting} onClose={() => setInviting(null)} />}
      </aside>
    );
  }
  return (
    <aside className="workspace__channels workspace__placeholder">
      <p className="kicker">{t('app.page.channelPlaceholder.kicker')}</p>
      <h2>{t('app.page.channelPlaceholder.title')}</h2>
      <p>{t('app.page.channelPlaceholder.body')}</p>
    </aside>
  );
}

/** The centre with no server to show: what a workspace is for, and the way to the first one. */
function NoServerCentre() {
  const t = useT();
  const [adding, setAdding] = useState(false);
  return (
    <main className="workspace__centre workspace__empty" data-stage="workspace">
      <p className="kicker">{t('empty.kicker')}</p>
      <span className="workspace__empty-mark" aria-hidden="true">
        +
      </span>
      <h1>{t('empty.title')}</h1>
      <p>{t('empty.body')}</p>
      <button type="button" className="button button--primary" data-action="add-first-server" onClick={() => setAdding(true)}>
        {t('empty.addServer')}
      </button>
      {adding && <CreateServerDialog onClose={() => setAdding(false)} />}
    </main>
  );
}

function Centre() {
  const t = useT();
  const activeServerId = useServerStore((state) => state.activeServerId);
  const activeChannel = useServerStore((state) =>
    state.activeServerId
      ? ((state.channels[state.activeServerId] ?? []).find((channel) => channel.id === state.activeChannelId) ?? null)
      : null,
  );
  const focusTopic = useServerStore((state) =>
    state.activeServerId
      ? ((state.channels[state.activeServerId] ?? []).find((channel) => channel.type === 'text' && channel.topic)?.topic ?? null)
      : null,
  );
  const shownShare = useShownScreenShare(activeServerId);
  if (!activeServerId) return <NoServerCentre />;
  if (shownShare) {
    return (
      <main className="workspace__centre workspace__centre--share" data-stage="workspace">
        <ScreenShareView share={shownShare.share} channel={shownShare.channel} />
      </main>
    );
  }
  if (!activeChannel) {
    return (
      <main className="workspace__centre workspace__waiting" data-stage="workspace">
        <p className="kicker">{t('app.page.channelContent.readyKicker')}</p>
        <h1>{t('app.page.channelContent.waitingTitle')}</h1>
        <p>{t('app.page.channelContent.waitingBody')}</p>
        <p className="kicker">{t('app.page.channelContent.focusKicker')}</p>
        <h2>{t('app.page.channelContent.noActiveChannel')}</h2>
        <p>{focusTopic ?? t('app.page.serverFocusDefault')}</p>
      </main>
    );
  }
  if (activeChannel.type === 'text') {
    return (
      <main className="workspace__centre workspace__centre--channel" data-stage="workspace" data-channel={activeChannel.id}>
        <ChannelView channel={activeChannel} />
      </main>
    );
  }
  return (
    <main className="workspace__centre" data-stage="workspace" data-channel={activeChannel.id}>
      <VoiceView channel={activeChannel} />
    </main>
  );
}

/** Leaving a server for the friends workspace keeps the selection, or picks the newest conversation. */
function showFriends(): void {
  useVoiceStore.getState().setActiveScreenShare(null);
  const workspace = useWorkspaceStore.getState();
  if (workspace.selectedConversationId === null && workspace.selectedDirectContact === null) {
    const newest = selectSortedConversations(useConversationStore.getState())[0];
    if (newest) workspace.setSelectedConversationId(newest.id);
  }
  workspace.setActiveWorkspace('friends');
}

/** After a server shown on screen was left or deleted from the dock: the first remaining one opens. */
function afterDockRemoval(wasShown: boolean): void {
  if (!wasShown) return;
  const next = useServerStore.getState().servers[0];
  if (next) void openServer(next.id, next).catch(logFailure('[workspace] opening the next server failed'));
}

/** After leaving or deleting from the sidebar's server menu: the home workspace. */
function afterSidebarRemoval(): void {
  showFriends();
}

function openFromDock(server: Server): void {
  const { activeWorkspace } = useWorkspaceStore.getState();
  const { activeServerId } = useServerStore.getState();
  if (activeWorkspace === 'server' && server.id === activeServerId) return;
  if (server.id === activeServerId) useWorkspaceStore.getState().setActiveWorkspace('server');
  else void openServer(server.id, server).catch(logFailure('[workspace] opening the server failed'));
}

/** The bottom rail: the home button (friends and conversations), then the server dock. */
function Rail() {
  const t = useT();
  const active = useWorkspaceStore((state) => state.activeWorkspace);
  const unread = useNotificationStore((state) => state.unreadCount);
  const channelUnread = useReadStateStore((state) =>
    Object.values(state.counts).reduce((sum, count) => sum + Math.max(0, count), 0),
  );
  const total = Math.max(0, unread) + channelUnread;
  return (
    <footer className="workspace__rail rail" aria-label={t('serverSidebar.dockLabel')}>
      <button
        type="button"
        className={`rail__button rail__button--home${active === 'friends' ? ' rail__button--active' : ''}`}
        aria-label={t('serverSidebar.homeAria')}
        title="Mirvest"
        aria-pressed={active === 'friends'}
        data-rail="home"
        onClick={showFriends}
      >
        <img className="rail__app-icon" src="/icons/icon-32.png" alt="" />
        {total > 0 && (
          <span className="rail__badge" data-home-badge="">
            {badgeText(total)}
          </span>
        )}
      </button>
      <ServerDock showingServer={active === 'server'} onOpenServer={openFromDock} onServerRemoved={afterDockRemoval} />
      <NotificationBell onOpenTarget={(notification) => openNotificationTarget(targetOf(notification))} />
    </footer>
  );
}

/** The signed-in view: three columns over a bottom rail. */
export function WorkspacePage() {
  const [loading, setLoading] = useState(true);
  const activeWorkspace = useWorkspaceStore((state) => state.activeWorkspace);

  useEffect(() => {
    let disposed = false;
    startWorkspace()
      .catch((error) => console.error('[app] workspace start failed', error instanceof Error ? error.message : error))
      .finally(() => {
        if (disposed) return;
        setLoading(false);
        void loadInviteMemberLists();
      });
    return () => {
      disposed = true;
      resetWorkspaceStart();
      useNotificationStore.getState().reset();
      void stopSignalR().catch(logFailure('[hub] stop on leaving the workspace failed'));
    };
  }, []);

  if (loading) return <LoadingScreen />;
  return (
    <div className="workspace" data-workspace={activeWorkspace}>
      {activeWorkspace === 'friends' ? (
        <FriendsWorkspace />
      ) : (
        <>
          <MemberColumn />
          <Centre />
          <ChannelColumn />
        </>
      )}
      <Rail />
      <UserPanel voiceControls={<VoiceControls />} />
      <AuthorMenu />
      <SocialDialogs />
      <MemberPopout />
      <ProfileWindow />
      <MemberMenu />
      <ModerationDialogs />
      <BroadcastCenter />
    </div>
  );
}
