/*
 * Lets a signed-in user replace or remove their own picture. Replacing takes two requests: the
 * first opens a storage session, and the second, sent after the upload, checks the object and
 * records its public address. Removal goes straight to the last step, set_avatar, which both paths
 * share. The user id comes from the principal, not from the request, so these handlers change the
 * caller's own record.
 */
#include "profiles/avatar_routes.h"

#include "http/json_fields.h"
#include "http/route_table.h"
#include "users/user.h"

namespace mirvest::service::profiles {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

// The refusals share one error code, and the reason tells a client which check failed.
ApiError avatar_invalid(const QString& reason) {
  return ApiError::of(400, "users.avatar_invalid", {{"reason", reason}});
}

// There is no default case, so a compiler can warn when an enumerator is added. start_upload
// answers unavailable with a 503 before calling this.
QString reason_of(storage::SessionError error) {
  switch (error) {
    case storage::SessionError::file_name_invalid:
      return QStringLiteral("file_name_invalid");
    case storage::SessionError::size_invalid:
      return QStringLiteral("size_invalid");
    case storage::SessionError::too_large:
      return QStringLiteral("too_large");
    case storage::SessionError::content_type_invalid:
      return QStringLiteral("content_type_invalid");
    case storage::SessionError::unavailable:
      break;
  }
  return QStringLiteral("unavailable");
}

// Stores the new address, answers the own record and tells the people who see the user.
Outcome set_avatar(AvatarRouteDependencies& d, const QString& user_id,
                   const std::optional<QString>& url) {
  if (auto stored = d.users.set_avatar_url(user_id, url); !stored) {
    return http::errors::internal(stored.error().text);
  }
  // Read again after the write, so the answer and the message to others both carry the stored
  // record.
  auto user = d.users.find_by_id(user_id);
  if (!user) return http::errors::internal(user.error().text);
  if (!user->has_value()) return ApiError::of(401, "auth.session_user_unavailable");
  // Sent after the store and the read have succeeded, so a failed change is not announced.
  d.fanout.profile_changed(**user);
  return Response::json(users::current_user_json(**user));
}

Outcome start_upload(AvatarRouteDependencies& d, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  const http::JsonFields fields(*body);
  MIRVEST_TRY(file_name, fields.optional_string("fileName"));
  MIRVEST_TRY(content_type, fields.optional_string("contentType"));
  const QJsonValue size = body->value("size");
  // A missing size and a quoted one such as "2048" both fail here, since a JSON number is
  // required.
  if (!size.isDouble()) return http::errors::invalid_request("required", "size");
  const QString me = context.principal().user_id;
  // A missing name or type goes on as an empty string, which leaves the verdict to the store. The
  // cast drops a fraction: 10.7 becomes 10.
  auto session = d.storage.create_session(
      {storage::Purpose::avatar, me, me, file_name->value_or(QString()),
       content_type->value_or(QString()), static_cast<qint64>(size.toDouble())});
  if (!session) {
    // Storage being unavailable is no fault of the request, hence 503 instead of the 400 for bad
    // input.
    if (session.error() == storage::SessionError::unavailable) {
      return ApiError::of(503, "messages.attachment_storage_unavailable");
    }
    return avatar_invalid(reason_of(session.error()));
  }
  return Response::json(session->to_json());
}

// The key must name an uploaded avatar of the caller's own session.
Outcome complete_upload(AvatarRouteDependencies& d, const RequestContext& context) {
  MIRVEST_TRY(body, context.json_object());
  MIRVEST_TRY(key, http::JsonFields(*body).required_string(
                       "objectKey", http::errors::invalid_request("required", "objectKey")));
  auto object = d.storage.find(*key);
  if (!object) return http::errors::internal(object.error().text);
  const QString me = context.principal().user_id;
  // An unknown key, an object with another purpose and somebody else's object get the same answer,
  // so a caller cannot find out which keys exist. The has_value test must come first because the
  // others dereference the object.
  if (!object->has_value() || (*object)->purpose != storage::Purpose::avatar ||
      (*object)->owner_id != me) {
    return avatar_invalid(QStringLiteral("unknown_object"));
  }
  // An object can be found before its upload has finished, and its address must not be published
  // until then.
  if (!(*object)->uploaded) return avatar_invalid(QStringLiteral("not_uploaded"));
  return set_avatar(d, me, d.storage.public_url(*key));
}

Outcome remove_avatar(AvatarRouteDependencies& d, const RequestContext& context) {
  return set_avatar(d, context.principal().user_id, std::nullopt);
}

const http::RouteOf<AvatarRouteDependencies> kRoutes[] = {
    {http::Method::post, "/api/users/me/avatar/upload-session", http::Access::user, start_upload},
    {http::Method::post, "/api/users/me/avatar/complete", http::Access::user, complete_upload},
    {http::Method::delete_, "/api/users/me/avatar", http::Access::user, remove_avatar},
};

}  // namespace

void add_avatar_routes(http::Router& router, AvatarRouteDependencies dependencies) {
  // The handlers share one copy of the dependencies, but its members are references, so the stores
  // and the fanout must outlive the router.
  http::add_routes(router, std::make_shared<AvatarRouteDependencies>(dependencies), kRoutes);
}

}  // namespace mirvest::service::profiles
