#include "app/signing_key.h"

#include <QFile>

#include "common/secrets.h"

namespace mirvest::service::app {
namespace {

common::Result<QByteArray, QString> checked(QByteArray key, const QString& source) {
  if (key.size() < kMinimumKeyBytes) {
    return common::fail(
        QStringLiteral("%1 holds fewer than %2 bytes of key").arg(source).arg(kMinimumKeyBytes));
  }
  return key;
}

common::Result<QByteArray, QString> read_key(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return common::fail(
        QStringLiteral("cannot read the signing key %1: %2").arg(path, file.errorString()));
  }
  return checked(file.readAll().trimmed(), path);
}

}  // namespace

QString generated_key_path(const QString& database_path) { return database_path + ".jwt-key"; }

common::Result<QByteArray, QString> resolve_signing_key(const Options& options) {
  if (!options.jwt_secret_file.isEmpty()) return read_key(options.jwt_secret_file);
  if (!options.jwt_secret.isEmpty()) return checked(options.jwt_secret, "MIRVEST_JWT_SECRET");
  if (options.database_path == u":memory:") return common::random_bytes(kMinimumKeyBytes);

  const QString path = generated_key_path(options.database_path);
  if (QFile::exists(path)) return read_key(path);
  const QByteArray key = common::random_bytes(kMinimumKeyBytes).toHex();
  QFile file(path);
  // Created with owner-only permissions from the start, so the key is never readable by others.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(key) != key.size() || !file.flush()) {
    return common::fail(
        QStringLiteral("cannot create the signing key %1: %2").arg(path, file.errorString()));
  }
  return key;
}

}  // namespace mirvest::service::app
