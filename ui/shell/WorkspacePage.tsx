import { useEffect, useState } from 'react';
import { useT } from '../i18n';
import { ChannelView } from '../messaging/ChannelView';
import { stopSignalR } from '../realtime/signalr';
import { useNotificationStore } from '../state/notificationStore';
import { useServerStore } from '../state/serverStore';
import { loadInviteMemberLists, startWorkspace } from './workspace';
import { ChannelSidebar } from '../communities/ChannelSidebar';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { onSelectChannel, openServer } from './workspace';
import { logFailure } from '../state/failureLog';
import { AuthorMenu } from '../social/AuthorMenu';
import { FriendsWorkspace } from '../social/FriendsWorkspace';
import { SocialDialogs } from '../social/SocialDialogs';
import { selectSortedConversations, useConversationStore } from '../state/conversationStore';
import { useReadStateStore } from '../state/readStateStore';
import { useVoiceStore } from '../state/voiceStore';
import { useWorkspaceStore } from '../state/workspaceStore';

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
  const hasServer = useServerStore((state) => state.activeServerId !== null);
  if (hasServer) return <aside className="workspace__members" aria-label="members" />;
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
  if (server) {
    return (
      <aside className="workspace__channels workspace__channels--sidebar">
        <ChannelSidebar
          server={server}
          onSelectChannel={onSelectChannel}
          onRefreshStructure={() => refreshServerSnapshot(server.id)}
        />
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
  if (!activeServerId) {
    return (
      <main className="workspace__centre workspace__empty" data-stage="workspace">
        <p className="kicker">{t('empty.kicker')}</p>
        <span className="workspace__empty-mark" aria-hidden="true">
          +
        </span>
        <h1>{t('empty.title')}</h1>
        <p>{t('empty.body')}</p>
        <button type="button" className="button button--primary">
          {t('empty.addServer')}
        </button>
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
      <h1 className="workspace__channel-name">{activeChannel.name}</h1>
    </main>
  );
}

function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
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

/** The bottom rail: the home button (friends and conversations) and the servers. */
function Rail() {
  const t = useT();
  const active = useWorkspaceStore((state) => state.activeWorkspace);
  const servers = useServerStore((state) => state.servers);
  const activeServerId = useServerStore((state) => state.activeServerId);
  const unread = useNotificationStore((state) => state.unreadCount);
  const channelUnread = useReadStateStore((state) => Object.values(state.counts).reduce((sum, count) => sum + count, 0));
  const total = unread + channelUnread;
  return (
    <footer className="workspace__rail rail">
      <button
        type="button"
        className={`rail__button rail__button--home${active === 'friends' ? ' rail__button--active' : ''}`}
        aria-label={t('social.home.aria')}
        aria-pressed={active === 'friends'}
        data-rail="home"
        onClick={showFriends}
      >
        <span aria-hidden="true">⌂</span>
        {total > 0 && <span className="rail__badge">{badgeText(total)}</span>}
      </button>
      {servers.map((server) => (
        <button
          key={server.id}
          type="button"
          className={`rail__button${active === 'server' && server.id === activeServerId ? ' rail__button--active' : ''}`}
          aria-label={server.name}
          title={server.name}
          data-rail-server={server.id}
          onClick={() => {
            if (active === 'server' && server.id === activeServerId) return;
            if (server.id === activeServerId) useWorkspaceStore.getState().setActiveWorkspace('server');
            else void openServer(server.id, server).catch(logFailure('[workspace] opening the server failed'));
          }}
        >
          {server.iconUrl ? <img src={server.iconUrl} alt="" /> : server.name.trim().slice(0, 1).toUpperCase()}
        </button>
      ))}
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
      <AuthorMenu />
      <SocialDialogs />
    </div>
  );
}
