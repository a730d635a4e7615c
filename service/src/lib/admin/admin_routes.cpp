#include "admin/admin_routes.h"

#include "http/json_fields.h"

namespace mirvest::service::admin {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

namespace {

ApiError user_not_found() { return ApiError::of(404, "users.not_found"); }

Outcome set_ban(AdminDependencies d, const RequestContext& context, bool banned) {
  auto user = d.users.find_by_username(context.param("username"));
  if (!user) return http::errors::internal(user.error().text);
  if (!user->has_value()) return user_not_found();
  if (auto changed = d.users.set_platform_banned((*user)->id, banned); !changed) {
    return http::errors::internal(changed.error().text);
  }
  // Every later call of the user is refused anyway; the open connections would go on hearing
  // events until they end, so they are told and closed now.
  if (banned) {
    d.hub.send_to_user_and_close((*user)->id, QStringLiteral("PlatformAccessRevoked"), {});
  }
  return Response::json(QJsonObject{{"username", (*user)->username}, {"platformBanned", banned}});
}

}  // namespace

void add_admin_routes(http::Router& router, AdminDependencies d) {
  using http::Access;
  using http::Method;

  router.add(Method::post, "/api/admin/handoff-codes", Access::admin,
             [d](const RequestContext& context) -> Outcome {
               auto body = context.json_object();
               if (!body) return body.error();
               auto username = http::JsonFields(*body).required_string(
                   "username", http::errors::invalid_request("field_required", "username"));
               if (!username) return username.error();
               auto user = d.users.find_by_username(username->trimmed());
               if (!user) return http::errors::internal(user.error().text);
               if (!user->has_value()) return user_not_found();
               auto issued = d.handoff_codes.issue((*user)->id);
               if (!issued) return http::errors::internal(issued.error().text);
               return Response::json(
                   QJsonObject{{"code", issued->code}, {"expiresAt", issued->expires_at}}, 201);
             });

  router.add(Method::post, "/api/admin/users/{username}/platform-ban", Access::admin,
             [d](const RequestContext& context) { return set_ban(d, context, true); });
  router.add(Method::delete_, "/api/admin/users/{username}/platform-ban", Access::admin,
             [d](const RequestContext& context) { return set_ban(d, context, false); });

  router.add(Method::post, "/api/admin/users/{username}/revoke-sessions", Access::admin,
             [d](const RequestContext& context) -> Outcome {
               auto user = d.users.find_by_username(context.param("username"));
               if (!user) return http::errors::internal(user.error().text);
               if (!user->has_value()) return user_not_found();
               auto revoked = d.refresh_tokens.revoke_all((*user)->id);
               if (!revoked) return http::errors::internal(revoked.error().text);
               return Response::json(QJsonObject{{"revokedRefreshTokens", *revoked}});
             });

  router.add(Method::post, "/api/admin/legal-documents/{slug}/version", Access::admin,
             [d](const RequestContext& context) -> Outcome {
               auto body = context.json_object();
               if (!body) return body.error();
               const http::JsonFields fields(*body);
               auto version = fields.required_string(
                   "version", http::errors::invalid_request("field_required", "version"));
               if (!version) return version.error();
               if (version->trimmed().isEmpty()) {
                 return http::errors::invalid_request("field_required", "version");
               }
               auto updated_at = fields.optional_string("updatedAt");
               if (!updated_at) return updated_at.error();
               auto document = d.legal.publish_version(context.param("slug"), version->trimmed(),
                                                       updated_at->value_or(version->trimmed()));
               if (!document) return http::errors::internal(document.error().text);
               if (!document->has_value()) return ApiError::of(404, "legal.document_not_found");
               return Response::json((*document)->to_json());
             });
}

}  // namespace mirvest::service::admin
