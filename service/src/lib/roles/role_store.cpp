/*
 * Runs the SQL behind the role calls, on the roles and member_roles tables. No method here checks
 * rights or opens a transaction; the handlers in role_routes.cpp do that where it is needed.
 * Positions rank the roles: reorder numbers them down to 1, and add_at_bottom frees position 1 for
 * a newcomer. Database errors go back to the caller unchanged.
 */
#include "roles/role_store.h"

#include <QSqlQuery>
#include <QUuid>

namespace mirvest::service::roles {

// Name and id break ties between equal positions, so the order is the same on each read.
db::DbResult<QList<RoleRow>> RoleStore::roles_of(const QString& server_id) {
  auto query = database_.exec(
      "SELECT id, position, is_default, permissions FROM roles WHERE server_id = ? "
      "ORDER BY position DESC, name, id",
      {server_id});
  if (!query) return common::fail(query.error());
  QList<RoleRow> rows;
  while (query->next()) {
    rows.append({query->value(0).toString(), query->value(1).toInt(), query->value(2).toInt() != 0,
                 static_cast<servers::PermissionSet>(query->value(3).toLongLong())});
  }
  return rows;
}

// Three ids get the positions 3, 2 and 1. Rows are found by id alone, without the server, so the
// caller must have checked that the ids belong to one server and are complete.
common::Status<db::DbError> RoleStore::reorder(const QStringList& ids_top_down) {
  for (qsizetype i = 0; i < ids_top_down.size(); ++i) {
    if (auto updated = database_.exec("UPDATE roles SET position = ? WHERE id = ?",
                                      {static_cast<int>(ids_top_down.size() - i), ids_top_down[i]});
        !updated) {
      return common::fail(updated.error());
    }
  }
  return common::done;
}

// Existing positions 2 and 1 become 3 and 2, and the new role takes 1. The default role is left
// out of the shift.
db::DbResult<QString> RoleStore::add_at_bottom(const QString& server_id) {
  if (auto shifted = database_.exec(
          "UPDATE roles SET position = position + 1 WHERE server_id = ? AND is_default = 0",
          {server_id});
      !shifted) {
    return common::fail(shifted.error());
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (auto inserted = database_.exec(
          "INSERT INTO roles (id, server_id, name, position, permissions, is_default, "
          "created_at) VALUES (?, ?, 'new role', 1, 0, 0, ?)",
          {id, server_id, clock_.now_millis()});
      !inserted) {
    return common::fail(inserted.error());
  }
  return id;
}

// Texts and values are added in pairs, so each placeholder meets its own value, and role_id comes
// last for the WHERE. A new name and mentionable flag give "name = ?, mentionable = ?" and three
// values.
common::Status<db::DbError> RoleStore::change(const QString& role_id, const RoleChange& change) {
  QStringList sets;
  QVariantList values;
  if (change.permissions) {
    sets << "permissions = ?";
    values << static_cast<qint64>(*change.permissions);
  }
  if (change.name) {
    sets << "name = ?";
    values << *change.name;
  }
  if (change.color_hex) {
    sets << "color_hex = ?";
    values << (*change.color_hex ? QVariant(**change.color_hex)
                                 : QVariant(QMetaType(QMetaType::QString)));
  }
  if (change.display_separately) {
    sets << "display_separately = ?";
    values << (*change.display_separately ? 1 : 0);
  }
  if (change.mentionable) {
    sets << "mentionable = ?";
    values << (*change.mentionable ? 1 : 0);
  }
  // An UPDATE with nothing after SET would not be valid SQL.
  if (sets.isEmpty()) return common::done;
  values << role_id;
  // The column list comes from the fixed texts above, never from the request.
  MIRVEST_TRY(updated,
              database_.exec("UPDATE roles SET " + sets.join(", ") + " WHERE id = ?", values));
  return common::done;
}

// Also succeeds when no such role exists. The default role is not spared here; delete_role refuses
// it first.
common::Status<db::DbError> RoleStore::remove(const QString& role_id) {
  auto deleted = database_.exec("DELETE FROM roles WHERE id = ?", {role_id});
  if (!deleted) return common::fail(deleted.error());
  return common::done;
}

db::DbResult<QSet<QString>> RoleStore::held_by(const QString& server_id, const QString& user_id) {
  auto query = database_.exec(
      "SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ?", {server_id, user_id});
  if (!query) return common::fail(query.error());
  QSet<QString> held;
  while (query->next()) held.insert(query->value(0).toString());
  return held;
}

// Taking away a role the member does not hold matches no row and still succeeds.
common::Status<db::DbError> RoleStore::take_away(const QString& server_id, const QString& user_id,
                                                 const QString& role_id) {
  auto removed =
      database_.exec("DELETE FROM member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?",
                     {server_id, user_id, role_id});
  if (!removed) return common::fail(removed.error());
  return common::done;
}

}  // namespace mirvest::service::roles
