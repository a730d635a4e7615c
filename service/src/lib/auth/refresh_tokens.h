// Refresh tokens: opaque random strings, stored by digest. Each use rotates the token: the
// used one is marked and a new one in the same family replaces it. Presenting a used token
// again is taken as theft and ends the whole family.
#pragma once

#include <QString>
#include <optional>

#include "common/clock.h"
#include "db/database.h"

namespace mirvest::service::auth {

struct Rotation {
  QString user_id;
  QString family_id;
};

class RefreshTokens {
 public:
  static constexpr qint64 kLifetimeSeconds = 30LL * 24 * 60 * 60;

  RefreshTokens(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // A new token in `family_id` (a new family for a new sign-in).
  db::DbResult<QString> issue(const QString& user_id, const QString& family_id);

  // Marks `token` used and tells whose it was, or nothing when it is unknown, used, revoked or
  // expired. Run it in the same transaction as the issue of its successor.
  db::DbResult<std::optional<Rotation>> consume(const QString& token);

  // Revokes every token of the account; returns how many were still usable.
  db::DbResult<int> revoke_all(const QString& user_id);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::auth
