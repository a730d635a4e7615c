// The key that signs upload forms and file addresses. As with the token key there is none
// built in: --storage-key-file, else MIRVEST_STORAGE_KEY, else one made at random and kept
// beside the database (owner-only), or in memory for ":memory:".
#pragma once

#include <QByteArray>
#include <QString>

#include "common/result.h"

namespace mirvest::service::storage {

common::Result<QByteArray, QString> resolve_storage_key(const QString& key_file,
                                                        const QByteArray& from_environment,
                                                        const QString& database_path);

// The folder of stored files for a database file; empty for ":memory:".
QString files_folder(const QString& database_path);

}  // namespace mirvest::service::storage
