#include "invites/invite_routes.h"

#include <QJsonArray>
#include <QUuid>
#include <cmath>

#include "common/secrets.h"
#include "db/transaction.h"
#include "http/json_fields.h"
#include "moderation/moderation_routes.h"

namespace mirvest::service::invites {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::internal;
using servers::Permission;
using servers::Standing;

constexpr int kCodeLength = 8;

// Letters and digits only, so that a code survives every link form the client parses.
QString new_code() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString code;
  while (code.size() < kCodeLength) {
    for (const char byte : common::random_bytes(16)) {
      const auto value = static_cast<unsigned char>(byte);
      if (value >= 248) continue;  // 248 = 4 * 62: keeps every letter equally likely
      code.append(QLatin1Char(kAlphabet[value % 62]));
      if (code.size() == kCodeLength) break;
    }
  }
  return code;
}

QJsonValue int_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toLongLong());
}

QJsonValue time_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

const QString kInviteSelect = QStringLiteral(
    "SELECT i.id, i.code, u.display_name, i.expires_at, i.max_uses, i.use_count, i.created_at "
    "FROM server_invites i LEFT JOIN users u ON u.id = i.creator_id ");

QJsonObject invite_from(const QSqlQuery& row) {
  return {
      {"id", row.value(0).toString()},
      {"code", row.value(1).toString()},
      {"creatorDisplayName",
       row.value(2).isNull() ? QJsonValue() : QJsonValue(row.value(2).toString())},
      {"expiresAt", time_or_null(row.value(3))},
      {"maxUses", int_or_null(row.value(4))},
      {"useCount", row.value(5).toLongLong()},
      {"createdAt", common::iso_time(row.value(6).toLongLong())},
  };
}

struct InviteRow {
  QString id;
  QString server_id;
  std::optional<qint64> expires_at;
  std::optional<qint64> max_uses;
  qint64 use_count = 0;
};

db::DbResult<std::optional<InviteRow>> find_by_code(db::Database& database, const QString& code) {
  auto query = database.exec(
      "SELECT id, server_id, expires_at, max_uses, use_count FROM server_invites WHERE code = ?",
      {code});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<InviteRow>();
  InviteRow row;
  row.id = query->value(0).toString();
  row.server_id = query->value(1).toString();
  if (!query->value(2).isNull()) row.expires_at = query->value(2).toLongLong();
  if (!query->value(3).isNull()) row.max_uses = query->value(3).toLongLong();
  row.use_count = query->value(4).toLongLong();
  return std::optional<InviteRow>(row);
}

}  // namespace

common::Result<QJsonObject, ApiError> create_invite(AdminContext& context, const QString& server_id,
                                                    const QString& creator_id,
                                                    std::optional<qint64> expires_at,
                                                    std::optional<qint64> max_uses) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  for (int attempt = 0;; ++attempt) {
    auto inserted = context.database.exec(
        "INSERT INTO server_invites (id, server_id, code, creator_id, expires_at, max_uses, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {id, server_id, new_code(), creator_id,
         expires_at ? QVariant(*expires_at) : QVariant(QMetaType(QMetaType::LongLong)),
         max_uses ? QVariant(*max_uses) : QVariant(QMetaType(QMetaType::LongLong)),
         context.clock.now_millis()});
    if (inserted) break;
    // A clash of codes is astronomically rare; anything else is a real failure.
    if (attempt == 3) return common::fail(internal(inserted.error()));
  }
  auto query = context.database.exec(kInviteSelect + "WHERE i.id = ?", {id});
  if (!query) return common::fail(internal(query.error()));
  if (!query->next()) return common::fail(http::errors::internal("the invite is gone"));
  return invite_from(*query);
}

void add_invite_routes(http::Router& router, AdminContext& context) {
  using http::Method;

  servers::add_server_call(
      router, context, Method::post, "/api/servers/{serverId}/invites",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::CreateInvites)) return servers::forbidden();
        auto body = request.json_object();
        if (!body) return body.error();
        auto unlimited = http::JsonFields(*body).optional_bool("isUnlimited");
        if (!unlimited) return unlimited.error();
        const bool permanent = unlimited->value_or(false);
        const QJsonValue hours = body->value("expiresInHours");
        const bool has_hours = !hours.isUndefined() && !hours.isNull();
        if (permanent) {
          if (has_hours) return ApiError::of(400, "invites.expiry_invalid");
          if (!standing.may(Permission::ManageInvites)) return servers::forbidden();
        } else if (has_hours && (!hours.isDouble() || hours.toDouble() != 24)) {
          return ApiError::of(400, "invites.expiry_invalid");
        }
        std::optional<qint64> max_uses;
        const QJsonValue uses = body->value("maxUses");
        if (!uses.isUndefined() && !uses.isNull()) {
          const double value = uses.toDouble(-1);
          if (!uses.isDouble() || value < 0 || value != std::floor(value) ||
              value > kMaxUsesLimit) {
            return ApiError::of(400, "invites.max_uses_invalid", {{"max", kMaxUsesLimit}});
          }
          if (value > 0) max_uses = static_cast<qint64>(value);  // 0 means no limit
        }
        const qint64 now = context.clock.now_millis();
        auto invite = create_invite(
            context, standing.server.id, standing.grants.user_id,
            permanent ? std::nullopt : std::optional(now + kInviteLifetimeSeconds * 1000),
            max_uses);
        if (!invite) return invite.error();
        return Response::json(*invite, 201);
      });

  servers::add_server_call(
      router, context, Method::get, "/api/servers/{serverId}/invites",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        if (!standing.may(Permission::ManageInvites)) return servers::forbidden();
        auto query = context.database.exec(
            kInviteSelect + "WHERE i.server_id = ? ORDER BY i.created_at DESC, i.rowid DESC",
            {standing.server.id});
        if (!query) return internal(query.error());
        QJsonArray invites;
        while (query->next()) invites.append(invite_from(*query));
        return Response::json(invites);
      });

  servers::add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/invites/{inviteId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::ManageInvites)) return servers::forbidden();
        auto deleted =
            context.database.change("DELETE FROM server_invites WHERE server_id = ? AND id = ?",
                                    {standing.server.id, request.param("inviteId").toLower()});
        if (!deleted) return internal(deleted.error());
        if (*deleted == 0) return ApiError::of(404, "invites.not_found");
        return Response::empty(204);
      });

  router.add(Method::get, "/api/invites/{code}", http::Access::user,
             [&context](const RequestContext& request) -> Outcome {
               auto invite = find_by_code(context.database, request.param("code"));
               if (!invite) return internal(invite.error());
               if (!invite->has_value()) return ApiError::of(404, "invites.not_found");
               auto server = context.servers.find((*invite)->server_id);
               if (!server) return internal(server.error());
               if (!server->has_value()) return ApiError::of(404, "invites.server_not_found");
               const InviteRow& row = **invite;
               return Response::json(QJsonObject{
                   {"serverId", (*server)->id},
                   {"serverName", (*server)->name},
                   {"serverIconUrl",
                    (*server)->icon_url ? QJsonValue(*(*server)->icon_url) : QJsonValue()},
                   {"memberCount", (*server)->member_count},
                   {"expiresAt",
                    row.expires_at ? QJsonValue(common::iso_time(*row.expires_at)) : QJsonValue()},
                   {"maxUses", row.max_uses ? QJsonValue(*row.max_uses) : QJsonValue()},
                   {"useCount", row.use_count},
               });
             });

  router.add(
      Method::post, "/api/invites/{code}/join", http::Access::user,
      [&context](const RequestContext& request) -> Outcome {
        const QString user_id = request.principal().user_id;
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        auto invite = find_by_code(context.database, request.param("code"));
        if (!invite) return internal(invite.error());
        if (!invite->has_value()) return ApiError::of(404, "invites.not_found");
        const InviteRow& row = **invite;
        auto member = context.servers.is_member(row.server_id, user_id);
        if (!member) return internal(member.error());
        // A member following an old link is sent to the server whatever the invite's state.
        if (*member) return ApiError::of(409, "invites.already_member");
        auto banned = moderation::is_banned(context.database, row.server_id, user_id);
        if (!banned) return internal(banned.error());
        if (*banned) return ApiError::of(403, "invites.server_banned");
        if (row.expires_at && *row.expires_at <= context.clock.now_millis()) {
          return ApiError::of(410, "invites.expired");
        }
        if (row.max_uses && row.use_count >= *row.max_uses) {
          return ApiError::of(410, "invites.max_uses_exceeded");
        }
        if (auto added = context.servers.add_member(row.server_id, user_id); !added) {
          return internal(added.error());
        }
        if (auto used = context.database.exec(
                "UPDATE server_invites SET use_count = use_count + 1 WHERE id = ?", {row.id});
            !used) {
          return internal(used.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        servers::notify_server(context, row.server_id, "ServerMembersChanged");
        auto standing = servers::standing_in(context, row.server_id, user_id);
        if (!standing) return standing.error();
        return Response::json(servers::server_json(standing->server, standing->permissions));
      });
}

}  // namespace mirvest::service::invites
