// Keys that sign what the service hands out (access tokens, upload forms). None is built in: a
// file named on the command line, else an environment variable, else a key made once at random
// and kept beside the database in a file only the owner can read; with ":memory:" the made key
// lives as long as the process.
#pragma once

#include <QByteArray>
#include <QString>

#include "common/result.h"

namespace mirvest::service::common {

inline constexpr int kMinimumKeyBytes = 32;

struct KeySources {
  QString name;              // what the key is, for messages: "signing key"
  QString file;              // from the command line; empty when not given
  QByteArray environment;    // the environment variable's value; empty when not set
  QString environment_name;  // the variable, for messages
  QString database_path;
  QString suffix;  // the made key is kept at `database_path` + `suffix`
};

Result<QByteArray, QString> resolve_key(const KeySources& sources);

}  // namespace mirvest::service::common
