import { useEffect, useMemo, useState } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { translate, useT } from '../i18n';
import { memberLabel } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { Modal, type SidebarItem } from './ChannelDialogs';
import { addRow, sidebarRows, sidebarSaveBody, togglePermission, type OverrideRow } from './overrideRows';
import { PERMISSIONS, permissionDescriptionKey, permissionLabelKey } from './permissions';
import type { RefreshStructure } from './sidebarActions';
import { logFailure } from '../state/failureLog';

const EMPTY: never[] = [];

/** The overrides of one channel or category: an everyone rule first, then role and member rules. */
export function ChannelPermissionsDialog({
  serverId,
  item,
  onClose,
  refresh,
}: {
  serverId: string;
  item: SidebarItem;
  onClose: () => void;
  refresh: RefreshStructure;
}) {
  const t = useT();
  const roles = useServerStore((state) => state.roles[serverId] ?? EMPTY);
  const memberList = useServerStore((state) => state.members[serverId]);
  const members = useMemo(() => memberList?.toArray() ?? [], [memberList]);
  const [rows, setRows] = useState<OverrideRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [roleChoice, setRoleChoice] = useState('');
  const [memberChoice, setMemberChoice] = useState('');
  const isChannel = item.itemType === 'channel';

  useEffect(() => {
    let current = true;
    const load = isChannel
      ? serverApi.getChannelPermissions(serverId, item.id)
      : serverApi.getCategoryPermissions(serverId, item.id);
    load.then(
      (overrides) => {
        if (!current) return;
        setRows(sidebarRows(overrides ?? []));
        setLoading(false);
      },
      (error) => {
        if (!current) return;
        toast.error(describeApiError(error, 'serverSettings.permissionsLoadFailed'));
        setRows([]);
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [serverId, item.id, isChannel]);

  const roleOptions = roles.filter((role) => !role.isSystemDefault);
  const labelOf = (row: OverrideRow): string => {
    if (row.targetType === 'Everyone') return translate('serverSettings.roles.defaultChip');
    if (row.targetType === 'Role')
      return roles.find((role) => role.id === row.targetRoleId)?.name ?? translate('serverSettings.permissions.roleLabel');
    const found = members.find((entry) => entry.userId === row.targetUserId);
    return found ? memberLabel(found) : translate('serverSettings.permissions.memberLabel');
  };
  const subtitleKey = (row: OverrideRow) =>
    row.targetType === 'Everyone'
      ? 'channelSidebar.permissions.baseAccess'
      : row.targetType === 'Role'
        ? 'channelSidebar.permissions.roleRule'
        : 'channelSidebar.permissions.memberRule';

  const save = async () => {
    if (loading || saving) return;
    setSaving(true);
    const body = sidebarSaveBody(rows);
    try {
      if (isChannel) await serverApi.replaceChannelPermissions(serverId, item.id, body);
      else await serverApi.replaceCategoryPermissions(serverId, item.id, body);
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.permissionsUpdateFailed'));
      setSaving(false);
      return;
    }
    await refresh().catch(logFailure('[communities] server reload after a change failed'));
    toast.success(translate('serverSettings.permissions.updateSuccess'));
    onClose();
  };

  const update = (key: string, change: (row: OverrideRow) => OverrideRow) =>
    setRows((list) => list.map((row) => (row.key === key ? change(row) : row)));

  return (
    <Modal labelId="sidebar-permissions-title" busy={saving} onClose={onClose} className="sidebar-dialog sidebar-dialog--wide">
      <p className="modal__kicker">
        {t(isChannel ? 'channelSidebar.modal.channelKicker' : 'channelSidebar.modal.categoryKicker')}
      </p>
      <h2 className="modal__title" id="sidebar-permissions-title">
        {t('common.permissions')} · {item.name}
      </h2>
      <p className="modal__body">
        {t(isChannel ? 'channelSidebar.modal.permissionsBodyChannel' : 'channelSidebar.modal.permissionsBodyCategory')}
      </p>
      {loading ? (
        <div className="override-editor__loading" role="status">
          <strong>{t('channelSidebar.permissions.loadingTitle')}</strong>
          <span>{t('channelSidebar.permissions.loadingBody')}</span>
        </div>
      ) : (
        <>
          <div className="override-editor__pickers">
            <label>
              <span>{t('channelSidebar.permissions.addRoleRule')}</span>
              <select name="role-rule" value={roleChoice} onChange={(event) => setRoleChoice(event.target.value)}>
                <option value="">{t('channelSidebar.permissions.selectRole')}</option>
                {roleOptions.map((role) => (
                  <option key={role.id} value={role.id}>
                    {role.name}
                  </option>
                ))}
              </select>
              <button
                type="button"
                className="button button--secondary"
                disabled={!roleChoice}
                onClick={() => {
                  setRows((list) => addRow(list, 'Role', roleChoice));
                  setRoleChoice('');
                }}
              >
                {t('common.add')}
              </button>
            </label>
            <label>
              <span>{t('channelSidebar.permissions.addMemberRule')}</span>
              <select name="member-rule" value={memberChoice} onChange={(event) => setMemberChoice(event.target.value)}>
                <option value="">{t('channelSidebar.permissions.selectMember')}</option>
                {members.map((entry) => (
                  <option key={entry.userId} value={entry.userId}>
                    {memberLabel(entry)}
                  </option>
                ))}
              </select>
              <button
                type="button"
                className="button button--secondary"
                disabled={!memberChoice}
                onClick={() => {
                  setRows((list) => addRow(list, 'Member', memberChoice));
                  setMemberChoice('');
                }}
              >
                {t('common.add')}
              </button>
            </label>
          </div>
          <ol className="override-editor__rows">
            {rows.map((row) => (
              <li key={row.key} className="override-row" data-override={row.key}>
                <header className="override-row__head">
                  <div>
                    <strong>{labelOf(row)}</strong>
                    <span>{t(subtitleKey(row))}</span>
                  </div>
                  {row.targetType !== 'Everyone' && (
                    <button
                      type="button"
                      className="button button--secondary"
                      onClick={() => setRows((list) => list.filter((entry) => entry.key !== row.key))}
                    >
                      {t('serverSettings.permissions.remove')}
                    </button>
                  )}
                </header>
                {(['allow', 'deny'] as const).map((group) => (
                  <fieldset key={group} className={`override-row__group override-row__group--${group}`} data-group={group}>
                    <legend>
                      {t(group === 'allow' ? 'serverSettings.permissions.allow' : 'serverSettings.permissions.deny')}
                    </legend>
                    {PERMISSIONS.map((permission) => (
                      <label key={permission} title={t(permissionDescriptionKey(permission))} className="override-toggle">
                        <input
                          type="checkbox"
                          name={`${group}-${permission}`}
                          checked={(group === 'allow' ? row.allowPermissions : row.denyPermissions).includes(permission)}
                          onChange={() => update(row.key, (entry) => togglePermission(entry, group, permission))}
                        />
                        {t(permissionLabelKey(permission))}
                      </label>
                    ))}
                  </fieldset>
                ))}
              </li>
            ))}
          </ol>
        </>
      )}
      <div className="modal__actions">
        <button type="button" className="button button--secondary" disabled={saving} onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button type="button" className="button button--primary" disabled={loading || saving} onClick={() => void save()}>
          {saving ? t('common.processing') : t('serverSettings.permissions.save')}
        </button>
      </div>
    </Modal>
  );
}
