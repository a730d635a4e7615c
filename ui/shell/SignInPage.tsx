import { useEffect, useRef, useState, type FormEvent } from 'react';
import { authApi, legalApi, type LegalDocument } from '../api/authApi';
import { describeApiError } from '../api/errors';
import { hasTranslation, lowerText, useT } from '../i18n';
import { clearSignInNotice, readSignInNotice } from '../platform/signInNotice';
import { useAuthStore } from '../state/authStore';

const APP_VERSION = '0.1.4';
const USERNAME_PATTERN = /^[a-z0-9]+([._-]?[a-z0-9]+)*$/;

type Mode = 'login' | 'register';

export function isValidUsername(value: string): boolean {
  return value.length >= 3 && value.length <= 32 && USERNAME_PATTERN.test(value);
}

function LegalReader({ document, onClose }: { document: LegalDocument; onClose: () => void }) {
  const t = useT();
  const closeRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    closeRef.current?.focus();
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="modal-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div className="modal legal-reader" role="dialog" aria-modal="true" aria-labelledby="legal-reader-title">
        <p className="modal__kicker">{document.eyebrow}</p>
        <h2 className="modal__title" id="legal-reader-title">
          {document.title}
        </h2>
        <p className="modal__body">{document.summary}</p>
        <p className="legal__version">{t('login.legal.version', { value: document.updatedAt })}</p>
        <div className="legal-reader__sections">
          {document.sections.map((section, index) => (
            <section key={index}>
              <h3>{section.title}</h3>
              {section.paragraphs?.map((paragraph, p) => (
                <p key={p}>{paragraph}</p>
              ))}
              {section.bullets && section.bullets.length > 0 && (
                <ul>
                  {section.bullets.map((bullet, b) => (
                    <li key={b}>{bullet}</li>
                  ))}
                </ul>
              )}
            </section>
          ))}
        </div>
        <div className="modal__actions">
          <button ref={closeRef} type="button" className="button button--secondary" onClick={onClose}>
            {t('common.close')}
          </button>
        </div>
      </div>
    </div>
  );
}

export function SignInPage() {
  const t = useT();
  const setAuth = useAuthStore((state) => state.setAuth);
  const [mode, setMode] = useState<Mode>('login');
  const [username, setUsername] = useState('');
  const [displayName, setDisplayName] = useState('');
  const [email, setEmail] = useState('');
  const [identifier, setIdentifier] = useState('');
  const [password, setPassword] = useState('');
  // A sign-out the interface made by itself (a platform-wide ban) says why on the page it leads to.
  const [error, setError] = useState(() => {
    const notice = readSignInNotice();
    return notice && hasTranslation(notice) ? t(notice) : '';
  });
  useEffect(() => clearSignInNotice(), []);
  const [submitting, setSubmitting] = useState(false);
  const [documents, setDocuments] = useState<LegalDocument[] | null>(null);
  const [legalLoading, setLegalLoading] = useState(false);
  const [legalError, setLegalError] = useState('');
  const [accepted, setAccepted] = useState<Record<string, string>>({});
  const [reading, setReading] = useState<string | null>(null);
  const modeRef = useRef(mode);
  modeRef.current = mode;

  useEffect(() => {
    if (mode !== 'register' || documents) return;
    setLegalLoading(true);
    setLegalError('');
    legalApi
      .getCatalog()
      .then((catalog) => {
        if (modeRef.current === 'register') setDocuments(Array.isArray(catalog?.documents) ? catalog.documents : []);
      })
      .catch((failure) => {
        if (modeRef.current === 'register') setLegalError(describeApiError(failure, 'login.error.legalUnavailable'));
      })
      .finally(() => setLegalLoading(false));
  }, [mode, documents]);

  const required = (documents ?? []).filter((document) => document.requiredForRegistration);
  const usernameValid = username === '' || isValidUsername(username);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setError('');
    setSubmitting(true);
    try {
      if (mode === 'register') {
        if (legalLoading || required.length === 0) {
          setError(t('login.error.legalLoadingRetry'));
          return;
        }
        if (required.some((document) => accepted[document.slug] !== document.version)) {
          setError(t('login.error.legalAcceptanceRequired'));
          return;
        }
        const trimmedName = displayName.trim();
        const session = await authApi.register({
          username,
          ...(trimmedName ? { displayName: trimmedName } : {}),
          email,
          password,
          acceptedLegalDocuments: required.map((document) => ({ slug: document.slug, version: accepted[document.slug] })),
        });
        setAuth(session.user, session.accessToken, session.refreshToken);
      } else {
        const session = await authApi.login(identifier, password);
        setAuth(session.user, session.accessToken, session.refreshToken);
      }
    } catch (failure) {
      setError(describeApiError(failure, 'login.error.generic'));
    } finally {
      setSubmitting(false);
    }
  };

  const switchMode = () => {
    setMode((current) => (current === 'login' ? 'register' : 'login'));
    setError('');
    setLegalError('');
    setReading(null);
    setAccepted({});
    if (!identifier) setIdentifier(email || username);
  };

  const readingDocument = required.find((document) => document.slug === reading) ?? null;
  const registering = mode === 'register';

  return (
    <div className="sign-in" data-stage="sign-in">
      <section className="sign-in__hero">
        <span className="brand-mark brand-mark--large" aria-hidden="true">
          M
        </span>
        <p className="kicker">{t('login.hero.product')}</p>
        <p className="sign-in__product">Mirvest</p>
        <h1 className="sign-in__hero-title">{t('login.hero.title')}</h1>
        <p className="sign-in__hero-body">{t('login.hero.body')}</p>
        <ol className="sign-in__features">
          {(['security', 'chat', 'voice'] as const).map((feature, index) => (
            <li key={feature}>
              <span className="sign-in__feature-number">{`0${index + 1}`}</span>
              <strong>{t(`login.hero.feature.${feature}.title`)}</strong>
              <span>{t(`login.hero.feature.${feature}.body`)}</span>
            </li>
          ))}
        </ol>
      </section>

      <section className="sign-in__card">
        <div className="sign-in__card-head">
          <span className="pill">{registering ? t('login.mode.register') : t('login.mode.welcomeBack')}</span>
          <span className="sign-in__version">v{APP_VERSION}</span>
        </div>
        <h2 className="sign-in__title">{registering ? t('login.title.register') : t('login.title.login')}</h2>
        <p className="sign-in__subtitle">{registering ? t('login.subtitle.register') : t('login.subtitle.login')}</p>

        <form className="sign-in__form" onSubmit={(event) => void submit(event)} noValidate={false}>
          {registering ? (
            <>
              <label className="field">
                <span>{t('login.field.username')}</span>
                <input
                  name="username"
                  autoComplete="username"
                  required
                  maxLength={32}
                  placeholder={t('login.placeholder.username')}
                  value={username}
                  onChange={(event) => {
                    const value = lowerText(event.target.value, 'en');
                    event.target.setCustomValidity(isValidUsername(value) ? '' : t('login.usernameHint'));
                    setUsername(value);
                  }}
                  onInvalid={(event) => event.currentTarget.setCustomValidity(t('login.usernameHint'))}
                  aria-invalid={!usernameValid}
                />
                <small className="field__hint">{t('login.usernameHint')}</small>
              </label>
              <label className="field">
                <span>{t('login.field.displayName')}</span>
                <input
                  name="displayName"
                  maxLength={64}
                  placeholder={t('login.placeholder.displayName')}
                  value={displayName}
                  onChange={(event) => setDisplayName(event.target.value)}
                />
              </label>
              <label className="field">
                <span>{t('login.field.email')}</span>
                <input
                  name="email"
                  type="email"
                  autoComplete="email"
                  required
                  placeholder={t('login.placeholder.email')}
                  value={email}
                  onChange={(event) => setEmail(event.target.value)}
                />
              </label>
            </>
          ) : (
            <label className="field">
              <span>{t('login.field.identifier')}</span>
              <input
                name="identifier"
                autoComplete="username"
                required
                placeholder={t('login.placeholder.identifier')}
                value={identifier}
                onChange={(event) => setIdentifier(event.target.value)}
              />
            </label>
          )}
          <label className="field">
            <span>{t('login.field.password')}</span>
            <input
              name="password"
              type="password"
              autoComplete={registering ? 'new-password' : 'current-password'}
              required
              minLength={8}
              placeholder={registering ? t('login.placeholder.passwordRegister') : t('login.placeholder.passwordLogin')}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>

          {registering && (
            <fieldset className="legal">
              <legend className="legal__title">{t('login.legal.title')}</legend>
              <p className="legal__subtitle">{t('login.legal.subtitle')}</p>
              {legalLoading && <p className="legal__loading">{t('login.legal.loading')}</p>}
              {required.map((document) => (
                <div className="legal__row" key={document.slug}>
                  <label className="legal__check">
                    <input
                      type="checkbox"
                      name={`legal-${document.slug}`}
                      checked={accepted[document.slug] === document.version}
                      onChange={(event) =>
                        setAccepted((current) => {
                          const next = { ...current };
                          if (event.target.checked) next[document.slug] = document.version;
                          else delete next[document.slug];
                          return next;
                        })
                      }
                    />
                    <span>
                      <strong>{document.title}</strong>
                      <span className="legal__summary">{document.summary}</span>
                      <span className="legal__version">{t('login.legal.version', { value: document.updatedAt })}</span>
                    </span>
                  </label>
                  <button type="button" className="link-button" onClick={() => setReading(document.slug)}>
                    {t('login.legal.open')}
                  </button>
                </div>
              ))}
              {legalError && (
                <p className="form-error" role="alert">
                  {legalError}
                </p>
              )}
            </fieldset>
          )}

          {error && (
            <p className="form-error" role="alert">
              {error}
            </p>
          )}
          <button type="submit" className="button button--primary sign-in__submit" disabled={submitting}>
            {submitting ? t('login.submit.loading') : registering ? t('login.submit.register') : t('login.submit.login')}
          </button>
        </form>

        <p className="sign-in__switch">
          {registering ? t('login.switch.loginPrefix') : t('login.switch.registerPrefix')}
          <button type="button" className="link-button" onClick={switchMode}>
            {registering ? t('login.switch.loginAction') : t('login.switch.registerAction')}
          </button>
        </p>
      </section>
      {readingDocument && <LegalReader document={readingDocument} onClose={() => setReading(null)} />}
    </div>
  );
}
