/*
 * Checks for an update and installs one, both starting from build_updater and look_up. An install
 * does its own lookup, so it needs no earlier check; it then downloads the bundle beside the
 * install folder, verifies and unpacks it on the pool, and asks for the restart. Network handlers
 * and completions run on the thread of the context object, and only the signature check and the
 * unpacking leave it. Callers receive fixed texts, while the detailed reason goes to the log.
 */
#include "updater/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "app/build_config.h"
#include "app/identity.h"
#include "app/test_hooks.h"
#include "updater/manifest.h"

namespace mirvest::host::updater {

QString config_failed_text() { return QStringLiteral("Updater yapılandırması okunamadı."); }
QString check_timeout_text() { return QStringLiteral("Güncelleme kontrolü zaman aşımına uğradı."); }
QString check_failed_text() { return QStringLiteral("Güncelleme kontrolü yapılamadı."); }
QString install_lookup_timeout_text() {
  return QStringLiteral("Güncelleme bilgisi alınırken zaman aşımı oluştu.");
}
QString install_lookup_failed_text() { return QStringLiteral("Güncelleme bilgisi alınamadı."); }
QString install_no_update_text() {
  return QStringLiteral("Şu anda yeni bir güncelleme bulunamadı.");
}
QString install_failed_text() { return QStringLiteral("Güncelleme indirilemedi veya kurulamadı."); }

namespace {

// A name other than "localhost" must be a literal loopback address. Names are not resolved, so one
// that merely points to this machine does not count.
bool is_loopback(const QString& host) {
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// HTTPS anywhere; plain HTTP only to this machine.
bool transport_allowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && is_loopback(url.host());
}

// `release` is set only for `update` and `reason` only for `failed`, so readers must look at
// `kind` first.
struct Lookup {
  enum class Kind { update, none, failed, timed_out } kind;
  std::optional<Release> release;
  QString reason;
  qint64 elapsed_ms = 0;
};

// Called from inside the reply's own finished signal, where neither object may be destroyed yet.
// The reply is a child of the manager, so the empty queued lambda carries a reference to the
// manager past the handler and lets go of it in a later turn of the event loop.
void drop_later(std::shared_ptr<QNetworkAccessManager> manager, QNetworkReply* reply) {
  reply->deleteLater();
  QMetaObject::invokeMethod(
      qApp, [manager = std::move(manager)] {}, Qt::QueuedConnection);
}

// Fetches the manifest within the time limit and decides whether it offers a newer release.
void look_up(const Updater& updater, QObject& context, std::function<void(Lookup)> answer) {
  auto manager = std::make_shared<QNetworkAccessManager>();
  QNetworkRequest request(updater.endpoint);
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply = manager->get(request);
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  // Tells our own abort apart from other network errors, since both arrive through the finished
  // signal.
  auto timed_out = std::make_shared<bool>(false);
  // The flag has to be set before the abort, because aborting emits finished, whose handler reads
  // it. With the reply as context, the timer does nothing once the reply is deleted.
  QTimer::singleShot(kLookupLimitMs, reply, [reply, timed_out] {
    *timed_out = true;
    reply->abort();
  });
  // The [=] capture copies the whole Updater behind the reference, so the caller's object may be
  // gone when the reply arrives. The handler is dropped if the context object is destroyed first.
  QObject::connect(reply, &QNetworkReply::finished, &context, [=] {
    const qint64 elapsed = timer->elapsed();
    drop_later(manager, reply);
    if (*timed_out) return answer({Lookup::Kind::timed_out, std::nullopt, {}, elapsed});
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No content means no update; it has to be answered before the manifest is read, as an empty
    // body is not a JSON object.
    if (status == 204) return answer({Lookup::Kind::none, std::nullopt, {}, elapsed});
    // Without an HTTP response the status attribute is missing and reads as 0, which lands here
    // too.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
      return answer({Lookup::Kind::failed, std::nullopt,
                     QStringLiteral("HTTP %1 %2").arg(status).arg(reply->errorString()), elapsed});
    }
    const auto manifest = read_manifest(reply->readAll());
    if (!manifest) return answer({Lookup::Kind::failed, std::nullopt, manifest.error(), elapsed});
    // A release that is not newer needs no entry for this platform: the manifest may already
    // name the next version before every platform's bundle is published.
    const auto newer = is_newer(manifest->version, updater.running_version);
    // read_manifest has already accepted the offered version, so a failure here means the running
    // version is not a semantic version.
    if (!newer) return answer({Lookup::Kind::failed, std::nullopt, newer.error(), elapsed});
    if (!*newer) return answer({Lookup::Kind::none, std::nullopt, {}, elapsed});
    const auto release = release_for(*manifest, updater.platform);
    if (!release) return answer({Lookup::Kind::failed, std::nullopt, release.error(), elapsed});
    answer({Lookup::Kind::update, *release, {}, elapsed});
  });
}

// JSON numbers are doubles here, exact for sizes up to 2^53 bytes.
QJsonValue number_or_null(std::optional<qint64> value) {
  return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

// All five keys are present in every event; "finished" and "error" events carry null for the three
// sizes.
QJsonObject progress_payload(const char* kind, const QString& version,
                             std::optional<qint64> content_length = std::nullopt,
                             std::optional<qint64> chunk_length = std::nullopt,
                             std::optional<qint64> downloaded = std::nullopt) {
  return QJsonObject{{"kind", QString::fromLatin1(kind)},
                     {"version", version},
                     {"contentLength", number_or_null(content_length)},
                     {"chunkLength", number_or_null(chunk_length)},
                     {"downloadedBytes", number_or_null(downloaded)}};
}

}  // namespace

UpdaterSettings configured_updater_settings() {
  UpdaterSettings settings{QString::fromUtf8(app::build_config::kWebOrigin),
                           {},
                           QByteArray(app::build_config::kUpdaterPublicKey),
                           app::version(),
                           current_platform()};
  // The endpoint stays empty unless a test hook sets it, and build_updater then derives it from
  // the web origin.
  if (auto endpoint = app::test_hooks::updater_endpoint()) settings.endpoint = *endpoint;
  if (auto key = app::test_hooks::updater_public_key()) settings.public_key = *key;
  return settings;
}

// The cause is logged here and the caller gets only the fixed text. The settings are validated
// anew on each call, before any request goes out.
common::Result<Updater, QString> build_updater(const UpdaterSettings& settings) {
  const auto fail = [](const QString& why) {
    qWarning("[updater] %s", qUtf8Printable(why));
    return common::fail(config_failed_text());
  };
  // The manifest path begins with a slash, so the origin is expected without a trailing one.
  // Strict parsing turns a malformed address into an invalid QUrl, which transport_allowed
  // refuses.
  QUrl endpoint = settings.endpoint.isEmpty()
                      ? QUrl(settings.web_origin + QLatin1String(kManifestPath), QUrl::StrictMode)
                      : QUrl(settings.endpoint, QUrl::StrictMode);
  if (!transport_allowed(endpoint)) {
    return fail(QStringLiteral("the update endpoint must be an https address (or http on this "
                               "machine): %1")
                    .arg(endpoint.toString()));
  }
  const auto key = parse_public_key(settings.public_key);
  if (!key) return fail(QStringLiteral("the updater's public key is missing or malformed"));
  return Updater{endpoint, *key, settings.running_version, settings.platform};
}

// Completes with the update record when there is a newer release, with an empty success when there
// is none, and with a fixed text on failure. A configuration failure completes at once, before
// this function returns.
void check_for_app_update(const UpdaterContext& updater, bridge::Completion done) {
  const auto built = build_updater(updater.settings());
  if (!built) return done(bridge::CallResult::failure(built.error()));
  // Copied out because the answer arrives after `built` has gone out of scope.
  const QString running = built->running_version;
  look_up(*built, updater.context, [done = std::move(done), running](Lookup lookup) {
    switch (lookup.kind) {
      case Lookup::Kind::timed_out:
        qWarning("updater check timed out: %lld ms", static_cast<long long>(lookup.elapsed_ms));
        return done(bridge::CallResult::failure(check_timeout_text()));
      case Lookup::Kind::failed:
        qWarning("updater check failed: %s", qUtf8Printable(lookup.reason));
        return done(bridge::CallResult::failure(check_failed_text()));
      case Lookup::Kind::none:
        return done(bridge::CallResult::success());
      case Lookup::Kind::update:
        return done(bridge::CallResult::success(app_update_info(*lookup.release, running)));
    }
  });
}

namespace {

// Shared by the readyRead and finished handlers, which keep it alive between signals. `received`
// counts only bytes of a 2xx body, and `content_length` stays empty when the server names no
// length.
struct Download {
  std::shared_ptr<QNetworkAccessManager> manager;
  QFile file;
  qint64 received = 0;
  bool started = false;
  std::optional<qint64> content_length;
};

}  // namespace

// Failures up to and including the lookup only complete the call; once a release is chosen, a
// failure also emits an "error" event. Success ends in ctx.restart and not in the completion.
void install_app_update(const UpdaterContext& updater, bridge::Completion done) {
  const auto built = build_updater(updater.settings());
  if (!built) return done(bridge::CallResult::failure(built.error()));
  const Updater configured = *built;
  // The handlers below copy their captures, so they share one completion through this pointer, and
  // whichever ends the install calls it.
  auto shared_done = std::make_shared<bridge::Completion>(std::move(done));
  // The handlers outlive this call and so need their own copy. Its pool and context are still
  // references, and both must outlive the install.
  UpdaterContext ctx = updater;

  look_up(configured, updater.context, [=](Lookup lookup) {
    switch (lookup.kind) {
      case Lookup::Kind::timed_out:
        qWarning("updater install lookup timed out: %lld ms",
                 static_cast<long long>(lookup.elapsed_ms));
        return (*shared_done)(bridge::CallResult::failure(install_lookup_timeout_text()));
      case Lookup::Kind::failed:
        qWarning("updater install lookup failed: %s", qUtf8Printable(lookup.reason));
        return (*shared_done)(bridge::CallResult::failure(install_lookup_failed_text()));
      case Lookup::Kind::none:
        return (*shared_done)(bridge::CallResult::failure(install_no_update_text()));
      case Lookup::Kind::update:
        break;
    }
    const Release release = *lookup.release;
    const QString version = release.version;
    // `leftover` is the partial download to delete, and is empty for failures that come before
    // there is one. The file goes first, then the event is sent, then the call completes.
    const auto fail = [=](const QString& why, const QString& leftover) {
      qWarning("updater download/install failed: %s", qUtf8Printable(why));
      if (!leftover.isEmpty()) QFile::remove(leftover);
      ctx.emit_event(QString::fromLatin1(kProgressEvent), progress_payload("error", version));
      (*shared_done)(bridge::CallResult::failure(install_failed_text()));
    };

    // The address and the signature's form are checked before anything is fetched, so a bad
    // manifest entry costs no download.
    const QUrl bundle_url(release.url, QUrl::StrictMode);
    if (!transport_allowed(bundle_url)) {
      return fail(QStringLiteral("the bundle address is not https: %1").arg(release.url), {});
    }
    const auto signature = parse_signature(release.signature);
    if (!signature) return fail(QStringLiteral("the bundle's signature is malformed"), {});
    const InstallTarget target = ctx.install_target();
    const QString path = download_path_beside(target);
    // An empty path means that no file can be written beside the install folder.
    if (path.isEmpty()) {
      return fail(QStringLiteral("cannot write beside %1").arg(target.folder), {});
    }

    auto download = std::make_shared<Download>();
    download->manager = std::make_shared<QNetworkAccessManager>();
    download->file.setFileName(path);
    if (!download->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      return fail(QStringLiteral("cannot write %1").arg(path), path);
    }
    QNetworkReply* reply = download->manager->get(QNetworkRequest(bundle_url));
    QObject::connect(reply, &QNetworkReply::readyRead, &ctx.context, [=] {
      // An error page is no part of the bundle: no progress for it; `finished` reports it.
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status < 200 || status > 299) {
        // The error body is read and thrown away, so that it neither reaches the file nor piles up
        // in the reply.
        reply->readAll();
        return;
      }
      const QByteArray piece = reply->readAll();
      if (piece.isEmpty()) return;
      // "started" waits for the first bytes, when the headers and with them the length are known.
      // A reply with an empty body never emits it.
      if (!download->started) {
        download->started = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) download->content_length = length.toLongLong();
        ctx.emit_event(QString::fromLatin1(kProgressEvent),
                       progress_payload("started", version, download->content_length));
      }
      download->received += piece.size();
      if (download->file.write(piece) != piece.size()) reply->abort();
      ctx.emit_event(QString::fromLatin1(kProgressEvent),
                     progress_payload("progress", version, download->content_length, piece.size(),
                                      download->received));
    });
    QObject::connect(reply, &QNetworkReply::finished, &ctx.context, [=] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
      const QString reason = reply->errorString();
      drop_later(download->manager, reply);
      // QFile buffers its writes, so a full disk may show only at this flush. The file is closed
      // before the worker opens it again by path.
      const bool written = download->file.flush();
      download->file.close();
      if (!ok || !written) {
        return fail(QStringLiteral("the download failed: HTTP %1 %2").arg(status).arg(reason),
                    path);
      }
      // Announces the end of the download, not of the install: an "error" event can still follow
      // when the signature or the unpacking fails.
      ctx.emit_event(QString::fromLatin1(kProgressEvent), progress_payload("finished", version));

      const PublicKey key = configured.key;
      const Signature sig = *signature;
      // The worker captures plain values only and leaves ctx alone, as it runs on a pool thread.
      // An empty result means success, and a text is the reason for failure. Passing the context
      // object to the continuations brings them back to its thread, and an exception in the worker
      // skips to onFailed.
      QtConcurrent::run(&ctx.pool,
                        [key, sig, path, target]() -> std::optional<QString> {
                          // Nothing is unpacked before the signature holds.
                          if (auto bad = verify_file(key, sig, path)) return bad;
                          return install_bundle(path, target);
                        })
          .then(&ctx.context,
                [=](std::optional<QString> failure) {
                  if (failure) return fail(*failure, path);
                  // The archive has to go before the restart, which ends this process.
                  QFile::remove(path);
                  ctx.restart({QDir(target.folder).filePath(target.executable), ctx.arguments});
                })
          .onFailed(&ctx.context, [=] { fail(QStringLiteral("the install worker failed"), path); });
    });
  });
}

}  // namespace mirvest::host::updater
