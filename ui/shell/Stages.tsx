import { useT } from '../i18n';

// The two stages behind the shell. The sign-in form and the workspace grow in their own
// folders; these hold their place with the texts they open with.

export function SignInPlaceholder() {
  const t = useT();
  return (
    <section className="stage-placeholder" data-stage="sign-in">
      <p className="kicker">{t('login.hero.product')}</p>
      <h1 className="stage-placeholder__title">{t('login.hero.title')}</h1>
      <p className="stage-placeholder__body">{t('login.hero.body')}</p>
    </section>
  );
}

export function WorkspacePlaceholder() {
  const t = useT();
  return (
    <section className="stage-placeholder" data-stage="workspace">
      <p className="kicker">{t('empty.kicker')}</p>
      <h1 className="stage-placeholder__title">{t('empty.title')}</h1>
      <p className="stage-placeholder__body">{t('empty.body')}</p>
    </section>
  );
}
