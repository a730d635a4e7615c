import { useMemo, useState } from 'react';
import { useT } from '../i18n';
import { useAuthStore } from '../state/authStore';
import { useConversationStore } from '../state/conversationStore';
import { useFriendsStore } from '../state/friendsStore';
import { useServerStore } from '../state/serverStore';
import { collateText } from '../i18n';
import { contactOf } from './contacts';
import { PersonAvatar, SocialModal } from './SocialPieces';
import { GROUP_NAME_MAX, addMembers, createGroup, renameGroup, useSocialUiStore, type PickerRequest } from './socialActions';

interface PickerTexts {
  title: string;
  description: string;
  confirm: string;
}

/** Friends to tick and an optional name; hands back the ids in the order they were ticked. */
function GroupPicker({ request }: { request: PickerRequest }) {
  const t = useT();
  const friends = useFriendsStore((state) => state.friends);
  const servers = useServerStore((state) => state.servers);
  const members = useServerStore((state) => state.members);
  const conversation = useConversationStore((state) =>
    request.mode === 'add' ? (state.summaries[request.conversationId] ?? null) : null,
  );
  const [name, setName] = useState(() => (conversation?.type === 'group' ? (conversation.name ?? '') : ''));
  const [chosen, setChosen] = useState<string[]>([]);
  const [submitting, setSubmitting] = useState(false);

  const contacts = useMemo(() => {
    const memberIds = new Set(conversation?.members.map((member) => member.userId) ?? []);
    return friends
      .filter((friend) => !memberIds.has(friend.userId))
      .map((friend) => contactOf(friend, friend, servers, members))
      .sort((a, b) => collateText(a.displayName, b.displayName));
  }, [friends, conversation, servers, members]);

  const texts: PickerTexts =
    request.mode === 'create'
      ? {
          title: t('app.page.groupModal.title'),
          description: t('app.page.groupModal.description'),
          confirm: t('app.page.groupModal.confirm'),
        }
      : conversation?.type === 'direct'
        ? {
            title: t('social.conversationCenter.modal.directToGroupTitle'),
            description: t('social.conversationCenter.modal.directToGroupDescription'),
            confirm: t('social.conversationCenter.modal.directToGroupConfirm'),
          }
        : {
            title: t('social.conversationCenter.modal.groupAddMembersTitle'),
            description: t('social.conversationCenter.modal.groupAddMembersDescription'),
            confirm: t('social.conversationCenter.modal.groupAddMembersConfirm'),
          };

  const close = () => useSocialUiStore.getState().openPicker(null);
  const toggle = (userId: string) =>
    setChosen((current) => (current.includes(userId) ? current.filter((id) => id !== userId) : [...current, userId]));
  const confirm = async () => {
    if (submitting || chosen.length === 0) return;
    setSubmitting(true);
    const trimmed = name.trim();
    const done =
      request.mode === 'create'
        ? await createGroup(chosen, trimmed)
        : conversation
          ? await addMembers(conversation, chosen, trimmed)
          : false;
    if (!done) setSubmitting(false);
  };

  return (
    <SocialModal labelId="group-picker-title" busy={submitting} onClose={close}>
      <form
        className="group-picker"
        data-group-picker={request.mode}
        onSubmit={(event) => {
          event.preventDefault();
          void confirm();
        }}
      >
        <p className="kicker">{t('social.groupPicker.kicker')}</p>
        <h2 id="group-picker-title">{texts.title}</h2>
        <p className="social-hint">{texts.description}</p>
        <section className="social-section">
          <p className="kicker">{t('social.groupPicker.optionalKicker')}</p>
          <h3>{t('social.groupPicker.nameTitle')}</h3>
          <input
            className="social-field"
            name="groupName"
            maxLength={GROUP_NAME_MAX}
            placeholder={t('social.groupPicker.namePlaceholder')}
            aria-label={t('social.groupPicker.nameTitle')}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <span className="chip">{t('social.groupPicker.selectedCount', { count: chosen.length })}</span>
        </section>
        <section className="social-section">
          <p className="kicker">{t('social.groupPicker.friendsKicker')}</p>
          <h3>{t('social.groupPicker.peopleTitle')}</h3>
          {contacts.length === 0 ? (
            <p className="social-hint">{t('social.groupPicker.empty')}</p>
          ) : (
            <ul className="person-list">
              {contacts.map((contact) => (
                <li key={contact.userId} className="person-card">
                  <label className="group-picker__choice">
                    <PersonAvatar url={contact.avatarUrl} name={contact.displayName} />
                    <span className="person-card__text">
                      <strong className="person-card__name">{contact.displayName}</strong>
                      <span className="person-card__handle">@{contact.username}</span>
                      <span className="person-card__meta">{contact.sharedServerLabel}</span>
                    </span>
                    <input
                      type="checkbox"
                      checked={chosen.includes(contact.userId)}
                      onChange={() => toggle(contact.userId)}
                      aria-label={contact.displayName}
                    />
                  </label>
                </li>
              ))}
            </ul>
          )}
        </section>
        <footer className="social-modal__actions">
          <button type="button" className="button button--ghost" disabled={submitting} onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={submitting || chosen.length === 0}>
            {submitting ? t('social.groupPicker.saving') : texts.confirm}
          </button>
        </footer>
      </form>
    </SocialModal>
  );
}

function RenameDialog({ conversationId }: { conversationId: string }) {
  const t = useT();
  const current = useConversationStore((state) => state.summaries[conversationId]?.name ?? '');
  const [name, setName] = useState(current);
  const [saving, setSaving] = useState(false);
  const close = () => useSocialUiStore.getState().openRename(null);
  const submit = async () => {
    if (saving || name.trim() === '') return;
    setSaving(true);
    if (!(await renameGroup(conversationId, name))) setSaving(false);
  };
  return (
    <SocialModal labelId="rename-title" busy={saving} onClose={close}>
      <form
        className="rename-dialog"
        data-rename-dialog={conversationId}
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <p className="kicker">{t('social.rename.kicker')}</p>
        <h2 id="rename-title">{t('social.rename.title')}</h2>
        <p className="social-hint">{t('social.rename.body')}</p>
        <p className="kicker">{t('social.rename.headingKicker')}</p>
        <h3>{t('social.rename.heading')}</h3>
        <input
          className="social-field"
          name="groupName"
          maxLength={GROUP_NAME_MAX}
          placeholder={t('social.rename.placeholder')}
          aria-label={t('social.rename.heading')}
          value={name}
          onChange={(event) => setName(event.target.value)}
          autoFocus
        />
        <footer className="social-modal__actions">
          <button type="button" className="button button--ghost" disabled={saving} onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={saving || name.trim() === ''}>
            {t(saving ? 'social.rename.saving' : 'social.rename.submit')}
          </button>
        </footer>
      </form>
    </SocialModal>
  );
}

/** The windows the friends workspace opens: the group picker and renaming. */
export function SocialDialogs() {
  const picker = useSocialUiStore((state) => state.picker);
  const renaming = useSocialUiStore((state) => state.renaming);
  const signedIn = useAuthStore((state) => state.user !== null);
  if (!signedIn) return null;
  return (
    <>
      {picker && <GroupPicker key={picker.mode === 'add' ? picker.conversationId : 'create'} request={picker} />}
      {renaming && <RenameDialog conversationId={renaming} />}
    </>
  );
}
