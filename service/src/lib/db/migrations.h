// The schema, as numbered steps applied in order inside one transaction each. A step, once
// released, never changes: a later change of schema is a new step at the end.
#pragma once

#include <QStringList>
#include <vector>

#include "db/database.h"

namespace mirvest::service::db {

struct Migration {
  int version;
  const char* name;
  QStringList statements;
};

const std::vector<Migration>& migrations();

// Applies the steps the database has not seen yet; returns the resulting version.
DbResult<int> migrate(Database& database, const std::vector<Migration>& steps = migrations());

}  // namespace mirvest::service::db
