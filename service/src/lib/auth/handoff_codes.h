// One-time handoff codes: the web site signs a user in on the desktop by passing a short-lived
// code through a deep link. A code works once, within its lifetime; stored by digest.
#pragma once

#include <QString>
#include <optional>

#include "common/clock.h"
#include "db/database.h"

namespace mirvest::service::auth {

struct IssuedCode {
  QString code;
  qint64 expires_at;
};

class HandoffCodes {
 public:
  static constexpr qint64 kLifetimeSeconds = 5 * 60;

  HandoffCodes(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  db::DbResult<IssuedCode> issue(const QString& user_id);
  // The account of a fresh, unused code, which is used up by this call; nothing otherwise.
  db::DbResult<std::optional<QString>> redeem(const QString& code);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::auth
