/*
 * Turns the command line and the environment into one Options value, or into a text that says what
 * is wrong. All options are declared first, then parsed together, then checked one by one, and the
 * first bad value ends the work. Where a setting can come from both sources, the command line is
 * asked first, except for the signing keys, whose file path and environment value are both passed
 * on.
 */
#include "app/options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "seed/demo_seed.h"

namespace mirvest::service::app {

using common::fail;

common::Result<Options, QString> parse_options(const QStringList& arguments,
                                               const QProcessEnvironment& environment) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "The local Mirvest service: REST API for the desktop client and a plain browser.");
  // Makes -port mean --port instead of a row of one-letter options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, "Show this help.");
  // Defaults are texts too and pass through the same checks below as typed values.
  const QCommandLineOption port("port", "Port to listen on; 0 picks a free one.", "port", "8787");
  const QCommandLineOption host("host", "Address to listen on.", "address", "127.0.0.1");
  const QCommandLineOption database(
      "db", "Database file, or :memory: for a database that lives as long as the process.", "path");
  const QCommandLineOption ttl("access-token-ttl", "Lifetime of access tokens.", "seconds", "900");
  const QCommandLineOption seed("seed", "Add a data set: demo.", "name");
  const QCommandLineOption ui_dir("ui-dir", "Serve this built interface folder at /.", "path");
  const QCommandLineOption admin_secret(
      "admin-secret", "Enables the admin calls (or MIRVEST_ADMIN_SECRET).", "secret");
  const QCommandLineOption jwt_secret_file(
      "jwt-secret-file", "File holding the token signing key (or MIRVEST_JWT_SECRET).", "path");
  const QCommandLineOption allow_origin(
      "allow-origin", "Another browser origin that may call the API (repeatable).", "origin");
  const QCommandLineOption livekit_url(
      "livekit-url", "Media server address handed to voice clients (or MIRVEST_LIVEKIT_URL).",
      "url");
  const QCommandLineOption livekit_api_key(
      "livekit-api-key", "Media server API key (or MIRVEST_LIVEKIT_API_KEY).", "key");
  const QCommandLineOption livekit_api_secret_file(
      "livekit-api-secret-file",
      "File holding the media server API secret (or MIRVEST_LIVEKIT_API_SECRET).", "path");
  QCommandLineOption fast_hash("fast-password-hash");
  // The option works but does not appear in the help text.
  fast_hash.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({help, port, host, database, ttl, seed, ui_dir, admin_secret, jwt_secret_file,
                     allow_origin, fast_hash});
  parser.addOptions({livekit_url, livekit_api_key, livekit_api_secret_file});
  const QCommandLineOption storage_key_file(
      "storage-key-file", "File holding the upload signing key (or MIRVEST_STORAGE_KEY).", "path");
  const QCommandLineOption previews_loopback(
      "link-previews-allow-loopback",
      "Development: link previews may read pages on this machine (loopback addresses).");
  parser.addOptions({storage_key_file, previews_loopback});
  const QCommandLineOption unused_uploads(
      "unused-upload-hours", "Uploads never attached or used are removed once this many hours old.",
      "hours", "24");
  parser.addOption(unused_uploads);

  // The update options are declared and read elsewhere, but they have to join this parser before
  // it runs, or it would refuse them as unknown.
  updates::add_update_options(parser);
  // parse() only reports errors, unlike process(), which would end the program itself, so the
  // caller decides what to do. The first argument is taken as the program's name.
  if (!parser.parse(arguments)) return fail(parser.errorText());
  if (!parser.positionalArguments().isEmpty()) {
    return fail(
        QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
  }

  Options options;
  // Help wins over the value checks below, so "--help --port x" still shows it. An unknown option
  // has already failed above.
  if (parser.isSet(help)) {
    options.help = parser.helpText();
    return options;
  }

  bool ok = false;
  const uint port_value = parser.value(port).toUInt(&ok);
  // The range is checked before the value is narrowed: 65536 would otherwise wrap to 0, which asks
  // for any free port. Negative numbers already fail to parse.
  if (!ok || port_value > 65535) return fail(QStringLiteral("--port must be 0 to 65535"));
  options.port = static_cast<quint16>(port_value);

  // Only literal addresses pass; a name such as localhost is not looked up and is refused.
  if (!options.host.setAddress(parser.value(host))) {
    return fail(QStringLiteral("--host must be an IP address"));
  }

  // An empty path comes from --db with an empty value or from a system without a data folder, and
  // both stop here.
  options.database_path = parser.isSet(database) ? parser.value(database) : default_database_path();
  if (options.database_path.isEmpty()) return fail(QStringLiteral("--db must not be empty"));

  options.access_token_ttl = parser.value(ttl).toLongLong(&ok);
  if (!ok || options.access_token_ttl < 1) {
    return fail(QStringLiteral("--access-token-ttl must be a whole number of seconds, at least 1"));
  }

  if (parser.isSet(seed)) {
    options.seed = parser.value(seed);
    if (!seed::seed_names().contains(options.seed)) {
      return fail(QStringLiteral("--seed must be one of: %1").arg(seed::seed_names().join(", ")));
    }
  }

  if (parser.isSet(ui_dir)) {
    options.ui_dir = parser.value(ui_dir);
    // Checked at the start, so that a wrong folder shows up now and not at the first page request.
    if (!QFileInfo::exists(QDir(options.ui_dir).filePath("index.html"))) {
      return fail(QStringLiteral("--ui-dir has no index.html: %1").arg(options.ui_dir));
    }
  }

  // Being set is what counts, not being filled: an empty --admin-secret still hides the
  // environment's value.
  options.admin_secret = parser.isSet(admin_secret)
                             ? parser.value(admin_secret).toUtf8()
                             : environment.value("MIRVEST_ADMIN_SECRET").toUtf8();
  // The file is not opened here and neither source is preferred; both are handed on.
  options.jwt_secret_file = parser.value(jwt_secret_file);
  options.jwt_secret = environment.value("MIRVEST_JWT_SECRET").toUtf8();
  options.extra_origins = parser.values(allow_origin);
  options.fast_password_hash = parser.isSet(fast_hash);
  options.livekit_url = parser.isSet(livekit_url) ? parser.value(livekit_url)
                                                  : environment.value("MIRVEST_LIVEKIT_URL");
  // An empty value from either source counts as not given and falls back to the local media
  // server.
  if (options.livekit_url.isEmpty()) options.livekit_url = QStringLiteral("ws://127.0.0.1:7880");
  options.livekit_api_key = parser.isSet(livekit_api_key)
                                ? parser.value(livekit_api_key)
                                : environment.value("MIRVEST_LIVEKIT_API_KEY");
  if (options.livekit_api_key.isEmpty()) options.livekit_api_key = QStringLiteral("mirvest");
  // A named file replaces the environment's value. If it cannot be read, that is an error and not
  // a reason to fall back.
  if (parser.isSet(livekit_api_secret_file)) {
    QFile file(parser.value(livekit_api_secret_file));
    if (!file.open(QIODevice::ReadOnly)) {
      return fail(QStringLiteral("cannot read --livekit-api-secret-file %1").arg(file.fileName()));
    }
    // Trimmed because text files often end in a newline, which would become part of the secret.
    options.livekit_api_secret = file.readAll().trimmed();
  } else {
    options.livekit_api_secret = environment.value("MIRVEST_LIVEKIT_API_SECRET").toUtf8();
  }
  options.storage_key_file = parser.value(storage_key_file);
  options.storage_key = environment.value("MIRVEST_STORAGE_KEY").toUtf8();
  options.link_previews_allow_loopback = parser.isSet(previews_loopback);
  const qint64 unused_hours = parser.value(unused_uploads).toLongLong(&ok);
  // The lower bound keeps uploads for at least an hour, and the upper one, a year, keeps the
  // product below small: 24 hours become 86400 seconds.
  if (!ok || unused_hours < 1 || unused_hours > 24 * 365) {
    return fail(QStringLiteral("--unused-upload-hours must be a whole number from 1 to 8760"));
  }
  options.unused_upload_seconds = unused_hours * 60 * 60;
  auto update_site = updates::read_update_options(parser);
  if (!update_site) return fail(update_site.error());
  options.updates = *update_site;
  return options;
}

QString default_database_path() {
  // The location depends on the application's name, so that has to be set before this is called.
  // The folder is not created here, and an empty result means the system offers none.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath("service.sqlite");
}

}  // namespace mirvest::service::app
