#include "users/me_routes.h"

#include "http/json_fields.h"
#include "users/profile_rules.h"

namespace mirvest::service::users {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

common::Result<ProfileChange, ApiError> read_profile_change(const QJsonObject& body) {
  const http::JsonFields fields(body);
  auto display_name = fields.optional_string("displayName");
  if (!display_name) return common::fail(display_name.error());
  auto status = fields.optional_string("status");
  if (!status) return common::fail(status.error());
  auto allow = fields.optional_bool("allowDirectMessagesFromNonFriends");
  if (!allow) return common::fail(allow.error());

  ProfileChange change;
  if (display_name->has_value()) {
    const QString trimmed = (*display_name)->trimmed();
    if (!is_valid_display_name(trimmed)) return common::fail(display_name_invalid());
    change.display_name = trimmed;
  }
  if (status->has_value()) {
    if (!is_presence_value(**status))
      return common::fail(ApiError::of(400, "users.status_invalid"));
    change.presence = **status;
  }
  change.allow_dms_from_non_friends = *allow;
  if (!change.display_name && !change.presence && !change.allow_dms_from_non_friends) {
    return common::fail(http::errors::invalid_request("no_known_field"));
  }
  return change;
}

void add_me_routes(http::Router& router, UserStore& users, ProfileChanged changed) {
  router.add(http::Method::get, "/api/users/me", http::Access::user,
             [&users](const RequestContext& context) -> Outcome {
               auto user = users.find_by_id(context.principal().user_id);
               if (!user) return http::errors::internal(user.error().text);
               if (!user->has_value()) return ApiError::of(401, "auth.session_user_unavailable");
               return Response::json(current_user_json(**user));
             });

  router.add(http::Method::patch, "/api/users/me", http::Access::user,
             [&users, changed](const RequestContext& context) -> Outcome {
               auto body = context.json_object();
               if (!body) return body.error();
               auto change = read_profile_change(*body);
               if (!change) return change.error();
               auto before = users.find_by_id(context.principal().user_id);
               if (!before) return http::errors::internal(before.error().text);
               auto user = users.update_profile(context.principal().user_id, *change);
               if (!user) return http::errors::internal(user.error().text);
               if (!user->has_value() || !before->has_value()) {
                 return ApiError::of(401, "auth.session_user_unavailable");
               }
               if (changed) changed(**before, **user);
               return Response::json(current_user_json(**user));
             });
}

}  // namespace mirvest::service::users
