// Server invites as stored: their codes, limits and use counts.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "common/clock.h"
#include "db/database.h"

namespace mirvest::service::invites {

struct InviteRow {
  QString id;
  QString server_id;
  std::optional<qint64> expires_at;
  std::optional<qint64> max_uses;
  qint64 use_count = 0;
};

class InviteStore {
 public:
  InviteStore(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // A new invite with a fresh code; its `ServerInvite`.
  db::DbResult<QJsonObject> create(const QString& server_id, const QString& creator_id,
                                   std::optional<qint64> expires_at,
                                   std::optional<qint64> max_uses);
  // The server's `ServerInvite`s, newest first.
  db::DbResult<QJsonArray> server_invites_json(const QString& server_id);
  // false: the server has no such invite.
  db::DbResult<bool> remove(const QString& server_id, const QString& invite_id);
  db::DbResult<std::optional<InviteRow>> find_by_code(const QString& code);
  common::Status<db::DbError> count_use(const QString& invite_id);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::invites
