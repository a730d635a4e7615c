// The key that signs access tokens. There is no built-in key: it comes from --jwt-secret-file,
// else from MIRVEST_JWT_SECRET, else it is made once at random and kept in a file readable by
// the owner only, beside the database (for ":memory:" it lives as long as the process).
#pragma once

#include <QByteArray>
#include <QString>

#include "app/options.h"
#include "common/key_file.h"
#include "common/result.h"

namespace mirvest::service::app {

inline constexpr int kMinimumKeyBytes = common::kMinimumKeyBytes;

common::Result<QByteArray, QString> resolve_signing_key(const Options& options);

// Where the generated key of a database file is kept.
QString generated_key_path(const QString& database_path);

}  // namespace mirvest::service::app
