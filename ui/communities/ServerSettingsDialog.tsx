import { useState } from 'react';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { Server } from '../state/records';
import { Modal } from './ChannelDialogs';
import { hasServerPermission } from './permissions';
import { RoleEditor } from './RoleEditor';
import type { RefreshStructure } from './sidebarActions';
import { SurfacePermissionsEditor } from './SurfacePermissionsEditor';

type Tab = 'permissions' | 'roles';

/**
 * The server settings window with the tabs this feature owns (channel permissions and roles);
 * the general, emoji, moderation and invite tabs join it with their features.
 */
export function ServerSettingsDialog({
  server,
  onClose,
  refresh,
}: {
  server: Server;
  onClose: () => void;
  refresh: RefreshStructure;
}) {
  const t = useT();
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const tabs: Tab[] = [];
  if (hasServerPermission(server, userId, 'EditChannels')) tabs.push('permissions');
  if (hasServerPermission(server, userId, 'ManageRoles')) tabs.push('roles');
  const [chosen, setChosen] = useState<Tab | null>(null);
  const tab = chosen && tabs.includes(chosen) ? chosen : (tabs[0] ?? null);

  return (
    <Modal labelId="server-settings-title" busy={false} onClose={onClose} className="server-settings">
      <header className="server-settings__head">
        <div>
          <p className="modal__kicker">{t('serverSettings.modal.kicker')}</p>
          <h2 className="modal__title" id="server-settings-title">
            {server.name}
          </h2>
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
          {tabs.map((value) => (
            <button
              key={value}
              type="button"
              role="tab"
              aria-selected={tab === value}
              data-tab={value}
              onClick={() => setChosen(value)}
            >
              {t(value === 'roles' ? 'serverSettings.nav.roles' : 'serverSettings.nav.permissions')}
            </button>
          ))}
        </nav>
        <section className="server-settings__panel" role="tabpanel">
          {tab === 'roles' && (
            <>
              <p className="modal__kicker">{t('serverSettings.header.rolesKicker')}</p>
              <h3>{t('serverSettings.header.rolesTitle')}</h3>
              <p className="modal__body">{t('serverSettings.header.rolesBody')}</p>
              <RoleEditor server={server} refresh={refresh} />
            </>
          )}
          {tab === 'permissions' && (
            <>
              <p className="modal__kicker">{t('serverSettings.header.permissionsKicker')}</p>
              <h3>{t('serverSettings.header.permissionsTitle')}</h3>
              <p className="modal__body">{t('serverSettings.header.permissionsBody')}</p>
              <SurfacePermissionsEditor server={server} refresh={refresh} />
            </>
          )}
          {!tab && <p className="modal__body">{t('serverSettings.modal.body')}</p>}
        </section>
      </div>
    </Modal>
  );
}
