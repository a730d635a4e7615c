/*
 * Serves the reading and changing of the caller's own account. A change goes through a fixed path:
 * the body is parsed and checked, the current record is loaded, the store writes the change, and
 * the optional callback gets both records before the new one is sent back. The account is picked
 * by the principal of the request, so neither path nor body can name another one.
 */
#include "users/me_routes.h"

#include "http/json_fields.h"
#include "http/route_table.h"
#include "users/profile_rules.h"

namespace mirvest::service::users {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

common::Result<ProfileChange, ApiError> read_profile_change(const QJsonObject& body) {
  const http::JsonFields fields(body);
  MIRVEST_TRY(display_name, fields.optional_string("displayName"));
  MIRVEST_TRY(status, fields.optional_string("status"));
  MIRVEST_TRY(allow, fields.optional_bool("allowDirectMessagesFromNonFriends"));

  ProfileChange change;
  // The macro leaves a result around an optional: one `*` reaches the optional, two reach the
  // text.
  if (display_name->has_value()) {
    // Trimming comes before the check, so "  Ann " is kept as "Ann" and a name of blanks alone
    // fails as empty.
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
  // These test whether a value was given, not what it is: allow_dms_from_non_friends set to false
  // still counts as a change.
  if (!change.display_name && !change.presence && !change.allow_dms_from_non_friends) {
    return common::fail(http::errors::invalid_request("no_known_field"));
  }
  return change;
}

namespace {

struct MeParts {
  UserStore& users;
  ProfileChanged changed;
};

Outcome read_me(MeParts& parts, const RequestContext& context) {
  auto user = parts.users.find_by_id(context.principal().user_id);
  if (!user) return http::errors::internal(user.error().text);
  if (!user->has_value()) return ApiError::of(401, "auth.session_user_unavailable");
  return Response::json(current_user_json(**user));
}

Outcome update_me(MeParts& parts, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(change, read_profile_change(*body));
  // Has to be read ahead of the update, since the callback needs the values that the update
  // overwrites.
  auto before = parts.users.find_by_id(context.principal().user_id);
  if (!before) return http::errors::internal(before.error().text);
  auto user = parts.users.update_profile(context.principal().user_id, *change);
  if (!user) return http::errors::internal(user.error().text);
  // An account that no longer exists is an empty optional rather than a database error, hence 401
  // and not 500.
  if (!user->has_value() || !before->has_value()) {
    return ApiError::of(401, "auth.session_user_unavailable");
  }
  // The callback may be left out, and calling an empty std::function throws.
  if (parts.changed) parts.changed(**before, **user);
  return Response::json(current_user_json(**user));
}

const http::RouteOf<MeParts> kRoutes[] = {
    {http::Method::get, "/api/users/me", http::Access::user, read_me},
    {http::Method::patch, "/api/users/me", http::Access::user, update_me},
};

}  // namespace

void add_me_routes(http::Router& router, UserStore& users, ProfileChanged changed) {
  // MeParts keeps a reference to the store, so the store must outlive these routes.
  http::add_routes(router, std::make_shared<MeParts>(MeParts{users, std::move(changed)}), kRoutes);
}

}  // namespace mirvest::service::users
