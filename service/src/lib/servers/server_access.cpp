/*
 * Turns a request into the caller's standing in a server and gives the administration handlers
 * their shared rules. A route added through add_server_call first resolves the standing, which
 * carries the server record, grants, server-wide permissions and rank, and runs its handler only
 * when that succeeds. Handlers then judge permissions and ranks from that snapshot, and announce
 * changes through the server's hub group. Picture uploads take two calls: picture_session opens
 * one, and finished_upload later checks the stored object against the same caller, server and
 * purpose.
 */
#include "servers/server_access.h"

#include <QJsonArray>
#include <QUuid>

#include "http/json_fields.h"

namespace mirvest::service::servers {

http::ApiError forbidden() { return http::ApiError::of(403, "messages.operation_forbidden"); }

http::ApiError internal(const db::DbError& error) { return http::errors::internal(error.text); }

// QUuid yields a null id for text it cannot parse, so malformed text and the all-zero UUID are
// both refused.
bool is_uuid(const QString& text) { return !QUuid::fromString(text).isNull(); }

Checked<Standing> standing_in(AdminContext& context, const QString& server_id,
                              const QString& user_id) {
  // A malformed id gets the same 404 as an unknown server and never reaches the store.
  if (!is_uuid(server_id)) {
    return common::fail(http::ApiError::of(404, "moderation.server_not_found"));
  }
  MIRVEST_TRY_AS(server, internal, context.servers.find(server_id.toLower()));
  if (!server->has_value()) {
    return common::fail(http::ApiError::of(404, "moderation.server_not_found"));
  }
  MIRVEST_TRY_AS(grants, internal, context.servers.grants(**server, user_id));
  // Grants without a value mean the user is not a member, which is a 403 because the server itself
  // was found.
  if (!grants->has_value()) return common::fail(forbidden());
  MIRVEST_TRY_AS(rank, internal, context.servers.rank_of((*server)->id, user_id));
  Standing standing;
  standing.server = **server;
  standing.grants = **grants;
  // Worked out once per request; Standing::may reads this copy and does not query the store again.
  standing.permissions = server_permissions(standing.grants);
  standing.rank = *rank;
  return standing;
}

Checked<Standing> standing_of(AdminContext& context, const http::RequestContext& request) {
  return standing_in(context, request.param("serverId"), request.principal().user_id);
}

Checked<Target> member_target(AdminContext& context, const Standing& actor,
                              const QString& user_id) {
  // Lowered before any use, so the membership query, the rank query and the owner comparison all
  // see the same spelling, and the returned Target carries it too.
  const QString id = user_id.toLower();
  if (!is_uuid(id)) return common::fail(http::ApiError::of(404, "moderation.member_not_found"));
  MIRVEST_TRY_AS(member, internal, context.servers.is_member(actor.server.id, id));
  if (!*member) return common::fail(http::ApiError::of(404, "moderation.member_not_found"));
  MIRVEST_TRY_AS(rank, internal, context.servers.rank_of(actor.server.id, id));
  return Target{id, *rank, id == actor.server.owner_id};
}

// The self check comes before the owner check, so it binds the owner as well.
bool may_act_on(const Standing& actor, const Target& target, Permission permission) {
  if (target.user_id == actor.grants.user_id) return false;
  if (actor.owner()) return true;
  if (!actor.may(permission) || target.is_owner) return false;
  // Strictly lower: an actor of rank 5 may act on rank 4 but not on another rank 5.
  return target.rank < actor.rank;
}

// The owner passes before the target is looked at, so unlike in may_act_on he may also edit
// himself. The self case comes before the rank comparison, which a member would fail against his
// own equal rank.
bool may_edit_member_roles(const Standing& actor, const Target& target) {
  if (actor.owner()) return true;
  if (!actor.may(Permission::ManageRoles)) return false;
  if (target.user_id == actor.grants.user_id) return true;
  return !target.is_owner && target.rank < actor.rank;
}

// The route keeps a reference to the context, so the context must outlive the router. Access::user
// goes with standing_of, which reads the user id from the request's principal.
void add_server_call(http::Router& router, AdminContext& context, http::Method method,
                     const QString& path, StandingHandler handler) {
  router.add(method, path, http::Access::user,
             [&context,
              handler = std::move(handler)](const http::RequestContext& request) -> http::Outcome {
               MIRVEST_TRY(standing, standing_of(context, request));
               return handler(*standing, request);
             });
}

void notify_server(AdminContext& context, const QString& server_id, const QString& event) {
  notify_server(context, server_id, event, QJsonObject{{"serverId", server_id}});
}

void notify_server(AdminContext& context, const QString& server_id, const QString& event,
                   const QJsonObject& payload) {
  context.hub.send_to_group(hub::Hub::server_group(server_id), event, QJsonArray{payload});
}

Checked<std::optional<QString>> reason_from(const QJsonObject& body, int max) {
  MIRVEST_TRY(reason, http::JsonFields(body).optional_string("reason"));
  // The limit applies to the trimmed text: with a max of 500, 500 characters and two trailing
  // spaces still pass. An absent reason becomes an empty string here and so ends as none.
  const QString trimmed = reason->value_or(QString()).trimmed();
  if (trimmed.isEmpty()) return std::optional<QString>();
  if (trimmed.size() > max) {
    http::ApiError error = http::errors::invalid_request("too_long", "reason");
    error.metadata.insert("maxLength", max);
    return common::fail(error);
  }
  return std::optional<QString>(trimmed);
}

}  // namespace mirvest::service::servers

#include "servers/group_access.h"

namespace mirvest::service::servers {

common::Status<db::DbError> remove_member(AdminContext& context, const QString& server_id,
                                          const QString& user_id) {
  // The store goes first, so when it fails the user keeps the voice place and the hub groups.
  MIRVEST_TRY(removed, context.servers.remove_member(server_id, user_id));
  context.voice.leave_server(server_id, user_id);
  leave_server_groups(context.hub, context.servers, server_id, user_id);
  return common::done;
}

}  // namespace mirvest::service::servers

namespace mirvest::service::servers {

// Checks no permission itself; the calling handler must do that first.
http::Outcome picture_session(AdminContext& context, const Standing& standing,
                              const http::RequestContext& request, storage::Purpose purpose,
                              const QString& refusal_code) {
  MIRVEST_TRY(body, request.json_object());
  const http::JsonFields fields(*body);
  auto name =
      fields.required_string("fileName", http::errors::invalid_request("required", "fileName"));
  if (!name) return name.error();
  MIRVEST_TRY(type, fields.required_string(
                        "contentType", http::errors::invalid_request("required", "contentType")));
  const QJsonValue size = body->value("size");
  // Refuses a missing size as well as one sent as a string, such as "1024".
  if (!size.isDouble()) return http::errors::invalid_request("number_expected", "size");
  storage::SessionRequest session;
  session.purpose = purpose;
  // finished_upload compares this owner and scope with the caller and server that complete the
  // upload.
  session.owner_id = standing.grants.user_id;
  session.scope_id = standing.server.id;
  session.file_name = *name;
  session.content_type = *type;
  session.size = static_cast<qint64>(size.toDouble());
  auto made = context.storage.create_session(session);
  if (made) return http::Response::json(made->to_json());
  const storage::PurposeRules rules = storage::rules_of(purpose);
  // Only a storage failure is reported as an internal error; the other refusals are the client's
  // to correct and carry the limit that was missed, where there is one.
  switch (made.error()) {
    case storage::SessionError::unavailable:
      return http::errors::internal("the storage failed");
    case storage::SessionError::too_large:
    case storage::SessionError::size_invalid:
      return http::ApiError::of(400, refusal_code,
                                {{"reason", "size"}, {"maxBytes", rules.max_bytes}});
    case storage::SessionError::content_type_invalid:
      return http::ApiError::of(
          400, refusal_code,
          {{"reason", "content_type"},
           {"contentTypes", QJsonArray::fromStringList(rules.content_types)}});
    // Leaves the switch for the file_name answer below it.
    case storage::SessionError::file_name_invalid:
      break;
  }
  return http::ApiError::of(400, refusal_code, {{"reason", "file_name"}});
}

// A failed lookup, an unknown key, an unfinished upload and a mismatch all give nullopt, so the
// caller cannot tell them apart.
std::optional<storage::StoredObject> finished_upload(AdminContext& context,
                                                     const Standing& standing,
                                                     const QString& object_key,
                                                     storage::Purpose purpose) {
  auto found = context.storage.find(object_key);
  if (!found || !found->has_value()) return std::nullopt;
  const storage::StoredObject& object = **found;
  if (!object.uploaded || object.purpose != purpose || object.owner_id != standing.grants.user_id ||
      object.scope_id != standing.server.id) {
    return std::nullopt;
  }
  return object;
}

}  // namespace mirvest::service::servers
