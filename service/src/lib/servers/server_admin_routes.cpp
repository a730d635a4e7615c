/*
 * Answers the calls that rename or delete a server, end a membership, set a member's mention
 * preference and change the server's pictures. The handlers sit in kRoutes and receive a standing
 * that already proves membership, so each adds only the further permission or ownership check it
 * needs. A change is written to the store first, then announced to the server's hub group, and
 * then answered. Icon and background run through the same templates, told apart by a Picture
 * constant.
 */
#include "servers/server_admin_routes.h"

#include <QJsonArray>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "servers/group_access.h"
#include "servers/server_calls.h"
#include "servers/server_name.h"

namespace mirvest::service::servers {
namespace {

using http::ApiError;
using http::Method;
using http::Outcome;
using http::RequestContext;
using http::Response;

// Reads the server again because the standing holds the record from before the change. The
// permissions still come from the standing, and a server deleted in the meantime gives 404.
Outcome server_answer(AdminContext& context, const Standing& standing) {
  MIRVEST_TRY_AS(server, internal, context.servers.find(standing.server.id));
  if (!server->has_value()) return ApiError::of(404, "moderation.server_not_found");
  return Response::json(server_json(**server, standing.permissions));
}

Outcome rename_server(AdminContext& context, const Standing& standing,
                      const RequestContext& request) {
  // Checked before the body is parsed, so a caller without the permission gets 403 even for a
  // malformed body.
  if (!standing.may(Permission::ManageServerSettings)) return forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(name, server_name_from(*body));
  if (auto renamed = context.servers.rename(standing.server.id, *name); !renamed) {
    return internal(renamed.error());
  }
  notify_server(context, standing.server.id, "ServerUpdated");
  return server_answer(context, standing);
}

Outcome delete_server(AdminContext& context, const Standing& standing, const RequestContext&) {
  if (!standing.owner()) return forbidden();
  // Both lists must be read before the deletion, since the loop at the end needs the members and
  // channels of a server that is gone by then.
  MIRVEST_TRY_AS(member_ids, internal, context.servers.member_ids(standing.server.id));
  MIRVEST_TRY_AS(channel_ids, internal, context.servers.channel_ids(standing.server.id));
  context.voice.close_server(standing.server.id);
  if (auto deleted = context.servers.delete_server(standing.server.id); !deleted) {
    return internal(deleted.error());
  }
  // Members who never opened the server are not in its group: tell each one directly.
  for (const QString& user_id : *member_ids) {
    // Takes the channel ids read earlier, where remove_member hands over the store instead.
    leave_server_groups(context.hub, standing.server.id, *channel_ids, user_id);
    context.hub.send_to_user(user_id, "ServerRemoved",
                             QJsonArray{QJsonObject{{"serverId", standing.server.id}}});
  }
  return Response::empty(204);
}

Outcome leave_server(AdminContext& context, const Standing& standing, const RequestContext&) {
  // The owner is turned away before a transaction is opened; his way out is delete_server.
  if (standing.owner()) return ApiError::of(400, "moderation.owner_cannot_leave");
  // Spans the whole of remove_member, which expects to run inside its caller's transaction. A
  // failed removal returns before the commit.
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  if (auto removed = remove_member(context, standing.server.id, standing.grants.user_id);
      !removed) {
    return internal(removed.error());
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  // Sent only after the commit, so members who reload the list on this event find the user gone.
  // The leaver has been taken out of the server's groups by then.
  notify_server(context, standing.server.id, "ServerMembersChanged");
  return Response::empty(204);
}

// Needs no permission beyond membership, because it writes only the caller's own preference.
Outcome set_mentions(AdminContext& context, const Standing& standing,
                     const RequestContext& request) {
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(enabled, http::JsonFields(*body).optional_bool("mentionsEnabled"));
  // Tells an absent field from an explicit false: absent is refused, while false is a value to
  // store.
  if (!enabled->has_value()) return http::errors::invalid_request("required", "mentionsEnabled");
  if (auto updated = context.servers.set_mentions_enabled(standing.server.id,
                                                          standing.grants.user_id, **enabled);
      !updated) {
    return internal(updated.error());
  }
  notify_server(context, standing.server.id, "ServerMembersChanged");
  return Response::json(
      QJsonObject{{"userId", standing.grants.user_id}, {"mentionsEnabled", **enabled}});
}

// The icon and the background share their calls; only the picture and the upload purpose differ.
struct Picture {
  // Selects which of the server's pictures the store writes.
  ServerStore::Picture which;
  // Given to the upload session and compared again on completion, so an object uploaded as an icon
  // cannot be completed as a background.
  storage::Purpose purpose;
};
// These constants serve as template arguments by reference. Each instantiation, such as
// remove_picture<kIcon>, is then a plain function with the same signature as rename_server and
// fits in the route table.
constexpr Picture kIcon{ServerStore::Picture::icon, storage::Purpose::server_icon};
constexpr Picture kBackground{ServerStore::Picture::background,
                              storage::Purpose::server_background};

// A url of nullopt removes the picture; remove_picture relies on this.
Outcome set_picture(AdminContext& context, const Standing& standing, const Picture& picture,
                    const std::optional<QString>& url) {
  if (auto updated = context.servers.set_picture(standing.server.id, picture.which, url);
      !updated) {
    return internal(updated.error());
  }
  notify_server(context, standing.server.id, "ServerUpdated");
  return server_answer(context, standing);
}

// First of two calls: it only opens the upload session, and the server's picture stays as it is
// until complete_picture succeeds.
template <const Picture& picture>
Outcome picture_upload_session(AdminContext& context, const Standing& standing,
                               const RequestContext& request) {
  if (!standing.may(Permission::ManageServerSettings)) return forbidden();
  return picture_session(context, standing, request, picture.purpose,
                         "moderation.server_media_invalid");
}

template <const Picture& picture>
Outcome complete_picture(AdminContext& context, const Standing& standing,
                         const RequestContext& request) {
  if (!standing.may(Permission::ManageServerSettings)) return forbidden();
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(key, http::JsonFields(*body).required_string(
                       "objectKey", http::errors::invalid_request("required", "objectKey")));
  // The key comes from the client, so it counts only if it names a finished upload by this caller
  // for this server and purpose. Without this check any object key could become the server's
  // picture.
  if (!finished_upload(context, standing, *key, picture.purpose)) {
    return ApiError::of(400, "moderation.server_media_invalid");
  }
  return set_picture(context, standing, picture, context.storage.public_url(*key));
}

template <const Picture& picture>
Outcome remove_picture(AdminContext& context, const Standing& standing, const RequestContext&) {
  if (!standing.may(Permission::ManageServerSettings)) return forbidden();
  return set_picture(context, standing, picture, std::nullopt);
}

// The placeholder must be spelled serverId in each path, because standing_of looks the server up
// under that name.
const ServerRoute kRoutes[] = {
    {Method::post, "/api/servers/{serverId}/icon/upload-session", picture_upload_session<kIcon>},
    {Method::post, "/api/servers/{serverId}/icon/complete", complete_picture<kIcon>},
    {Method::delete_, "/api/servers/{serverId}/icon", remove_picture<kIcon>},
    {Method::post, "/api/servers/{serverId}/background/upload-session",
     picture_upload_session<kBackground>},
    {Method::post, "/api/servers/{serverId}/background/complete", complete_picture<kBackground>},
    {Method::delete_, "/api/servers/{serverId}/background", remove_picture<kBackground>},
    {Method::patch, "/api/servers/{serverId}", rename_server},
    {Method::delete_, "/api/servers/{serverId}", delete_server},
    {Method::delete_, "/api/servers/{serverId}/membership", leave_server},
    {Method::put, "/api/servers/{serverId}/membership/mentions", set_mentions},
};

}  // namespace

// The context is kept by reference in the registered routes and must outlive the router.
void add_server_admin_routes(http::Router& router, AdminContext& context) {
  add_server_calls(router, context, kRoutes);
}

}  // namespace mirvest::service::servers
