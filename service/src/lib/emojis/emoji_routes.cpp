#include "emojis/emoji_routes.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

#include "http/json_fields.h"

namespace mirvest::service::emojis {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::Checked;
using servers::internal;
using servers::Permission;
using servers::Standing;

QJsonObject emoji_from(const QSqlQuery& row, bool external) {
  return {
      {"id", row.value(0).toString()},
      {"name", row.value(1).toString()},
      {"imageUrl", row.value(2).toString()},
      {"isAnimated", row.value(3).toInt() != 0},
      {"isExternal", external},
      {"serverId", row.value(4).toString()},
      {"sourceServerName", row.value(5).toString()},
  };
}

const QString kEmojiSelect = QStringLiteral(
    "SELECT e.id, e.name, e.image_url, e.is_animated, e.server_id, s.name FROM custom_emojis e "
    "JOIN servers s ON s.id = e.server_id ");

Checked<QString> name_from(const QJsonObject& body) {
  auto name = http::JsonFields(body).optional_string("name");
  if (!name) return common::fail(name.error());
  const QString trimmed = name->value_or(QString()).trimmed();
  if (trimmed.isEmpty()) return common::fail(ApiError::of(400, "emojis.name_required"));
  if (!valid_name(trimmed)) {
    return common::fail(ApiError::of(400, "emojis.name_invalid", {{"maxLength", kNameMaxLength}}));
  }
  return trimmed;
}

db::DbResult<bool> name_taken(db::Database& database, const QString& server_id, const QString& name,
                              const QString& except_id = {}) {
  auto query = database.exec(
      "SELECT 1 FROM custom_emojis WHERE server_id = ? AND name = ? COLLATE NOCASE AND id <> ?",
      {server_id, name, except_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

Checked<QString> emoji_of(AdminContext& context, const Standing& standing,
                          const RequestContext& request) {
  const QString id = request.param("emojiId").toLower();
  auto query = context.database.exec("SELECT 1 FROM custom_emojis WHERE server_id = ? AND id = ?",
                                     {standing.server.id, id});
  if (!query) return common::fail(internal(query.error()));
  if (!query->next()) return common::fail(ApiError::of(404, "emojis.not_found"));
  return id;
}

}  // namespace

bool valid_name(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{2,32}$"));
  return pattern.match(name).hasMatch();
}

db::DbResult<QString> insert_emoji(db::Database& database, const QString& server_id,
                                   const QString& name, const QString& object_key,
                                   const QString& image_url, bool animated,
                                   const QString& creator_id, qint64 created_at) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  auto inserted = database.exec(
      "INSERT INTO custom_emojis (id, server_id, name, object_key, image_url, is_animated, "
      "creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {id, server_id, name, object_key, image_url, animated ? 1 : 0, creator_id, created_at});
  if (!inserted) return common::fail(inserted.error());
  return id;
}

void add_emoji_routes(http::Router& router, AdminContext& context) {
  using http::Method;

  servers::add_server_call(
      router, context, Method::get, "/api/servers/{serverId}/emojis",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        auto own = context.database.exec(
            kEmojiSelect + "WHERE e.server_id = ? ORDER BY lower(e.name), e.id",
            {standing.server.id});
        if (!own) return internal(own.error());
        QJsonArray emojis;
        while (own->next()) emojis.append(emoji_from(*own, false));
        if (standing.may(Permission::UseExternalEmoji)) {
          auto external = context.database.exec(
              kEmojiSelect +
                  "JOIN server_members m ON m.server_id = e.server_id AND m.user_id = ? "
                  "WHERE e.server_id <> ? ORDER BY lower(s.name), lower(e.name), e.id",
              {standing.grants.user_id, standing.server.id});
          if (!external) return internal(external.error());
          while (external->next()) emojis.append(emoji_from(*external, true));
        }
        return Response::json(emojis);
      });

  router.add(Method::get, "/api/users/me/emojis", http::Access::user,
             [&context](const RequestContext& request) -> Outcome {
               auto query = context.database.exec(
                   kEmojiSelect +
                       "JOIN server_members m ON m.server_id = e.server_id AND m.user_id = ? "
                       "ORDER BY lower(s.name), lower(e.name), e.id",
                   {request.principal().user_id});
               if (!query) return internal(query.error());
               QJsonArray emojis;
               while (query->next()) emojis.append(emoji_from(*query, false));
               return Response::json(emojis);
             });

  servers::add_server_call(
      router, context, Method::post, "/api/servers/{serverId}/emojis/upload-session",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
        return servers::picture_session(context, standing, request, storage::Purpose::emoji,
                                        "emojis.image_invalid");
      });

  servers::add_server_call(
      router, context, Method::post, "/api/servers/{serverId}/emojis",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        auto name = name_from(*body);
        if (!name) return name.error();
        auto key = http::JsonFields(*body).required_string(
            "objectKey", http::errors::invalid_request("required", "objectKey"));
        if (!key) return key.error();
        auto animated = http::JsonFields(*body).optional_bool("isAnimated");
        if (!animated) return animated.error();
        auto count = context.database.exec("SELECT COUNT(*) FROM custom_emojis WHERE server_id = ?",
                                           {standing.server.id});
        if (!count) return internal(count.error());
        if (count->next() && count->value(0).toInt() >= kEmojisPerServer) {
          return ApiError::of(400, "emojis.limit_reached", {{"limit", kEmojisPerServer}});
        }
        auto taken = name_taken(context.database, standing.server.id, *name);
        if (!taken) return internal(taken.error());
        if (*taken) return ApiError::of(409, "emojis.name_taken");
        // The storage checked the type and size against the emoji limits at the session.
        const auto image =
            servers::finished_upload(context, standing, *key, storage::Purpose::emoji);
        if (!image) return ApiError::of(400, "emojis.image_invalid");
        auto id = insert_emoji(context.database, standing.server.id, *name, *key,
                               context.storage.public_url(*key),
                               animated->value_or(false) || image->content_type == u"image/gif" ||
                                   image->file_name.endsWith(".gif", Qt::CaseInsensitive),
                               standing.grants.user_id, context.clock.now_millis());
        if (!id) return internal(id.error());
        auto query = context.database.exec(kEmojiSelect + "WHERE e.id = ?", {*id});
        if (!query) return internal(query.error());
        if (!query->next()) return http::errors::internal("the emoji is gone");
        return Response::json(emoji_from(*query, false), 201);
      });

  servers::add_server_call(
      router, context, Method::patch, "/api/servers/{serverId}/emojis/{emojiId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
        auto id = emoji_of(context, standing, request);
        if (!id) return id.error();
        auto body = request.json_object();
        if (!body) return body.error();
        auto name = name_from(*body);
        if (!name) return name.error();
        auto taken = name_taken(context.database, standing.server.id, *name, *id);
        if (!taken) return internal(taken.error());
        if (*taken) return ApiError::of(409, "emojis.name_taken");
        if (auto updated = context.database.exec("UPDATE custom_emojis SET name = ? WHERE id = ?",
                                                 {*name, *id});
            !updated) {
          return internal(updated.error());
        }
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/emojis/{emojiId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageCustomEmoji)) return servers::forbidden();
        auto id = emoji_of(context, standing, request);
        if (!id) return id.error();
        if (auto deleted = context.database.exec("DELETE FROM custom_emojis WHERE id = ?", {*id});
            !deleted) {
          return internal(deleted.error());
        }
        return Response::empty(204);
      });
}

std::optional<messages::CustomEmojiRef> find_emoji(db::Database& database,
                                                   const QString& emoji_id) {
  auto query = database.exec(
      "SELECT id, server_id, name, image_url, is_animated FROM custom_emojis WHERE id = ?",
      {emoji_id.toLower()});
  if (!query || !query->next()) return std::nullopt;
  return messages::CustomEmojiRef{query->value(0).toString(), query->value(1).toString(),
                                  query->value(2).toString(), query->value(3).toString(),
                                  query->value(4).toInt() != 0};
}

}  // namespace mirvest::service::emojis
