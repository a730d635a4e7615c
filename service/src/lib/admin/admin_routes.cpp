/*
 * Holds the handlers behind the admin calls and the table that binds them to paths. The handlers
 * that act on an account first find it by username and then work with its id; a failing store
 * becomes an internal error and an unknown name a 404. They keep no state of their own and reach
 * the stores and the hub through the shared AdminDependencies that add_admin_routes hands to the
 * router.
 */
#include "admin/admin_routes.h"

#include "http/json_fields.h"
#include "http/route_table.h"

namespace mirvest::service::admin {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

namespace {

ApiError user_not_found() { return ApiError::of(404, "users.not_found"); }

Outcome issue_handoff_code(AdminDependencies& d, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(username,
              http::JsonFields(*body).required_string(
                  "username", http::errors::invalid_request("field_required", "username")));
  // The name from the body is trimmed before the lookup, while the calls that take it from the
  // path use it as it comes.
  auto user = d.users.find_by_username(username->trimmed());
  // The result has two layers: the outer one fails when the lookup itself went wrong, the inner
  // one is empty when there is no such user. The outer one has to be tested first.
  if (!user) return http::errors::internal(user.error().text);
  if (!user->has_value()) return user_not_found();
  auto issued = d.handoff_codes.issue((*user)->id);
  if (!issued) return http::errors::internal(issued.error().text);
  return Response::json(QJsonObject{{"code", issued->code}, {"expiresAt", issued->expires_at}},
                        201);
}

// Shared by ban and unban, which differ only in the flag and in the closing of connections.
Outcome set_ban(AdminDependencies& d, const RequestContext& context, bool banned) {
  auto user = d.users.find_by_username(context.param("username"));
  if (!user) return http::errors::internal(user.error().text);
  if (!user->has_value()) return user_not_found();
  // The flag is stored before any connection is closed, so a client that reconnects at once
  // already meets the ban. If storing fails, nobody is disconnected.
  if (auto changed = d.users.set_platform_banned((*user)->id, banned); !changed) {
    return http::errors::internal(changed.error().text);
  }
  // Every later call of the user is refused anyway; the open connections would go on hearing
  // events until they end, so they are told and closed now.
  if (banned) {
    d.hub.send_to_user_and_close((*user)->id, QStringLiteral("PlatformAccessRevoked"), {});
  }
  // Answers with the name as stored, which need not be spelled like the one in the path.
  return Response::json(QJsonObject{{"username", (*user)->username}, {"platformBanned", banned}});
}

Outcome ban(AdminDependencies& d, const RequestContext& context) {
  return set_ban(d, context, true);
}

Outcome unban(AdminDependencies& d, const RequestContext& context) {
  return set_ban(d, context, false);
}

Outcome revoke_sessions(AdminDependencies& d, const RequestContext& context) {
  auto user = d.users.find_by_username(context.param("username"));
  if (!user) return http::errors::internal(user.error().text);
  if (!user->has_value()) return user_not_found();
  // This call works on refresh tokens only and does not close hub connections as a ban does. The
  // result goes out as revokedRefreshTokens.
  auto revoked = d.refresh_tokens.revoke_all((*user)->id);
  if (!revoked) return http::errors::internal(revoked.error().text);
  return Response::json(QJsonObject{{"revokedRefreshTokens", *revoked}});
}

Outcome publish_legal_version(AdminDependencies& d, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  const http::JsonFields fields(*body);
  MIRVEST_TRY(version, fields.required_string(
                           "version", http::errors::invalid_request("field_required", "version")));
  // A version of spaces alone gets the same answer as a missing one.
  if (version->trimmed().isEmpty()) {
    return http::errors::invalid_request("field_required", "version");
  }
  MIRVEST_TRY(updated_at, fields.optional_string("updatedAt"));
  // Without updatedAt the version doubles as the date: version " 2026-01 " alone is published as
  // "2026-01", updated at "2026-01".
  auto document = d.legal.publish_version(context.param("slug"), version->trimmed(),
                                          updated_at->value_or(version->trimmed()));
  if (!document) return http::errors::internal(document.error().text);
  if (!document->has_value()) return ApiError::of(404, "legal.document_not_found");
  return Response::json((*document)->to_json());
}

using http::Access;
using http::Method;

// Every entry asks for admin access. Banning and lifting the ban share one path and differ by
// method, POST and DELETE.
const http::RouteOf<AdminDependencies> kRoutes[] = {
    {Method::post, "/api/admin/handoff-codes", Access::admin, issue_handoff_code},
    {Method::post, "/api/admin/users/{username}/platform-ban", Access::admin, ban},
    {Method::delete_, "/api/admin/users/{username}/platform-ban", Access::admin, unban},
    {Method::post, "/api/admin/users/{username}/revoke-sessions", Access::admin, revoke_sessions},
    {Method::post, "/api/admin/legal-documents/{slug}/version", Access::admin,
     publish_legal_version},
};

}  // namespace

void add_admin_routes(http::Router& router, AdminDependencies dependencies) {
  // The copied struct holds references, so the stores and the hub must outlive the router.
  http::add_routes(router, std::make_shared<AdminDependencies>(dependencies), kRoutes);
}

}  // namespace mirvest::service::admin
