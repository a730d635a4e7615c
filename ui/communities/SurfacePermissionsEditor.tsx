import { useEffect, useMemo, useState } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import type { PermissionTargetType } from '../api/wire';
import { collateText, translate, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { Channel, ChannelCategory, Server } from '../state/records';
import { memberLabel } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import {
  cyclePill,
  emptyRow,
  pillState,
  settingsRows,
  settingsSaveBody,
  switchTargetType,
  type OverrideRow,
} from './overrideRows';
import { PERMISSION_GROUPS, hasServerPermission, permissionDescriptionKey, permissionLabelKey, rankedRoles } from './permissions';
import type { RefreshStructure } from './sidebarActions';
import { logFailure } from '../state/failureLog';

const EMPTY_CATEGORIES: ChannelCategory[] = [];
const EMPTY_CHANNELS: Channel[] = [];
type SurfaceKind = 'category' | 'channel';
let rowCounter = 0;

/** The "Permissions" tab: every rule of one category or channel, one pill per permission. */
export function SurfacePermissionsEditor({ server, refresh }: { server: Server; refresh: RefreshStructure }) {
  const t = useT();
  const serverId = server.id;
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const categories = useServerStore((state) => state.categories[serverId] ?? EMPTY_CATEGORIES);
  const channels = useServerStore((state) => state.channels[serverId] ?? EMPTY_CHANNELS);
  const roles = useServerStore((state) => state.roles[serverId]);
  const memberList = useServerStore((state) => state.members[serverId]);
  const roleOptions = useMemo(() => rankedRoles(roles ?? []), [roles]);
  const memberOptions = useMemo(
    () => (memberList?.toArray() ?? []).slice().sort((a, b) => collateText(a.displayName, b.displayName)),
    [memberList],
  );
  const mayEdit = hasServerPermission(server, userId, 'EditChannels') || hasServerPermission(server, userId, 'ManageRoles');

  const [kind, setKind] = useState<SurfaceKind>('category');
  const [surfaceId, setSurfaceId] = useState<string | null>(null);
  const [rows, setRows] = useState<OverrideRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);

  const surfaces = useMemo(() => {
    if (kind === 'category')
      return categories
        .slice()
        .sort((a, b) => a.position - b.position)
        .map((c) => ({ id: c.id, label: c.name }));
    return channels
      .slice()
      .sort(
        (a, b) => collateText(a.categoryId ?? '', b.categoryId ?? '') || a.position - b.position || collateText(a.name, b.name),
      )
      .map((c) => ({ id: c.id, label: `${c.type === 'voice' ? '🎙' : '#'} ${c.name}` }));
  }, [kind, categories, channels]);

  useEffect(() => {
    if (!surfaces.some((surface) => surface.id === surfaceId)) setSurfaceId(surfaces[0]?.id ?? null);
  }, [surfaces, surfaceId]);

  useEffect(() => {
    if (!surfaceId) {
      setRows([]);
      return;
    }
    let current = true;
    setLoading(true);
    const load =
      kind === 'category'
        ? serverApi.getCategoryPermissions(serverId, surfaceId)
        : serverApi.getChannelPermissions(serverId, surfaceId);
    load.then(
      (overrides) => {
        if (!current) return;
        setRows(settingsRows(overrides ?? []));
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
  }, [serverId, kind, surfaceId]);

  const firstOption = (type: PermissionTargetType) =>
    type === 'Role' ? (roleOptions[0]?.id ?? null) : type === 'Member' ? (memberOptions[0]?.userId ?? null) : null;
  const update = (key: string, change: (row: OverrideRow) => OverrideRow) =>
    setRows((list) => list.map((row) => (row.key === key ? change(row) : row)));

  const save = async () => {
    if (!surfaceId || loading || saving) return;
    setSaving(true);
    try {
      const body = settingsSaveBody(rows);
      if (kind === 'category') await serverApi.replaceCategoryPermissions(serverId, surfaceId, body);
      else await serverApi.replaceChannelPermissions(serverId, surfaceId, body);
      toast.success(translate('serverSettings.permissions.updateSuccess'));
      await refresh().catch(logFailure('[communities] server reload after a change failed'));
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.permissionsUpdateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const pillText = (row: OverrideRow, permission: string) => {
    const state = pillState(row, permission);
    return state === 'allow'
      ? t('serverSettings.permissions.allowState')
      : state === 'deny'
        ? t('serverSettings.permissions.denyState')
        : '+';
  };

  return (
    <div className="surface-editor">
      <div className="surface-editor__picker">
        <div role="tablist">
          {(['category', 'channel'] as const).map((value) => (
            <button key={value} type="button" role="tab" aria-selected={kind === value} onClick={() => setKind(value)}>
              {t(value === 'category' ? 'serverSettings.permissions.categoriesTab' : 'serverSettings.permissions.channelsTab')}
            </button>
          ))}
        </div>
        <select
          name="surface"
          aria-label={t(
            kind === 'category' ? 'serverSettings.permissions.selectCategory' : 'serverSettings.permissions.selectChannel',
          )}
          value={surfaceId ?? ''}
          disabled={surfaces.length === 0}
          onChange={(event) => setSurfaceId(event.target.value)}
        >
          {surfaces.length === 0 && <option value="">{t('serverSettings.permissions.noResource')}</option>}
          {surfaces.map((surface) => (
            <option key={surface.id} value={surface.id}>
              {surface.label}
            </option>
          ))}
        </select>
      </div>
      {loading ? (
        <p role="status">{t('serverSettings.permissions.loading')}</p>
      ) : rows.length === 0 ? (
        <p className="muted">{t('serverSettings.permissions.empty')}</p>
      ) : (
        <ol className="override-editor__rows">
          {rows.map((row) => (
            <li key={row.key} className="override-row" data-override={row.key}>
              <header className="override-row__head">
                <select
                  name="target-type"
                  aria-label={t('serverSettings.permissions.targetType')}
                  value={row.targetType}
                  disabled={!mayEdit}
                  onChange={(event) => {
                    const type = event.target.value as PermissionTargetType;
                    update(row.key, (entry) => switchTargetType(entry, type, firstOption(type)));
                  }}
                >
                  <option value="Everyone">{t('serverSettings.permissions.targetTypeEveryone')}</option>
                  <option value="Role">{t('serverSettings.permissions.targetTypeRole')}</option>
                  <option value="Member">{t('serverSettings.permissions.targetTypeMember')}</option>
                </select>
                {row.targetType === 'Role' && (
                  <select
                    name="target-role"
                    aria-label={t('serverSettings.permissions.roleLabel')}
                    value={row.targetRoleId ?? ''}
                    disabled={!mayEdit}
                    onChange={(event) => update(row.key, (entry) => ({ ...entry, targetRoleId: event.target.value || null }))}
                  >
                    {roleOptions.length === 0 && <option value="">{t('serverSettings.permissions.noRole')}</option>}
                    {roleOptions.map((role) => (
                      <option key={role.id} value={role.id}>
                        {role.name}
                      </option>
                    ))}
                  </select>
                )}
                {row.targetType === 'Member' && (
                  <select
                    name="target-member"
                    aria-label={t('serverSettings.permissions.memberLabel')}
                    value={row.targetUserId ?? ''}
                    disabled={!mayEdit}
                    onChange={(event) => update(row.key, (entry) => ({ ...entry, targetUserId: event.target.value || null }))}
                  >
                    {memberOptions.length === 0 && <option value="">{t('serverSettings.permissions.noMember')}</option>}
                    {memberOptions.map((entry) => (
                      <option key={entry.userId} value={entry.userId}>
                        {memberLabel(entry)}
                      </option>
                    ))}
                  </select>
                )}
                <button
                  type="button"
                  className="button button--secondary"
                  disabled={!mayEdit}
                  onClick={() => setRows((list) => list.filter((entry) => entry.key !== row.key))}
                >
                  {t('serverSettings.permissions.remove')}
                </button>
              </header>
              {PERMISSION_GROUPS.map((group) => (
                <section key={group.id} className="override-row__pills">
                  <h4>{t(`serverSettings.permissions.group.${group.id}.title`)}</h4>
                  <p className="muted">{t(`serverSettings.permissions.group.${group.id}.body`)}</p>
                  {group.permissions.map((permission) => (
                    <button
                      key={permission}
                      type="button"
                      className={`pill pill--${pillState(row, permission)}`}
                      title={t(permissionDescriptionKey(permission))}
                      data-permission={permission}
                      disabled={!mayEdit}
                      onClick={() => update(row.key, (entry) => cyclePill(entry, permission))}
                    >
                      {t(permissionLabelKey(permission))} <span>{pillText(row, permission)}</span>
                    </button>
                  ))}
                </section>
              ))}
            </li>
          ))}
        </ol>
      )}
      <div className="modal__actions">
        <button
          type="button"
          className="button button--secondary"
          disabled={!mayEdit || !surfaceId}
          onClick={() => {
            rowCounter += 1;
            setRows((list) => [...list, { ...emptyRow('Role', firstOption('Role')), key: `new:${rowCounter}` }]);
          }}
        >
          {t('serverSettings.permissions.newRule')}
        </button>
        <button
          type="button"
          className="button button--primary"
          disabled={!mayEdit || !surfaceId || loading || saving}
          onClick={() => void save()}
        >
          {saving ? t('serverSettings.permissions.saveBusy') : t('serverSettings.permissions.save')}
        </button>
      </div>
    </div>
  );
}
