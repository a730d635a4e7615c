// `--seed demo`: a small community to look at and sign in with. Seeding is idempotent: an
// account that exists already is left as it is. Later areas add their demo data here too.
#pragma once

#include <QString>
#include <QStringList>

#include "auth/password_hasher.h"
#include "common/result.h"
#include "db/database.h"
#include "legal/legal_catalog.h"
#include "servers/server_store.h"
#include "users/user_store.h"

namespace mirvest::service::seed {

// The password of every demo account (README lists the accounts).
inline constexpr const char* kDemoPassword = "mirvest-demo";

struct SeedDependencies {
  db::Database& database;
  users::UserStore& users;
  legal::LegalCatalog& legal;
  const auth::PasswordHasher& hasher;
  servers::ServerStore& servers;
};

// The names of the seed sets `--seed` accepts.
QStringList seed_names();

common::Status<QString> apply_seed(const QString& name, SeedDependencies dependencies);

}  // namespace mirvest::service::seed
