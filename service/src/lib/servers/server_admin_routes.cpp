#include "servers/server_admin_routes.h"

#include <QJsonArray>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "servers/group_access.h"
#include "servers/server_name.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::servers {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

Outcome server_answer(AdminContext& context, const Standing& standing) {
  auto server = context.servers.find(standing.server.id);
  if (!server) return internal(server.error());
  if (!server->has_value()) return ApiError::of(404, "moderation.server_not_found");
  return Response::json(server_json(**server, standing.permissions));
}

// The icon and the background share their calls; only the column and purpose differ.
struct Picture {
  const char* path;
  const char* column;
  storage::Purpose purpose;
};
const Picture kPictures[] = {
    {"icon", "icon_url", storage::Purpose::server_icon},
    {"background", "background_url", storage::Purpose::server_background},
};

Outcome set_picture(AdminContext& context, const Standing& standing, const Picture& picture,
                    const std::optional<QString>& url) {
  // The column is one of the fixed texts of kPictures.
  if (auto updated = context.database.exec(QStringLiteral("UPDATE servers SET %1 = ? WHERE id = ?")
                                               .arg(QLatin1String(picture.column)),
                                           {nullable_text(url), standing.server.id});
      !updated) {
    return internal(updated.error());
  }
  notify_server(context, standing.server.id, "ServerUpdated");
  return server_answer(context, standing);
}

void add_picture_routes(http::Router& router, AdminContext& context, const Picture& picture) {
  using http::Method;
  const QString base = QStringLiteral("/api/servers/{serverId}/") + picture.path;
  add_server_call(
      router, context, Method::post, base + "/upload-session",
      [&context, picture](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageServerSettings)) return forbidden();
        return picture_session(context, standing, request, picture.purpose,
                               "moderation.server_media_invalid");
      });
  add_server_call(
      router, context, Method::post, base + "/complete",
      [&context, picture](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageServerSettings)) return forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        auto key = http::JsonFields(*body).required_string(
            "objectKey", http::errors::invalid_request("required", "objectKey"));
        if (!key) return key.error();
        if (!finished_upload(context, standing, *key, picture.purpose)) {
          return ApiError::of(400, "moderation.server_media_invalid");
        }
        return set_picture(context, standing, picture, context.storage.public_url(*key));
      });
  add_server_call(router, context, Method::delete_, base,
                  [&context, picture](const Standing& standing, const RequestContext&) -> Outcome {
                    if (!standing.may(Permission::ManageServerSettings)) return forbidden();
                    return set_picture(context, standing, picture, std::nullopt);
                  });
}

}  // namespace

void add_server_admin_routes(http::Router& router, AdminContext& context) {
  using http::Method;
  for (const Picture& picture : kPictures) add_picture_routes(router, context, picture);

  add_server_call(
      router, context, Method::patch, "/api/servers/{serverId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageServerSettings)) return forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        auto name = server_name_from(*body);
        if (!name) return name.error();
        if (auto updated = context.database.exec("UPDATE servers SET name = ? WHERE id = ?",
                                                 {*name, standing.server.id});
            !updated) {
          return internal(updated.error());
        }
        notify_server(context, standing.server.id, "ServerUpdated");
        return server_answer(context, standing);
      });

  add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        if (!standing.owner()) return forbidden();
        auto members = context.database.exec(
            "SELECT user_id FROM server_members WHERE server_id = ?", {standing.server.id});
        if (!members) return internal(members.error());
        QStringList member_ids;
        while (members->next()) member_ids.append(members->value(0).toString());
        auto channel_ids = context.servers.channel_ids(standing.server.id);
        if (!channel_ids) return internal(channel_ids.error());
        context.voice.close_server(standing.server.id);
        if (auto deleted =
                context.database.exec("DELETE FROM servers WHERE id = ?", {standing.server.id});
            !deleted) {
          return internal(deleted.error());
        }
        // Members who never opened the server are not in its group: tell each one directly.
        for (const QString& user_id : member_ids) {
          leave_server_groups(context.hub, standing.server.id, *channel_ids, user_id);
          context.hub.send_to_user(user_id, "ServerRemoved",
                                   QJsonArray{QJsonObject{{"serverId", standing.server.id}}});
        }
        return Response::empty(204);
      });

  add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/membership",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        if (standing.owner()) return ApiError::of(400, "moderation.owner_cannot_leave");
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        if (auto removed = remove_member(context, standing.server.id, standing.grants.user_id);
            !removed) {
          return internal(removed.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        notify_server(context, standing.server.id, "ServerMembersChanged");
        return Response::empty(204);
      });

  add_server_call(router, context, Method::put, "/api/servers/{serverId}/membership/mentions",
                  [&context](const Standing& standing, const RequestContext& request) -> Outcome {
                    auto body = request.json_object();
                    if (!body) return body.error();
                    auto enabled = http::JsonFields(*body).optional_bool("mentionsEnabled");
                    if (!enabled) return enabled.error();
                    if (!enabled->has_value()) {
                      return http::errors::invalid_request("required", "mentionsEnabled");
                    }
                    if (auto updated = context.database.exec(
                            "UPDATE server_members SET mentions_enabled = ? WHERE server_id = ? "
                            "AND user_id = ?",
                            {**enabled ? 1 : 0, standing.server.id, standing.grants.user_id});
                        !updated) {
                      return internal(updated.error());
                    }
                    notify_server(context, standing.server.id, "ServerMembersChanged");
                    return Response::json(QJsonObject{{"userId", standing.grants.user_id},
                                                      {"mentionsEnabled", **enabled}});
                  });
}

}  // namespace mirvest::service::servers
