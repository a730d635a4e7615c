/*
 * Finds a key from the first source that is given, and stops there: an unreadable file or a short
 * value is an error, not a reason to try the next source. For a database on disk, the made key is
 * written beside it and read back by later calls.
 */
#include "common/key_file.h"

#include <QFile>

#include "common/secrets.h"

namespace mirvest::service::common {
namespace {

Result<QByteArray, QString> checked(QByteArray key, const QString& source) {
  // The length counts the bytes as they stand, without decoding hex or base64.
  if (key.size() < kMinimumKeyBytes) {
    return fail(
        QStringLiteral("%1 holds fewer than %2 bytes of key").arg(source).arg(kMinimumKeyBytes));
  }
  return key;
}

Result<QByteArray, QString> read_key(const QString& name, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fail(QStringLiteral("cannot read the %1 %2: %3").arg(name, path, file.errorString()));
  }
  return checked(file.readAll().trimmed(), path);
}

}  // namespace

Result<QByteArray, QString> resolve_key(const KeySources& sources) {
  if (!sources.file.isEmpty()) return read_key(sources.name, sources.file);
  if (!sources.environment.isEmpty()) {
    return checked(sources.environment, sources.environment_name);
  }
  if (sources.database_path == u":memory:") return random_bytes(kMinimumKeyBytes);

  const QString path = sources.database_path + sources.suffix;
  if (QFile::exists(path)) return read_key(sources.name, path);
  // Hex turns 32 random bytes into 64 characters with no whitespace among them, so the trimming in
  // `read_key` gives back the same key.
  const QByteArray key = random_bytes(kMinimumKeyBytes).toHex();
  QFile file(path);
  // Created with owner-only permissions from the start, so the key is never readable by others.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(key) != key.size() || !file.flush()) {
    return fail(
        QStringLiteral("cannot create the %1 %2: %3").arg(sources.name, path, file.errorString()));
  }
  return key;
}

}  // namespace mirvest::service::common
