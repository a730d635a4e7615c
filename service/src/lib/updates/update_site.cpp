/*
 * Serves a desktop update for trying out the updater: a manifest and the signed archive it points
 * to, with chosen faults. read_update_options checks the command line, UpdateSite::create loads
 * the archive and reads or makes its signature, and add_to hooks the site into the HTTP server.
 * Each request then goes through answer, which decides on the reply, and write, which puts it on
 * the socket. Everything is loaded up front, so a file changed later is not noticed.
 */
#include "updates/update_site.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerRouter>
#include <QHttpServerRouterRule>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace mirvest::service::updates {
namespace {

constexpr auto kPrefix = "/downloads/desktop/";
constexpr auto kManifestName = "latest.json";

// In the order of the UpdateMode values, because read_update_options casts the index to the enum.
// "none" is therefore 0, and a new mode needs the same place in both.
const QStringList kModeNames{"none", "same", "newer", "no-length", "wrong-key", "slow"};

bool offers_bundle(UpdateMode mode) { return mode != UpdateMode::none; }

QString bundle_name(const UpdateSiteOptions& options) {
  return QFileInfo(options.bundle).fileName();
}

// Matches every GET below the prefix instead of one pattern, so unknown names also reach answer
// and get its 404. The match object is left unfilled, and the handler ignores it.
class SiteRule final : public QHttpServerRouterRule {
 public:
  explicit SiteRule(RouterHandler handler)
      : QHttpServerRouterRule(QString::fromLatin1(kPrefix), std::move(handler)) {}

 protected:
  bool matches(const QHttpServerRequest& request, QRegularExpressionMatch*) const override {
    return request.method() == QHttpServerRequest::Method::Get &&
           request.url().path().startsWith(QLatin1String(kPrefix));
  }
};

// Covers the statuses that answer gives: 200, 204 and 404.
QByteArray reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    default:
      return "Not Found";
  }
}

// Writes the raw response to the socket, which makes it possible to leave out Content-Length. A
// 204 gets neither length nor body. Since the connection closes after each answer, the client can
// still tell where a body without a length ends.
void write(QTcpSocket* socket, const UpdateSite::Answer& answer) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                    reason_of(answer.status) + "\r\nConnection: close\r\n";
  if (!answer.content_type.isEmpty()) head += "Content-Type: " + answer.content_type + "\r\n";
  if (answer.status != 204 && answer.with_length) {
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
  }
  socket->write(head + "\r\n");
  if (answer.status != 204) socket->write(answer.body);
  // Without a length the end of the connection ends the body.
  socket->disconnectFromHost();
}

}  // namespace

void add_update_options(QCommandLineParser& parser) {
  parser.addOptions({
      {"update-mode", "Desktop update site: none (204), same, newer, no-length, wrong-key, slow.",
       "mode", "none"},
      {"update-key-file", "Key that signs the update bundle (Base64 of key id and seed).", "path"},
      {"update-bundle", "Archive served as the desktop update.", "path"},
      {"update-signature",
       "Minisign signature of the bundle (its .minisig file) to serve instead of signing it here.",
       "path"},
      {"update-version", "Version the update site offers.", "version", "0.1.5"},
      {"update-notes", "Release notes of the offered version.", "text"},
      {"update-legacy-signature", "Sign the bundle in the legacy (not prehashed) format."},
  });
}

common::Result<UpdateSiteOptions, QString> read_update_options(const QCommandLineParser& parser) {
  UpdateSiteOptions options;
  const qsizetype mode = kModeNames.indexOf(parser.value("update-mode"));
  if (mode < 0) {
    return common::fail(
        QStringLiteral("--update-mode must be one of: %1").arg(kModeNames.join(", ")));
  }
  options.mode = static_cast<UpdateMode>(mode);
  options.key_file = parser.value("update-key-file");
  options.bundle = parser.value("update-bundle");
  options.signature_file = parser.value("update-signature");
  options.version = parser.value("update-version");
  options.notes = parser.value("update-notes");
  options.legacy_signature = parser.isSet("update-legacy-signature");
  // wrong-key signs here even when a signature file is given, because it needs the key id from the
  // key file. The mode "same" with a bundle and a signature file therefore passes without a key
  // file, while wrong-key does not.
  const bool signs_here = options.signature_file.isEmpty() || options.mode == UpdateMode::wrong_key;
  if (offers_bundle(options.mode) &&
      (options.bundle.isEmpty() || (signs_here && options.key_file.isEmpty()))) {
    return common::fail(
        QStringLiteral("--update-mode %1 needs --update-bundle and --update-key-file (or, except "
                       "for wrong-key, --update-signature)")
            .arg(kModeNames[mode]));
  }
  return options;
}

common::Result<std::unique_ptr<UpdateSite>, QString> UpdateSite::create(UpdateSiteOptions options) {
  std::unique_ptr<UpdateSite> site(new UpdateSite(std::move(options)));
  const UpdateSiteOptions& o = site->options_;
  // The mode "none" needs no files, so it returns before any is opened.
  if (!offers_bundle(o.mode)) return site;
  QFile bundle(o.bundle);
  if (!bundle.open(QIODevice::ReadOnly)) {
    return common::fail(QStringLiteral("cannot read the update bundle %1").arg(o.bundle));
  }
  site->bundle_ = bundle.readAll();
  // A ready signature is served as read; the key file is then not opened, even if one was given.
  if (!o.signature_file.isEmpty() && o.mode != UpdateMode::wrong_key) {
    QFile signature(o.signature_file);
    if (!signature.open(QIODevice::ReadOnly)) {
      return common::fail(
          QStringLiteral("cannot read the update signature %1").arg(o.signature_file));
    }
    site->signature_ = signature.readAll();
    return site;
  }
  site->key_ = read_signing_key(o.key_file);
  if (!site->key_)
    return common::fail(QStringLiteral("cannot read the update key %1").arg(o.key_file));
  // Another key under the same key id: only the signature check itself can tell.
  const SigningKey signer =
      o.mode == UpdateMode::wrong_key ? random_signing_key(site->key_->key_id) : *site->key_;
  // A bundle "app.tar.gz" signed at 1700000000 gives "timestamp:1700000000", a tab,
  // "file:app.tar.gz", and for the prehashed format another tab and "hashed".
  const QString comment = QStringLiteral("timestamp:%1\tfile:%2%3")
                              .arg(QDateTime::currentSecsSinceEpoch())
                              .arg(bundle_name(o), o.legacy_signature ? "" : "\thashed");
  site->signature_ = sign(signer, site->bundle_, comment, !o.legacy_signature);
  return site;
}

UpdateSite::Answer UpdateSite::answer(const QString& path, const QString& origin) const {
  // Cuts off the prefix by length without testing for it, which relies on SiteRule letting only
  // such paths through. "/downloads/desktop/latest.json" leaves "latest.json".
  const QString name = path.mid(qsizetype(strlen(kPrefix)));
  if (name == QLatin1String(kManifestName)) {
    if (options_.mode == UpdateMode::none) return {204, {}, {}, true, 0};
    // Only the mode "same" ignores the configured version; the other modes that reach this line
    // offer it.
    const QString version = options_.mode == UpdateMode::same
                                ? QString::fromLatin1(kCurrentDesktopVersion)
                                : options_.version;
    // The signature is the whole text of the signature file in Base64 once more, although that
    // text already contains Base64 lines. pub_date is the time of the request.
    QJsonObject manifest{
        {"version", version},
        {"pub_date", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"platforms",
         QJsonObject{{"linux-x86_64",
                      QJsonObject{{"url", origin + QLatin1String(kPrefix) + bundle_name(options_)},
                                  {"signature", QString::fromLatin1(signature_.toBase64())}}}}},
    };
    if (!options_.notes.isEmpty()) manifest.insert("notes", options_.notes);
    // Only the manifest is delayed in the mode "slow"; the archive goes out at once.
    return {200, "application/json", QJsonDocument(manifest).toJson(QJsonDocument::Compact), true,
            options_.mode == UpdateMode::slow ? kSlowAnswerMs : 0};
  }
  // The archive is found only under its exact file name. The test for an empty name keeps the bare
  // prefix from matching a bundle path that ends in a slash.
  if (offers_bundle(options_.mode) && !name.isEmpty() && name == bundle_name(options_)) {
    return {200, "application/gzip", bundle_, options_.mode != UpdateMode::no_length, 0};
  }
  return {404, "text/plain", "not found\n", true, 0};
}

void UpdateSite::add_to(std::shared_ptr<UpdateSite> site, QHttpServer& transport) {
  // The handler holds a shared pointer, so the site lives as long as the rule does.
  auto rule =
      std::make_unique<SiteRule>([site](const QRegularExpressionMatch&,
                                        const QHttpServerRequest& request, QTcpSocket* socket) {
        const QByteArray host = request.value("host");
        // Built from the request's Host header, so the archive address in the manifest leads back
        // to the host name the client used.
        const Answer reply = site->answer(request.url().path(), QStringLiteral("http://") + host);
        if (reply.delay_ms == 0) return write(socket, reply);
        QPointer<QTcpSocket> held(socket);
        // The reply is copied into the timer's function because the local one is gone by then.
        // With the socket as context, the timer does not fire after the socket is destroyed.
        QTimer::singleShot(reply.delay_ms, socket, [held, reply] {
          if (held) write(held, reply);
        });
      });
  // addRule derives path arguments from the handler's type, and this empty one has none to add.
  auto no_arguments = [] {};
  transport.router()->addRule<decltype(no_arguments)>(std::move(rule));
}

common::Status<QString> add_update_site(QHttpServer& transport, const UpdateSiteOptions& options) {
  MIRVEST_TRY(site, UpdateSite::create(options));
  UpdateSite::add_to(std::shared_ptr<UpdateSite>(std::move(*site)), transport);
  return common::done;
}

}  // namespace mirvest::service::updates
