/*
 * Serves the HTTP calls that list, upload, create, rename and delete a server's custom emojis, and
 * the list of a user's own. The changing handlers check ManageCustomEmoji first, then validate the
 * request, and only then write through an EmojiStore made for that call. A new emoji takes two
 * calls: one opens an upload session, and a later one names the finished upload by its object key.
 * Create, rename and delete announce a server update once their write has succeeded.
 */
#include "emojis/emoji_routes.h"

#include <QRegularExpression>

#include "emojis/emoji_store.h"
#include "http/json_fields.h"
#include "http/route_table.h"
#include "servers/server_calls.h"

namespace mirvest::service::emojis {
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
using servers::Standing;

// Shared by create and rename, so both store the trimmed name under the same rules. A missing name
// becomes an empty string and fails like a blank one with name_required, while " party_cat "
// passes as "party_cat" and "a" gets name_invalid for its length.
Checked<QString> name_from(const QJsonObject& body) {
  MIRVEST_TRY(name, http::JsonFields(body).optional_string("name"));
  const QString trimmed = name->value_or(QString()).trimmed();
  if (trimmed.isEmpty()) return common::fail(ApiError::of(400, "emojis.name_required"));
  if (!valid_name(trimmed)) {
    return common::fail(ApiError::of(400, "emojis.name_invalid", {{"maxLength", kNameMaxLength}}));
  }
  return trimmed;
}

// Looks the id up within the caller's server, so an emoji of another server answers 404 just like
// an unknown one. Callers must use the returned id, which is the lower-cased form that was
// checked, not the raw path parameter.
Checked<QString> emoji_of(EmojiStore& store, const Standing& standing,
                          const RequestContext& request) {
  const QString id = request.param("emojiId").toLower();
  MIRVEST_TRY_AS(exists, internal, store.exists_in(standing.server.id, id));
  if (!*exists) return common::fail(ApiError::of(404, "emojis.not_found"));
  return id;
}

Outcome list_server_emojis(AdminContext& context, const Standing& standing, const RequestContext&) {
  EmojiStore store(context.database);
  MIRVEST_TRY_AS(emojis, internal, store.server_emojis_json(standing.server.id));
  if (standing.may(Permission::UseExternalEmoji)) {
    // Appended to the same array, so the server's own emojis come first and a client gets one flat
    // list.
    MIRVEST_TRY_AS(external, internal,
                   store.member_emojis_json(standing.grants.user_id, standing.server.id, true));
    for (const QJsonValue& emoji : *external) emojis->append(emoji);
  }
  return Response::json(*emojis);
}

// Works from the signed-in user alone: there is no server in the path, hence no Standing and no
// permission check.
Outcome list_my_emojis(AdminContext& context, const RequestContext& request) {
  auto emojis =
      EmojiStore(context.database).member_emojis_json(request.principal().user_id, {}, false);
  if (!emojis) return internal(emojis.error());
  return Response::json(*emojis);
}

Outcome open_upload_session(AdminContext& context, const Standing& standing,
                            const RequestContext& request) {
  if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
  // The purpose given here has to match the one `create_emoji` passes to finished_upload.
  return servers::picture_session(context, standing, request, storage::Purpose::emoji,
                                  "emojis.image_invalid");
}

Outcome create_emoji(AdminContext& context, const Standing& standing,
                     const RequestContext& request) {
  if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(name, name_from(*body));
  MIRVEST_TRY(key, http::JsonFields(*body).required_string(
                       "objectKey", http::errors::invalid_request("required", "objectKey")));
  MIRVEST_TRY(animated, http::JsonFields(*body).optional_bool("isAnimated"));
  EmojiStore store(context.database);
  MIRVEST_TRY_AS(count, internal, store.count_in(standing.server.id));
  // Reaching the limit already refuses: one below it still lets an emoji in, which then fills the
  // server.
  if (*count >= kEmojisPerServer) {
    return ApiError::of(400, "emojis.limit_reached", {{"limit", kEmojisPerServer}});
  }
  MIRVEST_TRY_AS(taken, internal, store.name_taken(standing.server.id, *name));
  if (*taken) return ApiError::of(409, "emojis.name_taken");
  // The storage checked the type and size against the emoji limits at the session.
  const auto image = servers::finished_upload(context, standing, *key, storage::Purpose::emoji);
  if (!image) return ApiError::of(400, "emojis.image_invalid");
  // Any one sign marks the emoji as animated, so the client's flag can add the mark but not remove
  // it: isAnimated false with content type image/gif is stored as true, and so is a file named
  // "WAVE.GIF".
  auto id = store.insert({standing.server.id, *name, *key, context.storage.public_url(*key),
                          animated->value_or(false) || image->content_type == u"image/gif" ||
                              image->file_name.endsWith(".gif", Qt::CaseInsensitive),
                          standing.grants.user_id, context.clock.now_millis()});
  if (!id) return internal(id.error());
  // Read back by its new id so the reply has the store's JSON form; an empty result means the row
  // no longer exists, and that ends as an internal error before members are notified.
  MIRVEST_TRY_AS(emoji, internal, store.emoji_json(*id));
  if (!emoji->has_value()) return http::errors::internal("the emoji is gone");
  // Members' pickers and settings follow the catalogue through the server's update event.
  servers::notify_server(context, standing.server.id, "ServerUpdated");
  return Response::json(**emoji, 201);
}

Outcome rename_emoji(AdminContext& context, const Standing& standing,
                     const RequestContext& request) {
  if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
  EmojiStore store(context.database);
  MIRVEST_TRY(id, emoji_of(store, standing, request));
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(name, name_from(*body));
  // The emoji's own id goes along here, unlike at creation, when there is no row yet.
  MIRVEST_TRY_AS(taken, internal, store.name_taken(standing.server.id, *name, *id));
  if (*taken) return ApiError::of(409, "emojis.name_taken");
  if (auto renamed = store.rename(*id, *name); !renamed) return internal(renamed.error());
  servers::notify_server(context, standing.server.id, "ServerUpdated");
  return Response::empty(204);
}

Outcome delete_emoji(AdminContext& context, const Standing& standing,
                     const RequestContext& request) {
  if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
  EmojiStore store(context.database);
  MIRVEST_TRY(id, emoji_of(store, standing, request));
  // The id has passed `emoji_of`, so the removal can only concern an emoji found in this server.
  if (auto deleted = store.remove(*id); !deleted) return internal(deleted.error());
  servers::notify_server(context, standing.server.id, "ServerUpdated");
  return Response::empty(204);
}

// The handlers here take the caller's Standing in the server. The {emojiId} placeholder must keep
// its name, as `emoji_of` reads the parameter by it.
const servers::ServerRoute kServerRoutes[] = {
    {Method::get, "/api/servers/{serverId}/emojis", list_server_emojis},
    {Method::post, "/api/servers/{serverId}/emojis/upload-session", open_upload_session},
    {Method::post, "/api/servers/{serverId}/emojis", create_emoji},
    {Method::patch, "/api/servers/{serverId}/emojis/{emojiId}", rename_emoji},
    {Method::delete_, "/api/servers/{serverId}/emojis/{emojiId}", delete_emoji},
};

const http::RouteOf<AdminContext> kUserRoutes[] = {
    {Method::get, "/api/users/me/emojis", http::Access::user, list_my_emojis},
};

}  // namespace

// ASCII letters, digits and underscores, 2 to 32 of them: "ok" passes, "party-cat" fails on the
// hyphen. The limit in the pattern is written out, so a change of kNameMaxLength, which the error
// reports, has to be made here too. The pattern is static and is built once.
bool valid_name(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{2,32}$"));
  return pattern.match(name).hasMatch();
}

void add_emoji_routes(http::Router& router, AdminContext& context) {
  servers::add_server_calls(router, context, kServerRoutes);
  http::add_routes(router, context, kUserRoutes);
}

}  // namespace mirvest::service::emojis
