/*
 * Turns HTTP calls about server invites into permission checks, invite store calls and JSON
 * answers. Calls under a server path arrive with the caller's Standing and test its permissions
 * themselves, while calls by code carry only the signed-in user and find the server through the
 * invite row. Creation ends in create_invite, which is exported too and makes no permission or
 * range checks of its own. Joining writes both a membership and a use count, so its reads and
 * writes sit between a transaction's start and its commit, and the server is notified only
 * afterwards.
 */
#include "invites/invite_routes.h"

#include <cmath>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "http/route_table.h"
#include "invites/invite_store.h"
#include "moderation/moderation_store.h"
#include "servers/server_calls.h"

namespace mirvest::service::invites {
namespace {

using http::ApiError;
using http::Method;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::internal;
using servers::Permission;
using servers::Standing;

// The store holds just references to the context's database and clock, so building one per call
// costs nothing and keeps no state between requests.
InviteStore store_of(AdminContext& context) { return InviteStore(context.database, context.clock); }

Outcome create_server_invite(AdminContext& context, const Standing& standing,
                             const RequestContext& request) {
  if (!standing.may(Permission::CreateInvites)) return servers::forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(unlimited, http::JsonFields(*body).optional_bool("isUnlimited"));
  // `isUnlimited` is about lifetime alone; a permanent invite can still carry a use limit from
  // `maxUses`.
  const bool permanent = unlimited->value_or(false);
  const QJsonValue hours = body->value("expiresInHours");
  const bool has_hours = !hours.isUndefined() && !hours.isNull();
  // A permanent invite that also names hours is refused instead of letting one setting win.
  // ManageInvites comes on top of the CreateInvites check above. Without `isUnlimited` the hours
  // may be left out, be null or be exactly 24.
  if (permanent) {
    if (has_hours) return ApiError::of(400, "invites.expiry_invalid");
    if (!standing.may(Permission::ManageInvites)) return servers::forbidden();
  } else if (has_hours && (!hours.isDouble() || hours.toDouble() != 24)) {
    return ApiError::of(400, "invites.expiry_invalid");
  }
  std::optional<qint64> max_uses;
  const QJsonValue uses = body->value("maxUses");
  if (!uses.isUndefined() && !uses.isNull()) {
    const double value = uses.toDouble(-1);
    // The floor test refuses fractions: 2.5 floors to 2 and differs, 1000 passes, 1001 is over the
    // limit.
    if (!uses.isDouble() || value < 0 || value != std::floor(value) || value > kMaxUsesLimit) {
      return ApiError::of(400, "invites.max_uses_invalid", {{"max", kMaxUsesLimit}});
    }
    if (value > 0) max_uses = static_cast<qint64>(value);  // 0 means no limit
  }
  const qint64 now = context.clock.now_millis();
  // The expiry is an absolute time in milliseconds: 24 * 3600 = 86400 seconds, times 1000, is
  // 86400000 added to now.
  MIRVEST_TRY(invite, create_invite(context, standing.server.id, standing.grants.user_id,
                                    permanent ? std::nullopt
                                              : std::optional(now + kInviteLifetimeSeconds * 1000),
                                    max_uses));
  return Response::json(*invite, 201);
}

Outcome list_server_invites(AdminContext& context, const Standing& standing,
                            const RequestContext&) {
  if (!standing.may(Permission::ManageInvites)) return servers::forbidden();
  MIRVEST_TRY_AS(invites, internal, store_of(context).server_invites_json(standing.server.id));
  return Response::json(*invites);
}

Outcome revoke_invite(AdminContext& context, const Standing& standing,
                      const RequestContext& request) {
  if (!standing.may(Permission::ManageInvites)) return servers::forbidden();
  // The server id goes into the delete as well, so a manager of one server cannot revoke an invite
  // of another; that case answers 404. Ids are created in lower case, hence the lowering.
  MIRVEST_TRY_AS(deleted, internal,
                 store_of(context).remove(standing.server.id, request.param("inviteId").toLower()));
  if (!*deleted) return ApiError::of(404, "invites.not_found");
  return Response::empty(204);
}

// Answers for expired and used-up invites too: the expiry, limit and count are handed over and the
// refusal is left to the join.
Outcome preview_invite(AdminContext& context, const RequestContext& request) {
  MIRVEST_TRY_AS(invite, internal, store_of(context).find_by_code(request.param("code")));
  if (!invite->has_value()) return ApiError::of(404, "invites.not_found");
  MIRVEST_TRY_AS(server, internal, context.servers.find((*invite)->server_id));
  if (!server->has_value()) return ApiError::of(404, "invites.server_not_found");
  const InviteRow& row = **invite;
  return Response::json(QJsonObject{
      {"serverId", (*server)->id},
      {"serverName", (*server)->name},
      {"serverIconUrl", (*server)->icon_url ? QJsonValue(*(*server)->icon_url) : QJsonValue()},
      {"memberCount", (*server)->member_count},
      {"expiresAt", row.expires_at ? QJsonValue(common::iso_time(*row.expires_at)) : QJsonValue()},
      {"maxUses", row.max_uses ? QJsonValue(*row.max_uses) : QJsonValue()},
      {"useCount", row.use_count},
  });
}

Outcome join_by_invite(AdminContext& context, const RequestContext& request) {
  const QString user_id = request.principal().user_id;
  InviteStore store = store_of(context);
  // The membership and the counted use are committed together, so neither is kept without the
  // other. Each refusal below returns before the commit.
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  MIRVEST_TRY_AS(invite, internal, store.find_by_code(request.param("code")));
  if (!invite->has_value()) return ApiError::of(404, "invites.not_found");
  const InviteRow& row = **invite;
  MIRVEST_TRY_AS(member, internal, context.servers.is_member(row.server_id, user_id));
  // A member following an old link is sent to the server whatever the invite's state.
  if (*member) return ApiError::of(409, "invites.already_member");
  MIRVEST_TRY_AS(banned, internal, moderation::is_banned(context.database, row.server_id, user_id));
  if (*banned) return ApiError::of(403, "invites.server_banned");
  // The invite is already dead in the very millisecond of its expiry.
  if (row.expires_at && *row.expires_at <= context.clock.now_millis()) {
    return ApiError::of(410, "invites.expired");
  }
  // With a limit of 1, the first join sees a count of 0 and passes; the next one sees 1 and is
  // refused.
  if (row.max_uses && row.use_count >= *row.max_uses) {
    return ApiError::of(410, "invites.max_uses_exceeded");
  }
  if (auto added = context.servers.add_member(row.server_id, user_id); !added) {
    return internal(added.error());
  }
  if (auto used = store.count_use(row.id); !used) return internal(used.error());
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  // Sent after the commit, so that a client reloading the members on this event finds the new one.
  servers::notify_server(context, row.server_id, "ServerMembersChanged");
  // Worked out only now because the answer shows the permissions the user has as a member.
  MIRVEST_TRY(standing, servers::standing_in(context, row.server_id, user_id));
  return Response::json(servers::server_json(standing->server, standing->permissions));
}

const servers::ServerRoute kServerRoutes[] = {
    {Method::post, "/api/servers/{serverId}/invites", create_server_invite},
    {Method::get, "/api/servers/{serverId}/invites", list_server_invites},
    {Method::delete_, "/api/servers/{serverId}/invites/{inviteId}", revoke_invite},
};

// These routes ask for a signed-in user and no standing, since whoever previews or joins is
// usually not a member yet.
const http::RouteOf<AdminContext> kCodeRoutes[] = {
    {Method::get, "/api/invites/{code}", http::Access::user, preview_invite},
    {Method::post, "/api/invites/{code}/join", http::Access::user, join_by_invite},
};

}  // namespace

common::Result<QJsonObject, ApiError> create_invite(AdminContext& context, const QString& server_id,
                                                    const QString& creator_id,
                                                    std::optional<qint64> expires_at,
                                                    std::optional<qint64> max_uses) {
  MIRVEST_TRY_AS(invite, internal,
                 store_of(context).create(server_id, creator_id, expires_at, max_uses));
  return *invite;
}

void add_invite_routes(http::Router& router, AdminContext& context) {
  servers::add_server_calls(router, context, kServerRoutes);
  http::add_routes(router, context, kCodeRoutes);
}

}  // namespace mirvest::service::invites
