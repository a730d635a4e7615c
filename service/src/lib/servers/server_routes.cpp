#include "servers/server_routes.h"

#include <QUuid>

#include "http/json_fields.h"

namespace mirvest::service::servers {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;

constexpr int kServerNameMaxLength = 100;
constexpr int kDirectoryDefaultLimit = 120;
constexpr int kDirectoryMaxLimit = 200;

struct Membership {
  ServerRecord server;
  MemberGrants grants;
};

// The server named by the path and the caller's standing in it.
common::Result<Membership, ApiError> membership(ServerStore& servers,
                                                const RequestContext& context) {
  const QString id = context.param("serverId");
  if (QUuid::fromString(id).isNull()) {
    return common::fail(ApiError::of(404, "moderation.server_not_found"));
  }
  auto server = servers.find(id.toLower());
  if (!server) return common::fail(http::errors::internal(server.error().text));
  if (!server->has_value()) return common::fail(ApiError::of(404, "moderation.server_not_found"));
  auto grants = servers.grants(**server, context.principal().user_id);
  if (!grants) return common::fail(http::errors::internal(grants.error().text));
  if (!grants->has_value()) return common::fail(ApiError::of(403, "messages.operation_forbidden"));
  return Membership{**server, **grants};
}

Outcome array_or_error(const db::DbResult<QJsonArray>& result) {
  if (!result) return http::errors::internal(result.error().text);
  return Response::json(*result);
}

// The directory cursor is the offset of the next page, opaque to the client.
QString cursor_for(int offset) {
  return QString::fromLatin1(QByteArray::number(offset).toBase64(QByteArray::Base64UrlEncoding |
                                                                 QByteArray::OmitTrailingEquals));
}

std::optional<int> offset_of(const QString& cursor) {
  const auto decoded = QByteArray::fromBase64Encoding(
      cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  bool ok = false;
  const int offset = decoded.decoded.toInt(&ok);
  if (!ok || offset < 0 || QByteArray::number(offset) != decoded.decoded) return std::nullopt;
  return offset;
}

// A read that needs nothing but membership.
void add_member_read(http::Router& router, ServerStore& servers, const QString& path,
                     std::function<Outcome(ServerStore&, const Membership&)> read) {
  router.add(http::Method::get, path, http::Access::user,
             [&servers, read = std::move(read)](const RequestContext& context) -> Outcome {
               auto member = membership(servers, context);
               if (!member) return member.error();
               return read(servers, *member);
             });
}

}  // namespace

void add_server_routes(http::Router& router, ServerStore& servers) {
  router.add(http::Method::get, "/api/servers", http::Access::user,
             [&servers](const RequestContext& context) -> Outcome {
               const QString user_id = context.principal().user_id;
               auto list = servers.servers_of(user_id);
               if (!list) return http::errors::internal(list.error().text);
               QJsonArray answer;
               for (const ServerRecord& server : *list) {
                 auto grants = servers.grants(server, user_id);
                 if (!grants) return http::errors::internal(grants.error().text);
                 if (!grants->has_value()) continue;
                 answer.append(server_json(server, server_permissions(**grants)));
               }
               return Response::json(answer);
             });

  router.add(http::Method::post, "/api/servers", http::Access::user,
             [&servers](const RequestContext& context) -> Outcome {
               auto body = context.json_object();
               if (!body) return body.error();
               auto name = http::JsonFields(*body).optional_string("name");
               if (!name) return name.error();
               const QString trimmed = name->value_or(QString()).trimmed();
               if (trimmed.isEmpty()) return ApiError::of(400, "moderation.server_name_required");
               if (trimmed.size() > kServerNameMaxLength) {
                 ApiError error = http::errors::invalid_request("too_long", "name");
                 error.metadata.insert("maxLength", kServerNameMaxLength);
                 return error;
               }
               auto server = servers.create_server(context.principal().user_id, trimmed);
               if (!server) return http::errors::internal(server.error().text);
               return Response::json(server_json(*server, kAllPermissions), 201);
             });

  add_member_read(
      router, servers, "/api/servers/{serverId}",
      [](ServerStore&, const Membership& member) -> Outcome {
        return Response::json(server_json(member.server, server_permissions(member.grants)));
      });
  add_member_read(router, servers, "/api/servers/{serverId}/channels/categories",
                  [](ServerStore& store, const Membership& member) {
                    return array_or_error(store.categories_json(member.server.id));
                  });
  add_member_read(router, servers, "/api/servers/{serverId}/channels",
                  [](ServerStore& store, const Membership& member) {
                    return array_or_error(store.channels_json(member.server.id, member.grants));
                  });
  add_member_read(router, servers, "/api/servers/{serverId}/members",
                  [](ServerStore& store, const Membership& member) {
                    return array_or_error(store.members_json(member.server.id));
                  });
  add_member_read(router, servers, "/api/servers/{serverId}/roles",
                  [](ServerStore& store, const Membership& member) {
                    return array_or_error(store.roles_json(member.server.id));
                  });
  add_member_read(router, servers, "/api/servers/{serverId}/read-states",
                  [](ServerStore& store, const Membership& member) {
                    return array_or_error(store.read_states_json(member.server.id, member.grants));
                  });
  // No bot is installed yet, and no media server keeps rooms here.
  add_member_read(
      router, servers, "/api/servers/{serverId}/commands",
      [](ServerStore&, const Membership&) -> Outcome { return Response::json(QJsonArray()); });
  add_member_read(
      router, servers, "/api/servers/{serverId}/voice-state",
      [](ServerStore&, const Membership&) -> Outcome { return Response::json(QJsonArray()); });

  router.add(http::Method::get, "/api/servers/{serverId}/members/directory", http::Access::user,
             [&servers](const RequestContext& context) -> Outcome {
               auto member = membership(servers, context);
               if (!member) return member.error();
               const QUrlQuery& query = context.request().query;
               int limit = kDirectoryDefaultLimit;
               if (query.hasQueryItem("limit")) {
                 bool ok = false;
                 limit = query.queryItemValue("limit").toInt(&ok);
                 if (!ok || limit < 1)
                   return http::errors::invalid_request("not_positive", "limit");
                 limit = std::min(limit, kDirectoryMaxLimit);
               }
               int offset = 0;
               if (query.hasQueryItem("cursor")) {
                 const auto decoded = offset_of(query.queryItemValue("cursor"));
                 if (!decoded) return ApiError::of(400, "moderation.member_list_cursor_invalid");
                 offset = *decoded;
               }
               // One more than asked tells whether another page follows.
               auto page = servers.members_json(member->server.id, offset, limit + 1);
               if (!page) return http::errors::internal(page.error().text);
               const bool more = page->size() > limit;
               if (more) page->removeLast();
               return Response::json(QJsonObject{
                   {"members", *page},
                   {"nextCursor", more ? QJsonValue(cursor_for(offset + limit)) : QJsonValue()},
               });
             });
}

}  // namespace mirvest::service::servers
