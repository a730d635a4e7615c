import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { describeApiError } from '../api/errors';
import { serverApi } from '../api/serverApi';
import { translate, useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import type { Role, Server } from '../state/records';
import { useServerStore } from '../state/serverStore';
import { toast } from '../state/toastStore';
import { passedDragThreshold } from './channelLayout';
import {
  PERMISSIONS,
  canEditRole,
  canManageRolesAtAll,
  permissionDescriptionKey,
  permissionLabelKey,
  rankedRoles,
  reorderRoleIds,
  type Actor,
} from './permissions';
import type { RefreshStructure } from './sidebarActions';
import { logFailure } from '../state/failureLog';

export const ROLE_COLOR_PRESETS = ['#E67E22', '#E74C3C', '#1ABC9C', '#2ECC71', '#3498DB', '#9B59B6', '#95A5A6'];
const NO_COLOR = '#5c6578';
const MAX_ROLE_NAME = 64;
const EMPTY_ROLES: Role[] = [];

interface Draft {
  name: string;
  colorHex: string | null;
  permissions: string[];
  displaySeparately: boolean;
  mentionable: boolean;
}

const draftOf = (role: Role): Draft => ({
  name: role.name,
  colorHex: role.colorHex,
  permissions: [...role.permissions],
  displaySeparately: role.displaySeparately,
  mentionable: role.mentionable,
});

interface RoleDrag {
  roleId: string;
  start: { x: number; y: number };
  dragging: boolean;
  slot: number | null;
}

/** The "Roles" tab: the ranked list with drag reordering, and the editor of the selected role. */
export function RoleEditor({ server, refresh }: { server: Server; refresh: RefreshStructure }) {
  const t = useT();
  const serverId = server.id;
  const userId = useAuthStore((state) => state.user?.id ?? null);
  const roles = useServerStore((state) => state.roles[serverId] ?? EMPTY_ROLES);
  const member = useServerStore((state) => (userId ? (state.members[serverId]?.get(userId) ?? null) : null));
  const actor: Actor = useMemo(() => ({ server, userId, member, roles }), [server, userId, member, roles]);
  const ranked = useMemo(() => rankedRoles(roles), [roles]);
  const defaultRole = roles.find((role) => role.isSystemDefault) ?? null;
  const locked = ranked.filter((role) => !canEditRole(actor, role)).length;

  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [saving, setSaving] = useState(false);
  const [reordering, setReordering] = useState(false);
  const [drag, setDrag] = useState<RoleDrag | null>(null);
  const dragRef = useRef<RoleDrag | null>(null);
  const swallowClickRef = useRef(false);

  const selected = roles.find((role) => role.id === selectedId) ?? null;
  useEffect(() => {
    if (!selected) setSelectedId(ranked[0]?.id ?? defaultRole?.id ?? null);
  }, [selected, ranked, defaultRole]);
  // The copy follows the selected role, not the role's later reloads.
  useEffect(() => {
    const role = useServerStore.getState().roles[serverId]?.find((entry) => entry.id === selectedId);
    setDraft(role ? draftOf(role) : null);
  }, [serverId, selectedId]);

  const editable = selected ? canEditRole(actor, selected) : false;
  const isDefault = selected?.isSystemDefault ?? false;

  const create = async () => {
    setSaving(true);
    try {
      const role = await serverApi.createRole(serverId);
      await refresh().catch(logFailure('[communities] server reload after a change failed'));
      setSelectedId(role.id);
      toast.success(translate('serverSettings.roles.createSuccess'));
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.roleCreateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const save = async () => {
    if (!selected || !draft) return;
    setSaving(true);
    try {
      const updated = await serverApi.updateRole(serverId, selected.id, draft);
      const store = useServerStore.getState();
      store.setRoles(
        serverId,
        (store.roles[serverId] ?? []).map((role) => (role.id === updated.id ? updated : role)),
      );
      toast.success(translate('serverSettings.roles.updateSuccess'));
      await refresh().catch(logFailure('[communities] server reload after a change failed'));
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.roleUpdateFailed'));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!selected || selected.isSystemDefault) return;
    if (!window.confirm(translate('serverSettings.roles.deleteConfirm', { name: selected.name }))) return;
    setSaving(true);
    try {
      await serverApi.deleteRole(serverId, selected.id);
      toast.success(translate('serverSettings.roles.deleteSuccess'));
      await refresh().catch(logFailure('[communities] server reload after a change failed'));
    } catch (error) {
      toast.error(describeApiError(error, 'serverSettings.roleDeleteFailed'));
    } finally {
      setSaving(false);
    }
  };

  // ---- Reordering by dragging ----

  const setDragState = (next: RoleDrag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const finishDrag = useCallback(() => {
    if (dragRef.current?.dragging) {
      swallowClickRef.current = true;
      setTimeout(() => {
        swallowClickRef.current = false;
      }, 0);
    }
    dragRef.current = null;
    setDrag(null);
  }, []);

  const reorder = useCallback(
    async (roleId: string, slot: number) => {
      const current = rankedRoles(useServerStore.getState().roles[serverId] ?? []);
      const role = current.find((entry) => entry.id === roleId);
      if (!role || !canEditRole(actor, role)) return;
      const order = reorderRoleIds(current, current.filter((entry) => !canEditRole(actor, entry)).length, roleId, slot);
      if (!order) return;
      setReordering(true);
      try {
        await serverApi.reorderRoles(serverId, order);
        await refresh().catch(logFailure('[communities] server reload after a change failed'));
        toast.success(translate('serverSettings.roles.reorderSuccess'));
      } catch (error) {
        toast.error(describeApiError(error, 'serverSettings.roleReorderFailed'));
        await refresh().catch(logFailure('[communities] server reload after a change failed'));
      } finally {
        setReordering(false);
      }
    },
    [actor, serverId, refresh],
  );

  const active = drag !== null;
  useEffect(() => {
    if (!active) return;
    const onMove = (event: PointerEvent) => {
      const current = dragRef.current;
      if (!current) return;
      if ((event.buttons & 1) === 0) return finishDrag();
      const pointer = { x: event.clientX, y: event.clientY };
      if (!current.dragging && !passedDragThreshold(current.start, pointer)) return;
      const slotElement = document.elementFromPoint(pointer.x, pointer.y)?.closest('[data-role-slot]');
      const slot = slotElement ? Number(slotElement.getAttribute('data-role-slot')) : null;
      setDragState({ ...current, dragging: true, slot: slot !== null && slot >= locked ? slot : null });
    };
    const onUp = () => {
      const current = dragRef.current;
      finishDrag();
      if (current?.dragging && current.slot !== null) void reorder(current.roleId, current.slot);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', finishDrag);
    window.addEventListener('blur', finishDrag);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', finishDrag);
      window.removeEventListener('blur', finishDrag);
    };
  }, [active, locked, finishDrag, reorder]);

  const dragging = drag?.dragging ?? false;
  useEffect(() => {
    if (!dragging) return;
    document.body.classList.add('is-grabbing');
    return () => document.body.classList.remove('is-grabbing');
  }, [dragging]);

  const press = (event: ReactPointerEvent, role: Role) => {
    if (event.button !== 0 || reordering || !canEditRole(actor, role)) return;
    setDragState({ roleId: role.id, start: { x: event.clientX, y: event.clientY }, dragging: false, slot: null });
  };

  const slot = (index: number) =>
    dragging && index >= locked ? (
      <li
        key={`slot-${index}`}
        className={`role-slot${drag?.slot === index ? ' role-slot--target' : ''}`}
        data-role-slot={index}
        aria-hidden="true"
      />
    ) : null;

  const roleButton = (role: Role) => (
    <button
      type="button"
      className={`role-list__item${role.id === selectedId ? ' role-list__item--selected' : ''}`}
      data-role={role.id}
      aria-pressed={role.id === selectedId}
      onPointerDown={(event) => press(event, role)}
      onClick={() => !swallowClickRef.current && setSelectedId(role.id)}
    >
      <span className="role-list__swatch" style={{ background: role.colorHex ?? NO_COLOR }} aria-hidden="true" />
      <span className="role-list__name">{role.name}</span>
      {role.isSystemDefault && <span className="chip">{t('serverSettings.roles.systemChip')}</span>}
    </button>
  );

  const controlsDisabled = !editable || saving;
  return (
    <div className="role-editor">
      <aside className="role-list">
        <header className="role-list__head">
          <h3>{t('serverSettings.roles.sidebarTitle')}</h3>
          <button
            type="button"
            className="role-list__create"
            title={t('serverSettings.roles.createAria')}
            aria-label={t('serverSettings.roles.createAria')}
            disabled={!canManageRolesAtAll(actor) || saving}
            onClick={() => void create()}
          >
            +
          </button>
        </header>
        <ul className={`role-list__items${dragging ? ' role-list__items--dragging' : ''}`}>
          {ranked.map((role, index) => [slot(index), <li key={role.id}>{roleButton(role)}</li>])}
          {slot(ranked.length)}
          {defaultRole && <li key={defaultRole.id}>{roleButton(defaultRole)}</li>}
        </ul>
      </aside>
      {!selected || !draft ? (
        <p className="role-editor__empty">{t('serverSettings.roles.empty')}</p>
      ) : (
        <form
          className="role-editor__form"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <section>
            <h3>{t('serverSettings.roles.identityTitle')}</h3>
            <p className="muted">{t('serverSettings.roles.identityBody')}</p>
            <span className="chip">{t(isDefault ? 'serverSettings.roles.defaultChip' : 'serverSettings.roles.customChip')}</span>
            <label className="sidebar-form__field">
              <span>{t('serverSettings.roles.nameLabel')}</span>
              <input
                name="role-name"
                maxLength={MAX_ROLE_NAME}
                value={draft.name}
                disabled={controlsDisabled || isDefault}
                onChange={(event) => setDraft({ ...draft, name: event.target.value.slice(0, MAX_ROLE_NAME) })}
              />
            </label>
            <div className="role-editor__colors">
              <span>{t('serverSettings.roles.colorLabel')}</span>
              <input
                type="color"
                name="role-color"
                value={(draft.colorHex ?? NO_COLOR).toLowerCase()}
                disabled={controlsDisabled || isDefault}
                onChange={(event) => setDraft({ ...draft, colorHex: event.target.value.toUpperCase() })}
              />
              {ROLE_COLOR_PRESETS.map((color) => (
                <button
                  key={color}
                  type="button"
                  className="role-editor__preset"
                  style={{ background: color }}
                  aria-label={color}
                  aria-pressed={draft.colorHex === color}
                  disabled={controlsDisabled || isDefault}
                  onClick={() => setDraft({ ...draft, colorHex: color })}
                />
              ))}
              <button
                type="button"
                className="button button--secondary"
                disabled={controlsDisabled || isDefault}
                onClick={() => setDraft({ ...draft, colorHex: null })}
              >
                {t('serverSettings.roles.clearColor')}
              </button>
            </div>
          </section>
          <section>
            <h3>{t('serverSettings.roles.settingsTitle')}</h3>
            <p className="muted">{t('serverSettings.roles.settingsBody')}</p>
            <label className="role-editor__switch">
              <input
                type="checkbox"
                name="display-separately"
                checked={!isDefault && draft.displaySeparately}
                disabled={controlsDisabled || isDefault}
                onChange={(event) => setDraft({ ...draft, displaySeparately: event.target.checked })}
              />
              <span>
                <strong>{t('serverSettings.roles.displaySeparatelyTitle')}</strong>
                <small>{t('serverSettings.roles.displaySeparatelyBody')}</small>
              </span>
            </label>
            <label className="role-editor__switch">
              <input
                type="checkbox"
                name="mentionable"
                checked={!isDefault && draft.mentionable}
                disabled={controlsDisabled || isDefault}
                onChange={(event) => setDraft({ ...draft, mentionable: event.target.checked })}
              />
              <span>
                <strong>{t('serverSettings.roles.mentionableTitle')}</strong>
                <small>{t('serverSettings.roles.mentionableBody')}</small>
              </span>
            </label>
          </section>
          <section>
            <h3>{t('serverSettings.roles.permissionsTitle')}</h3>
            <p className="muted">{t('serverSettings.roles.permissionsBody')}</p>
            {PERMISSIONS.map((permission) => (
              <label key={permission} className="role-editor__switch">
                <input
                  type="checkbox"
                  name={`permission-${permission}`}
                  checked={draft.permissions.includes(permission)}
                  disabled={controlsDisabled}
                  onChange={(event) =>
                    setDraft({
                      ...draft,
                      permissions: event.target.checked
                        ? PERMISSIONS.filter((name) => name === permission || draft.permissions.includes(name))
                        : draft.permissions.filter((name) => name !== permission),
                    })
                  }
                />
                <span>
                  <strong>{t(permissionLabelKey(permission))}</strong>
                  <small>{t(permissionDescriptionKey(permission))}</small>
                </span>
              </label>
            ))}
          </section>
          <div className="modal__actions">
            {!isDefault && (
              <button type="button" className="button button--danger" disabled={controlsDisabled} onClick={() => void remove()}>
                {t('serverSettings.roles.delete')}
              </button>
            )}
            <button type="submit" className="button button--primary" disabled={controlsDisabled || reordering}>
              {saving ? t('serverSettings.roles.saveBusy') : t('serverSettings.roles.save')}
            </button>
          </div>
        </form>
      )}
    </div>
  );
}
