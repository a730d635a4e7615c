/*
 * Passes the signing key settings to the shared key resolver and names the file of a generated
 * key.
 */
#include "app/signing_key.h"

namespace mirvest::service::app {
namespace {

const QString kKeySuffix = QStringLiteral(".jwt-key");

}  // namespace

// The suffix follows the whole file name: "/data/m.db" gives "/data/m.db.jwt-key".
QString generated_key_path(const QString& database_path) { return database_path + kKeySuffix; }

common::Result<QByteArray, QString> resolve_signing_key(const Options& options) {
  return common::resolve_key({QStringLiteral("signing key"), options.jwt_secret_file,
                              options.jwt_secret, QStringLiteral("MIRVEST_JWT_SECRET"),
                              options.database_path, kKeySuffix});
}

}  // namespace mirvest::service::app
