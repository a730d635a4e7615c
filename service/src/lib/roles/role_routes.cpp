#include "roles/role_routes.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "servers/group_access.h"

namespace mirvest::service::roles {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::Checked;
using servers::internal;
using servers::Permission;
using servers::PermissionSet;
using servers::Standing;

constexpr int kRoleNameMaxLength = 64;

struct RoleRow {
  QString id;
  int position = 0;
  bool is_default = false;
  PermissionSet permissions = 0;
};

db::DbResult<QList<RoleRow>> roles_of(db::Database& database, const QString& server_id) {
  auto query = database.exec(
      "SELECT id, position, is_default, permissions FROM roles WHERE server_id = ? "
      "ORDER BY position DESC, name, id",
      {server_id});
  if (!query) return common::fail(query.error());
  QList<RoleRow> rows;
  while (query->next()) {
    rows.append({query->value(0).toString(), query->value(1).toInt(), query->value(2).toInt() != 0,
                 static_cast<PermissionSet>(query->value(3).toLongLong())});
  }
  return rows;
}

Checked<RoleRow> role_of(AdminContext& context, const Standing& standing, const QString& id) {
  const QString lowered = id.toLower();
  auto rows = roles_of(context.database, standing.server.id);
  if (!rows) return common::fail(internal(rows.error()));
  for (const RoleRow& row : *rows) {
    if (row.id == lowered) return row;
  }
  return common::fail(ApiError::of(404, "roles.not_found", {{"roleId", id}}));
}

bool may_manage_roles(const Standing& standing) {
  return standing.owner() || (standing.may(Permission::ManageRoles) && standing.rank > 0);
}

bool may_edit_role(const Standing& standing, const RoleRow& role) {
  if (standing.owner()) return true;
  if (!standing.may(Permission::ManageRoles)) return false;
  if (role.is_default) return standing.rank > 0;
  return role.position < standing.rank;
}

Outcome role_answer(AdminContext& context, const QString& server_id, const QString& role_id,
                    int status) {
  auto roles = context.servers.roles_json(server_id);
  if (!roles) return internal(roles.error());
  for (const QJsonValue& role : *roles) {
    if (role["id"] == role_id) return Response::json(role.toObject(), status);
  }
  return http::errors::internal("the role is gone");
}

Checked<QStringList> id_list(const QJsonObject& body, const QString& field) {
  auto list = http::JsonFields(body).optional_array(field);
  if (!list) return common::fail(list.error());
  if (!list->has_value()) return common::fail(http::errors::invalid_request("required", field));
  QStringList ids;
  for (const QJsonValue& value : **list) {
    if (!value.isString()) return common::fail(http::errors::invalid_request("malformed", field));
    ids.append(value.toString().toLower());
  }
  return ids;
}

const QRegularExpression kColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));

}  // namespace

void add_role_routes(http::Router& router, AdminContext& context) {
  using http::Method;

  // Literal paths first: "order" would otherwise read as a role id.
  servers::add_server_call(
      router, context, Method::put, "/api/servers/{serverId}/roles/order",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!may_manage_roles(standing)) return servers::forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        auto ids = id_list(*body, "roleIds");
        if (!ids) return ids.error();
        auto rows = roles_of(context.database, standing.server.id);
        if (!rows) return internal(rows.error());
        QStringList current;  // most senior first, without the default role
        for (const RoleRow& row : *rows) {
          if (!row.is_default) current.append(row.id);
        }
        const QSet<QString> given(ids->begin(), ids->end());
        if (given.size() != ids->size() || given != QSet<QString>(current.begin(), current.end())) {
          return ApiError::of(400, "roles.order_invalid");
        }
        // The roles the caller may not edit stay where they are, at the top.
        for (qsizetype i = 0; i < current.size(); ++i) {
          const RoleRow& row = (*rows)[i];
          if (row.is_default || may_edit_role(standing, row)) break;
          if ((*ids)[i] != row.id) return servers::forbidden();
        }
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        for (qsizetype i = 0; i < ids->size(); ++i) {
          if (auto updated = context.database.exec("UPDATE roles SET position = ? WHERE id = ?",
                                                   {static_cast<int>(ids->size() - i), (*ids)[i]});
              !updated) {
            return internal(updated.error());
          }
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        servers::notify_server(context, standing.server.id, "ServerRolesChanged");
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::post, "/api/servers/{serverId}/roles",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        if (!may_manage_roles(standing)) return servers::forbidden();
        // A new role starts at the bottom, where its creator can still edit it.
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        if (auto shifted = context.database.exec(
                "UPDATE roles SET position = position + 1 WHERE server_id = ? AND is_default = 0",
                {standing.server.id});
            !shifted) {
          return internal(shifted.error());
        }
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (auto inserted = context.database.exec(
                "INSERT INTO roles (id, server_id, name, position, permissions, is_default, "
                "created_at) VALUES (?, ?, 'new role', 1, 0, 0, ?)",
                {id, standing.server.id, context.clock.now_millis()});
            !inserted) {
          return internal(inserted.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        servers::notify_server(context, standing.server.id, "ServerRolesChanged");
        return role_answer(context, standing.server.id, id, 201);
      });

  servers::add_server_call(
      router, context, Method::patch, "/api/servers/{serverId}/roles/{roleId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto role = role_of(context, standing, request.param("roleId"));
        if (!role) return role.error();
        if (!may_edit_role(standing, *role)) return servers::forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        const http::JsonFields fields(*body);
        auto name = fields.optional_string("name");
        if (!name) return name.error();
        auto display = fields.optional_bool("displaySeparately");
        if (!display) return display.error();
        auto mentionable = fields.optional_bool("mentionable");
        if (!mentionable) return mentionable.error();
        auto permission_list = fields.optional_array("permissions");
        if (!permission_list) return permission_list.error();

        std::optional<QString> trimmed;
        if (name->has_value()) {
          trimmed = (*name)->trimmed();
          if (trimmed->isEmpty()) return ApiError::of(400, "roles.name_required");
          if (trimmed->size() > kRoleNameMaxLength) {
            ApiError error = http::errors::invalid_request("too_long", "name");
            error.metadata.insert("maxLength", kRoleNameMaxLength);
            return error;
          }
        }
        // colorHex: absent keeps it, null clears it.
        const QJsonValue color = body->value("colorHex");
        if (!color.isUndefined() && !color.isNull() &&
            (!color.isString() || !kColor.match(color.toString()).hasMatch())) {
          return ApiError::of(400, "roles.color_invalid");
        }
        std::optional<PermissionSet> permissions;
        if (permission_list->has_value()) {
          QStringList names;
          for (const QJsonValue& value : **permission_list) {
            if (!value.isString()) return ApiError::of(400, "roles.permission_unknown");
            names.append(value.toString());
          }
          permissions = servers::set_of(names);
          if (!permissions) return ApiError::of(400, "roles.permission_unknown");
          // Nobody hands out what they do not hold themselves.
          const PermissionSet added = *permissions & ~role->permissions;
          if ((added & ~standing.permissions) != 0) return servers::forbidden();
        }

        QStringList sets;
        QVariantList values;
        if (permissions) {
          sets << "permissions = ?";
          values << static_cast<qint64>(*permissions);
        }
        // The default role keeps its name, colour and flags; only its permissions change.
        if (!role->is_default) {
          if (trimmed) {
            sets << "name = ?";
            values << *trimmed;
          }
          if (!color.isUndefined()) {
            sets << "color_hex = ?";
            values << (color.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                      : QVariant(color.toString().toUpper()));
          }
          if (display->has_value()) {
            sets << "display_separately = ?";
            values << (**display ? 1 : 0);
          }
          if (mentionable->has_value()) {
            sets << "mentionable = ?";
            values << (**mentionable ? 1 : 0);
          }
        }
        if (!sets.isEmpty()) {
          values << role->id;
          // The column list comes from the fixed texts above, never from the request.
          if (auto updated = context.database.exec(
                  "UPDATE roles SET " + sets.join(", ") + " WHERE id = ?", values);
              !updated) {
            return internal(updated.error());
          }
          servers::notify_server(context, standing.server.id, "ServerRolesChanged");
          servers::prune_channel_groups(context.hub, context.servers, standing.server.id);
        }
        return role_answer(context, standing.server.id, role->id, 200);
      });

  servers::add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/roles/{roleId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto role = role_of(context, standing, request.param("roleId"));
        if (!role) return role.error();
        if (role->is_default) return ApiError::of(400, "roles.default_role_locked");
        if (!may_edit_role(standing, *role)) return servers::forbidden();
        if (auto deleted = context.database.exec("DELETE FROM roles WHERE id = ?", {role->id});
            !deleted) {
          return internal(deleted.error());
        }
        servers::notify_server(context, standing.server.id, "ServerRolesChanged");
        servers::prune_channel_groups(context.hub, context.servers, standing.server.id);
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::put, "/api/servers/{serverId}/members/{userId}/roles",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto target = servers::member_target(context, standing, request.param("userId"));
        if (!target) return target.error();
        if (!standing.owner()) {
          if (!standing.may(Permission::ManageRoles)) return servers::forbidden();
          const bool self = target->user_id == standing.grants.user_id;
          if (!self && (target->is_owner || target->rank >= standing.rank)) {
            return servers::forbidden();
          }
        }
        auto body = request.json_object();
        if (!body) return body.error();
        auto ids = id_list(*body, "roleIds");
        if (!ids) return ids.error();
        auto rows = roles_of(context.database, standing.server.id);
        if (!rows) return internal(rows.error());
        QHash<QString, RoleRow> by_id;
        for (const RoleRow& row : *rows) by_id.insert(row.id, row);
        QSet<QString> wanted;
        for (const QString& id : *ids) {
          if (!by_id.contains(id)) return ApiError::of(404, "roles.not_found", {{"roleId", id}});
          if (!by_id[id].is_default) wanted.insert(id);
        }
        QSet<QString> held;
        auto current = context.database.exec(
            "SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ?",
            {standing.server.id, target->user_id});
        if (!current) return internal(current.error());
        while (current->next()) held.insert(current->value(0).toString());
        // Only roles the caller may edit can come or go.
        const QSet<QString> changed = (wanted - held) + (held - wanted);
        for (const QString& id : changed) {
          if (!may_edit_role(standing, by_id[id])) return servers::forbidden();
        }
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        for (const QString& id : held - wanted) {
          if (auto removed = context.database.exec(
                  "DELETE FROM member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?",
                  {standing.server.id, target->user_id, id});
              !removed) {
            return internal(removed.error());
          }
        }
        for (const QString& id : wanted - held) {
          if (auto added = context.servers.assign_role(standing.server.id, target->user_id, id);
              !added) {
            return internal(added.error());
          }
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        if (!changed.isEmpty()) {
          servers::notify_server(context, standing.server.id, "ServerMembersChanged");
          servers::prune_channel_groups(context.hub, context.servers, standing.server.id);
        }
        return Response::empty(204);
      });
}

}  // namespace mirvest::service::roles
