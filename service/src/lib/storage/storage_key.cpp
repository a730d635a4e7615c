#include "storage/storage_key.h"

#include <QFile>

#include "common/secrets.h"

namespace mirvest::service::storage {
namespace {

constexpr int kMinimumKeyBytes = 32;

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
        QStringLiteral("cannot read the storage key %1: %2").arg(path, file.errorString()));
  }
  return checked(file.readAll().trimmed(), path);
}

}  // namespace

common::Result<QByteArray, QString> resolve_storage_key(const QString& key_file,
                                                        const QByteArray& from_environment,
                                                        const QString& database_path) {
  if (!key_file.isEmpty()) return read_key(key_file);
  if (!from_environment.isEmpty()) return checked(from_environment, "MIRVEST_STORAGE_KEY");
  if (database_path == u":memory:") return common::random_bytes(kMinimumKeyBytes);

  const QString path = database_path + ".storage-key";
  if (QFile::exists(path)) return read_key(path);
  const QByteArray key = common::random_bytes(kMinimumKeyBytes).toHex();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(key) != key.size() || !file.flush()) {
    return common::fail(
        QStringLiteral("cannot create the storage key %1: %2").arg(path, file.errorString()));
  }
  return key;
}

QString files_folder(const QString& database_path) {
  if (database_path == u":memory:") return {};
  return database_path + ".files";
}

}  // namespace mirvest::service::storage
