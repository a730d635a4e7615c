// The desktop update site: "/downloads/desktop/latest.json" and the bundle it names, signed
// with the key of a setting. Its modes let tests see every answer a client must handle.
#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QHttpServer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "common/result.h"
#include "updates/update_signer.h"

namespace mirvest::service::updates {

// The version the desktop client of this repository runs.
inline constexpr char kCurrentDesktopVersion[] = "0.1.4";

enum class UpdateMode {
  none,       // 204: no update
  same,       // a manifest offering the running version
  newer,      // a manifest offering a newer version with a good signature
  no_length,  // as newer, the bundle sent without its length
  wrong_key,  // as newer, the bundle signed by another key
  slow,       // as newer, the manifest answered after kSlowAnswerMs
};

inline constexpr int kSlowAnswerMs = 15000;

struct UpdateSiteOptions {
  UpdateMode mode = UpdateMode::none;
  QString key_file;           // the signing key (see update_signer.h)
  QString bundle;             // the archive served as the update
  QString signature_file;     // its minisign signature, made elsewhere; empty: signed here
  QString version = "0.1.5";  // offered by newer, no_length, wrong_key and slow
  QString notes;
  bool legacy_signature = false;
};

void add_update_options(QCommandLineParser& parser);
// Reads the options added above; a mode that offers a bundle needs --update-bundle and either
// --update-key-file or --update-signature (a bundle signed by the release tooling); wrong-key
// always needs the key file.
common::Result<UpdateSiteOptions, QString> read_update_options(const QCommandLineParser& parser);

class UpdateSite {
 public:
  // Reads the key and the bundle once; fails when a needed one cannot be read.
  static common::Result<std::unique_ptr<UpdateSite>, QString> create(UpdateSiteOptions options);

  // Registers the site's own route on the transport, ahead of the API router: the bundle may
  // go out without a length and a slow answer must not hold the router.
  static void add_to(std::shared_ptr<UpdateSite> site, QHttpServer& transport);

  // What the site answers, for tests: status, headers and body of a GET of `path`, with
  // `origin` as the address the client used.
  struct Answer {
    int status = 404;
    QByteArray content_type;
    QByteArray body;
    bool with_length = true;
    int delay_ms = 0;
  };
  Answer answer(const QString& path, const QString& origin) const;

 private:
  explicit UpdateSite(UpdateSiteOptions options) : options_(std::move(options)) {}

  UpdateSiteOptions options_;
  std::optional<SigningKey> key_;
  QByteArray bundle_;
  QByteArray signature_;
};

// Creates the site and registers it on `transport`, which then owns it.
common::Status<QString> add_update_site(QHttpServer& transport, const UpdateSiteOptions& options);

}  // namespace mirvest::service::updates
