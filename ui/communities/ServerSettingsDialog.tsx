import { useState, type ReactNode } from 'react';
import { refreshServerSnapshot } from '../api/serverSnapshot';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { Server } from '../state/records';
import { InvitesTab } from '../social/InvitesTab';
import { BansTab } from './BansTab';
import { Modal } from './ChannelDialogs';
import { EmojiSettingsTab } from './EmojiSettingsTab';
import { GeneralSettingsTab } from './GeneralSettingsTab';
import { ModerationLogsTab } from './ModerationLogsTab';
import { firstSettingsTab, serverAccess, type ServerSettingsTab } from './permissions';
import { RoleEditor } from './RoleEditor';
import type { RefreshStructure } from './sidebarActions';
import { SurfacePermissionsEditor } from './SurfacePermissionsEditor';
import './serverSettings.css';

interface TabProps {
  server: Server;
  refresh: RefreshStructure;
  onClose: () => void;
}

interface TabEntry {
  id: ServerSettingsTab;
  label: string;
  header?: { kicker: string; title: string; body: string };
  render: (props: TabProps) => ReactNode;
}

// The tabs in the order they are offered; a tab shows only to users the permission gate lets in.
const TABS: TabEntry[] = [
  {
    id: 'general',
    label: 'serverSettings.nav.general',
    render: ({ server, onClose }) => <GeneralSettingsTab server={server} onSaved={onClose} />,
  },
  {
    id: 'permissions',
    label: 'serverSettings.nav.permissions',
    header: {
      kicker: 'serverSettings.header.permissionsKicker',
      title: 'serverSettings.header.permissionsTitle',
      body: 'serverSettings.header.permissionsBody',
    },
    render: ({ server, refresh }) => <SurfacePermissionsEditor server={server} refresh={refresh} />,
  },
  {
    id: 'roles',
    label: 'serverSettings.nav.roles',
    header: {
      kicker: 'serverSettings.header.rolesKicker',
      title: 'serverSettings.header.rolesTitle',
      body: 'serverSettings.header.rolesBody',
    },
    render: ({ server, refresh }) => <RoleEditor server={server} refresh={refresh} />,
  },
  {
    id: 'emojis',
    label: 'serverSettings.nav.emojis',
    header: {
      kicker: 'serverSettings.header.emojisKicker',
      title: 'serverSettings.header.emojisTitle',
      body: 'serverSettings.header.emojisBody',
    },
    render: ({ server }) => <EmojiSettingsTab server={server} />,
  },
  {
    id: 'logs',
    label: 'serverSettings.nav.moderation',
    render: ({ server }) => <ModerationLogsTab server={server} />,
  },
  {
    id: 'bans',
    label: 'serverSettings.nav.bans',
    render: ({ server }) => <BansTab server={server} />,
  },
  {
    id: 'invites',
    label: 'serverSettings.nav.invites',
    header: {
      kicker: 'serverSettings.header.invitesKicker',
      title: 'serverSettings.header.invitesTitle',
      body: 'serverSettings.header.invitesBody',
    },
    // Keyed by server: the latest invite of one server's visit must not show under another.
    render: ({ server }) => <InvitesTab key={server.id} server={server} />,
  },
];

/** The server settings window: the tabs the user may open, first allowed one shown first. */
export function ServerSettingsDialog({
  server,
  onClose,
  refresh,
}: {
  server: Server;
  onClose: () => void;
  refresh?: RefreshStructure;
}) {
  const t = useT();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const allowed = serverAccess(server, userId).settingsTabs;
  const offered = TABS.filter((entry) => allowed.includes(entry.id));
  // Without any tab the general one still shows the server, read-only.
  const tabs = offered.length > 0 ? offered : TABS.filter((entry) => entry.id === 'general');
  const [chosen, setChosen] = useState<{ serverId: string; tab: ServerSettingsTab } | null>(null);
  const opening = firstSettingsTab(
    allowed,
    tabs.map((entry) => entry.id),
  );
  const tabId = chosen && chosen.serverId === server.id && tabs.some((entry) => entry.id === chosen.tab) ? chosen.tab : opening;
  const tab = tabs.find((entry) => entry.id === tabId) ?? tabs[0];
  const reload = refresh ?? (() => refreshServerSnapshot(server.id));

  return (
    <Modal labelId="server-settings-title" busy={false} onClose={onClose} className="server-settings">
      <header className="server-settings__head">
        <div>
          <p className="modal__kicker">{t('serverSettings.modal.kicker')}</p>
          <h2 className="modal__title" id="server-settings-title">
            {server.name}
          </h2>
          <p className="modal__body">{t('serverSettings.modal.body')}</p>
        </div>
        <button
          type="button"
          className="server-settings__close"
          aria-label={t('serverSettings.modal.closeAria')}
          onClick={onClose}
        >
          ×
        </button>
      </header>
      <div className="server-settings__layout">
        <nav className="server-settings__nav" role="tablist">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab.id === entry.id}
              data-tab={entry.id}
              onClick={() => setChosen({ serverId: server.id, tab: entry.id })}
            >
              {t(entry.label)}
            </button>
          ))}
        </nav>
        <section className="server-settings__panel" role="tabpanel" data-panel={tab.id}>
          {tab.header && (
            <>
              <p className="modal__kicker">{t(tab.header.kicker)}</p>
              <h3>{t(tab.header.title)}</h3>
              <p className="modal__body">{t(tab.header.body)}</p>
            </>
          )}
          {tab.render({ server, refresh: reload, onClose })}
        </section>
      </div>
    </Modal>
  );
}
