/*
 * Checks an address and hands it to the system's opener program. The command parses on the calling
 * thread and answers a bad address at once; otherwise it starts the opener on the pool and reports
 * back on the context's thread. Success means that the opener was started, not that a page was
 * shown.
 */
#include "commands/open_external_url.h"

#include <QFuture>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace mirvest::host::commands {

QString invalid_url_text() { return QStringLiteral("Geçersiz bağlantı."); }
QString scheme_not_allowed_text() {
  return QStringLiteral("Yalnızca http veya https bağlantıları açılabilir.");
}
QString opener_failed_text() { return QStringLiteral("Varsayılan tarayıcı başlatılamadı."); }
QString worker_failed_text() { return QStringLiteral("Bağlantı açılamadı."); }

ExternalUrl parse_external_url(const QString& text) {
  QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.isRelative()) {
    return {{}, invalid_url_text()};
  }
  const QString scheme = url.scheme();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  if (web && url.host().isEmpty()) return {{}, invalid_url_text()};
  if (!web) return {{}, scheme_not_allowed_text()};
  // The browser gets the address as a URL parser writes it back: an empty path becomes "/".
  if (url.path().isEmpty()) url.setPath(QStringLiteral("/"));
  return {url, {}};
}

QString url_opener_program() {
  // The value is taken as one program name, not as a command line: it is not split at spaces, so
  // it cannot carry arguments.
  const QString override_program = qEnvironmentVariable("MIRVEST_URL_OPENER");
  return override_program.isEmpty() ? QStringLiteral("xdg-open") : override_program;
}

std::optional<QString> open_url_in_default_browser(const QUrl& url, const QString& opener) {
  // The address is passed as a single argument without a shell, so characters such as & keep their
  // plain meaning. An opener that starts and then fails is not noticed.
  if (!QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)})) {
    return opener_failed_text();
  }
  return std::nullopt;
}

void open_external_url(const QJsonObject& args, QThreadPool& pool, QObject& context,
                       bridge::Completion done) {
  const auto parsed = parse_external_url(args.value(QStringLiteral("url")).toString());
  if (!parsed.error.isEmpty()) {
    done(bridge::CallResult::failure(parsed.error));
    return;
  }
  // Read before the switch to the pool; the worker gets its own copies and touches neither the
  // arguments nor the environment variable.
  const QString opener = url_opener_program();
  const QUrl url = parsed.url;
  // Both continuations share the completion; exactly one of them runs.
  auto shared_done = std::make_shared<bridge::Completion>(std::move(done));
  QtConcurrent::run(&pool, [url, opener] { return open_url_in_default_browser(url, opener); })
      .then(&context,
            [shared_done](std::optional<QString> error) {
              (*shared_done)(error ? bridge::CallResult::failure(*error)
                                   : bridge::CallResult::success());
            })
      .onFailed(&context, [shared_done] {
        (*shared_done)(bridge::CallResult::failure(worker_failed_text()));
      });
}

}  // namespace mirvest::host::commands
