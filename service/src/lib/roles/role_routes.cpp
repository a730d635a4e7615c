/*
 * Answers the HTTP calls that reorder, create, edit and delete a server's roles and that set which
 * roles a member holds. Each handler gets the caller's Standing, decides from it whether the call
 * is allowed, checks any body and only then writes. Calls that take several statements wrap them
 * in a transaction. Clients are notified after the write has gone through, so whoever reloads on
 * the notice reads the new state.
 */
#include "roles/role_routes.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "roles/role_store.h"
#include "servers/group_access.h"
#include "servers/server_calls.h"

namespace mirvest::service::roles {
namespace {

using http::ApiError;
using http::Method;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::Checked;
using servers::internal;
using servers::Permission;
using servers::PermissionSet;
using servers::Standing;

// Counted in QString's UTF-16 units after trimming; the client gets the same number back as
// maxLength.
constexpr int kRoleNameMaxLength = 64;

RoleStore store_of(AdminContext& context) { return RoleStore(context.database, context.clock); }

// Searches only the roles of the caller's server, so the id of another server's role ends in the
// same 404 as an unknown one. The id is lowered because the comparison is case-sensitive.
Checked<RoleRow> role_of(AdminContext& context, const Standing& standing, const QString& id) {
  const QString lowered = id.toLower();
  MIRVEST_TRY_AS(rows, internal, store_of(context).roles_of(standing.server.id));
  for (const RoleRow& row : *rows) {
    if (row.id == lowered) return row;
  }
  return common::fail(ApiError::of(404, "roles.not_found", {{"roleId", id}}));
}

// Guards the calls that name no single role, ordering and creating. ManageRoles alone is not
// enough for a non-owner: with rank 0 there is no role below them to manage.
bool may_manage_roles(const Standing& standing) {
  return standing.owner() || (standing.may(Permission::ManageRoles) && standing.rank > 0);
}

// The comparison is strict: a caller of rank 3 may edit positions 1 and 2 but not 3, so a
// non-owner cannot change their own highest role. The default role stands outside that ladder and
// needs just a rank above 0.
bool may_edit_role(const Standing& standing, const RoleRow& role) {
  if (standing.owner()) return true;
  if (!standing.may(Permission::ManageRoles)) return false;
  if (role.is_default) return standing.rank > 0;
  return role.position < standing.rank;
}

// Reads the role back from the stored list, so the answer shows what was saved rather than what
// was asked for. Call it once the write is done, or it answers with the old state.
Outcome role_answer(AdminContext& context, const QString& server_id, const QString& role_id,
                    int status) {
  MIRVEST_TRY_AS(roles, internal, context.servers.roles_json(server_id));
  for (const QJsonValue& role : *roles) {
    if (role["id"] == role_id) return Response::json(role.toObject(), status);
  }
  return http::errors::internal("the role is gone");
}

// An empty list passes, a missing field does not. Duplicates are kept: reorder_roles relies on
// that to refuse them, while set_member_roles folds them into a set.
Checked<QStringList> id_list(const QJsonObject& body, const QString& field) {
  MIRVEST_TRY(list, http::JsonFields(body).optional_array(field));
  if (!list->has_value()) return common::fail(http::errors::invalid_request("required", field));
  QStringList ids;
  for (const QJsonValue& value : **list) {
    if (!value.isString()) return common::fail(http::errors::invalid_request("malformed", field));
    ids.append(value.toString().toLower());
  }
  return ids;
}

const QRegularExpression kColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));

// The change a role edit asks for, checked against what the caller may hand out.
Checked<RoleChange> change_from(const QJsonObject& body, const Standing& standing,
                                const RoleRow& role) {
  const http::JsonFields fields(body);
  MIRVEST_TRY(name, fields.optional_string("name"));
  MIRVEST_TRY(display, fields.optional_bool("displaySeparately"));
  MIRVEST_TRY(mentionable, fields.optional_bool("mentionable"));
  MIRVEST_TRY(permission_list, fields.optional_array("permissions"));

  std::optional<QString> trimmed;
  if (name->has_value()) {
    trimmed = (*name)->trimmed();
    if (trimmed->isEmpty()) return common::fail(ApiError::of(400, "roles.name_required"));
    if (trimmed->size() > kRoleNameMaxLength) {
      ApiError error = http::errors::invalid_request("too_long", "name");
      error.metadata.insert("maxLength", kRoleNameMaxLength);
      return common::fail(error);
    }
  }
  // colorHex: absent keeps it, null clears it.
  const QJsonValue color = body.value("colorHex");
  if (!color.isUndefined() && !color.isNull() &&
      (!color.isString() || !kColor.match(color.toString()).hasMatch())) {
    return common::fail(ApiError::of(400, "roles.color_invalid"));
  }
  RoleChange change;
  if (permission_list->has_value()) {
    QStringList names;
    for (const QJsonValue& value : **permission_list) {
      if (!value.isString()) return common::fail(ApiError::of(400, "roles.permission_unknown"));
      names.append(value.toString());
    }
    change.permissions = servers::set_of(names);
    if (!change.permissions) return common::fail(ApiError::of(400, "roles.permission_unknown"));
    // Nobody hands out what they do not hold themselves.
    const PermissionSet added = *change.permissions & ~role.permissions;
    // Only newly added bits count. With stored bits 0011, requested 0111 and a caller holding
    // 0010, added is 0100, which the caller lacks, so the call is refused. Sending 0011 again
    // would pass, even though the caller does not hold 0001.
    if ((added & ~standing.permissions) != 0) return common::fail(servers::forbidden());
  }
  // The default role keeps its name, colour and flags; only its permissions change.
  if (!role.is_default) {
    change.name = trimmed;
    if (!color.isUndefined()) {
      // The conditional yields an optional QString, so the assignment fills the outer optional
      // even for null: the outer one says that the colour changes, the inner one to what.
      change.color_hex = color.isNull() ? std::optional<QString>()
                                        : std::optional<QString>(color.toString().toUpper());
    }
    change.display_separately = *display;
    change.mentionable = *mentionable;
  }
  return change;
}

Outcome reorder_roles(AdminContext& context, const Standing& standing,
                      const RequestContext& request) {
  if (!may_manage_roles(standing)) return servers::forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(ids, id_list(*body, "roleIds"));
  RoleStore store = store_of(context);
  MIRVEST_TRY_AS(rows, internal, store.roles_of(standing.server.id));
  QStringList current;  // most senior first, without the default role
  for (const RoleRow& row : *rows) {
    if (!row.is_default) current.append(row.id);
  }
  const QSet<QString> given(ids->begin(), ids->end());
  // Comparing sizes catches duplicates: [a, a, b] makes a set of two from three ids. Comparing the
  // sets catches missing and unknown ids, and the default role, which current leaves out.
  if (given.size() != ids->size() || given != QSet<QString>(current.begin(), current.end())) {
    return ApiError::of(400, "roles.order_invalid");
  }
  // The roles the caller may not edit stay where they are, at the top.
  for (qsizetype i = 0; i < current.size(); ++i) {
    // Rows and ids share the index until the default role comes up, and the loop stops there. For
    // a caller of rank 3 among positions 5 to 1, the first three ids must be unchanged and the
    // last two may swap.
    const RoleRow& row = (*rows)[i];
    if (row.is_default || may_edit_role(standing, row)) break;
    if ((*ids)[i] != row.id) return servers::forbidden();
  }
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  if (auto reordered = store.reorder(*ids); !reordered) return internal(reordered.error());
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  servers::notify_server(context, standing.server.id, "ServerRolesChanged");
  return Response::empty(204);
}

Outcome create_role(AdminContext& context, const Standing& standing, const RequestContext&) {
  if (!may_manage_roles(standing)) return servers::forbidden();
  // A new role starts at the bottom, where its creator can still edit it.
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  MIRVEST_TRY_AS(id, internal, store_of(context).add_at_bottom(standing.server.id));
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  servers::notify_server(context, standing.server.id, "ServerRolesChanged");
  return role_answer(context, standing.server.id, *id, 201);
}

Outcome edit_role(AdminContext& context, const Standing& standing, const RequestContext& request) {
  MIRVEST_TRY(role, role_of(context, standing, request.param("roleId")));
  if (!may_edit_role(standing, *role)) return servers::forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(change, change_from(*body, standing, *role));
  // A change can be empty, for example when only a new name for the default role was sent, which
  // change_from drops. Then nothing is written or announced, and the answer is the role as it
  // stands.
  if (!change->empty()) {
    if (auto changed = store_of(context).change(role->id, *change); !changed) {
      return internal(changed.error());
    }
    servers::notify_server(context, standing.server.id, "ServerRolesChanged");
    servers::prune_channel_groups(context.hub, context.servers, standing.server.id);
  }
  return role_answer(context, standing.server.id, role->id, 200);
}

Outcome delete_role(AdminContext& context, const Standing& standing,
                    const RequestContext& request) {
  MIRVEST_TRY(role, role_of(context, standing, request.param("roleId")));
  // Checked before the rank, so the default role is refused with this error for every caller, the
  // owner included.
  if (role->is_default) return ApiError::of(400, "roles.default_role_locked");
  if (!may_edit_role(standing, *role)) return servers::forbidden();
  if (auto deleted = store_of(context).remove(role->id); !deleted) {
    return internal(deleted.error());
  }
  servers::notify_server(context, standing.server.id, "ServerRolesChanged");
  servers::prune_channel_groups(context.hub, context.servers, standing.server.id);
  return Response::empty(204);
}

Outcome set_member_roles(AdminContext& context, const Standing& standing,
                         const RequestContext& request) {
  MIRVEST_TRY(target, servers::member_target(context, standing, request.param("userId")));
  if (!servers::may_edit_member_roles(standing, *target)) return servers::forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(ids, id_list(*body, "roleIds"));
  RoleStore store = store_of(context);
  MIRVEST_TRY_AS(rows, internal, store.roles_of(standing.server.id));
  QHash<QString, RoleRow> by_id;
  for (const RoleRow& row : *rows) by_id.insert(row.id, row);
  QSet<QString> wanted;
  for (const QString& id : *ids) {
    if (!by_id.contains(id)) return ApiError::of(404, "roles.not_found", {{"roleId", id}});
    if (!by_id[id].is_default) wanted.insert(id);
  }
  MIRVEST_TRY_AS(held, internal, store.held_by(standing.server.id, target->user_id));
  // Only roles the caller may edit can come or go.
  const QSet<QString> changed = (wanted - *held) + (*held - wanted);
  // With held {a, b} and wanted {b, c}, changed is {a, c}. Role b is not checked, so a caller may
  // send back a role above their own rank as long as it stays. One changed role out of reach
  // refuses the whole call before anything is written.
  for (const QString& id : changed) {
    if (!may_edit_role(standing, by_id[id])) return servers::forbidden();
  }
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  // Removals and additions share one transaction, so a failure halfway does not commit a mixed
  // set.
  for (const QString& id : *held - wanted) {
    if (auto removed = store.take_away(standing.server.id, target->user_id, id); !removed) {
      return internal(removed.error());
    }
  }
  for (const QString& id : wanted - *held) {
    if (auto added = context.servers.assign_role(standing.server.id, target->user_id, id); !added) {
      return internal(added.error());
    }
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  // The same list sent again changes nothing, and then nobody is notified.
  if (!changed.isEmpty()) {
    servers::notify_server(context, standing.server.id, "ServerMembersChanged");
    servers::prune_channel_groups(context.hub, context.servers, standing.server.id);
  }
  return Response::empty(204);
}

// Literal paths first: "order" would otherwise read as a role id.
const servers::ServerRoute kRoutes[] = {
    {Method::put, "/api/servers/{serverId}/roles/order", reorder_roles},
    {Method::post, "/api/servers/{serverId}/roles", create_role},
    {Method::patch, "/api/servers/{serverId}/roles/{roleId}", edit_role},
    {Method::delete_, "/api/servers/{serverId}/roles/{roleId}", delete_role},
    {Method::put, "/api/servers/{serverId}/members/{userId}/roles", set_member_roles},
};

}  // namespace

void add_role_routes(http::Router& router, AdminContext& context) {
  servers::add_server_calls(router, context, kRoutes);
}

}  // namespace mirvest::service::roles
