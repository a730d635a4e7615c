import { useT } from '../i18n';

// The workspace grows with the data model; until then this holds its place.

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
