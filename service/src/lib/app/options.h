// The command line of mirvest-service, with the settings that may also come from the
// environment (MIRVEST_ADMIN_SECRET, MIRVEST_JWT_SECRET).
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "common/result.h"
#include "updates/update_site.h"

namespace mirvest::service::app {

struct Options {
  QHostAddress host = QHostAddress(QHostAddress::LocalHost);
  quint16 port = 8787;                        // 0: any free port
  QString database_path;                      // a file, or ":memory:"
  qint64 access_token_ttl = 900;              // seconds
  QString seed;                               // empty, or the name of a seed set
  QString ui_dir;                             // empty: no interface at "/"
  QByteArray admin_secret;                    // empty: no admin calls
  QString jwt_secret_file;                    // empty: see signing_key.h
  QByteArray jwt_secret;                      // from MIRVEST_JWT_SECRET
  QStringList extra_origins;                  // further CORS origins
  bool fast_password_hash = false;            // tests and benchmarks only
  QString storage_key_file;                   // empty: see storage/storage_key.h
  QByteArray storage_key;                     // from MIRVEST_STORAGE_KEY
  bool link_previews_allow_loopback = false;  // development: previews of pages on this machine
  qint64 unused_upload_seconds = 86400;       // unused uploads older than this are removed
  QString help;                               // set when --help was asked for: print it and stop
  QString livekit_url;                        // the media server address given to voice clients
  QString livekit_api_key;                    // the media server's key id
  QByteArray livekit_api_secret;              // empty: a random one per run (no built-in secret)
  int voice_move_grace_ms = 10000;            // how long a moved client has to switch by itself

  // The desktop update site.
  updates::UpdateSiteOptions updates;
};

// `arguments` include the program name, as QCoreApplication::arguments() gives them.
common::Result<Options, QString> parse_options(const QStringList& arguments,
                                               const QProcessEnvironment& environment);

// The database file in the user's data folder.
QString default_database_path();

}  // namespace mirvest::service::app
