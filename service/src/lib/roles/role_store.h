// Roles as stored: a server's roles in rank order, their positions, fields and the roles each
// member holds.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "common/clock.h"
#include "db/database.h"
#include "servers/permissions.h"

namespace mirvest::service::roles {

struct RoleRow {
  QString id;
  int position = 0;
  bool is_default = false;
  servers::PermissionSet permissions = 0;
};

// The fields of a role a call changes; an empty optional keeps the stored value.
struct RoleChange {
  std::optional<servers::PermissionSet> permissions;
  std::optional<QString> name;
  std::optional<std::optional<QString>> color_hex;  // an empty inner value clears it
  std::optional<bool> display_separately;
  std::optional<bool> mentionable;

  bool empty() const {
    return !permissions && !name && !color_hex && !display_separately && !mentionable;
  }
};

class RoleStore {
 public:
  RoleStore(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // Most senior first.
  db::DbResult<QList<RoleRow>> roles_of(const QString& server_id);
  // Positions from the top down: the first id gets the highest. Inside the caller's
  // transaction.
  common::Status<db::DbError> reorder(const QStringList& ids_top_down);
  // A new role at the bottom (above the default role); its id. Inside the caller's
  // transaction.
  db::DbResult<QString> add_at_bottom(const QString& server_id);
  common::Status<db::DbError> change(const QString& role_id, const RoleChange& change);
  common::Status<db::DbError> remove(const QString& role_id);

  db::DbResult<QSet<QString>> held_by(const QString& server_id, const QString& user_id);
  common::Status<db::DbError> take_away(const QString& server_id, const QString& user_id,
                                        const QString& role_id);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::roles
