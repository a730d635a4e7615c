/*
 * Binds the shared key lookup to the storage key's own names and derives the folder of files from
 * the database path.
 */
#include "storage/storage_key.h"

#include "common/key_file.h"

namespace mirvest::service::storage {

common::Result<QByteArray, QString> resolve_storage_key(const QString& key_file,
                                                        const QByteArray& from_environment,
                                                        const QString& database_path) {
  return common::resolve_key({QStringLiteral("storage key"), key_file, from_environment,
                              QStringLiteral("MIRVEST_STORAGE_KEY"), database_path,
                              QStringLiteral(".storage-key")});
}

QString files_folder(const QString& database_path) {
  // ObjectStore takes the empty answer as a request for a temporary folder; "a.db" gives
  // "a.db.files".
  if (database_path == u":memory:") return {};
  return database_path + ".files";
}

}  // namespace mirvest::service::storage
