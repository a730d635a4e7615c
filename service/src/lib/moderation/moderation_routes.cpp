#include "moderation/moderation_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>
#include <cmath>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::moderation {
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
using servers::Target;

// Longer than any preset, short enough that the end time stays a sane date.
constexpr qint64 kMaxTimeoutMillis = 366LL * 24 * 3600 * 1000;

QJsonValue time_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

QJsonValue text_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// The member of the path whom the caller may act on with `permission`.
Checked<Target> actionable(AdminContext& context, const Standing& standing,
                           const RequestContext& request, Permission permission) {
  auto target = servers::member_target(context, standing, request.param("userId"));
  if (!target) return common::fail(target.error());
  if (!servers::may_act_on(standing, *target, permission)) {
    return common::fail(servers::forbidden());
  }
  return *target;
}

Checked<bool> flag_from(const RequestContext& request, const QString& field) {
  auto body = request.json_object();
  if (!body) return common::fail(body.error());
  auto flag = http::JsonFields(*body).optional_bool(field);
  if (!flag) return common::fail(flag.error());
  if (!flag->has_value()) return common::fail(http::errors::invalid_request("required", field));
  return **flag;
}

void send_to_member(AdminContext& context, const QString& user_id, const QString& event,
                    const QJsonObject& payload) {
  context.hub.send_to_user(user_id, event, QJsonArray{payload});
}

// A flag column of server_members, switched by a moderator.
struct FlagAction {
  const char* path;
  const char* field;
  const char* column;
  const char* event;  // to the member's own connections; empty for none
  const char* logged_on;
  const char* logged_off;
};

const FlagAction kFlagActions[] = {
    {"mute", "isMuted", "is_muted", "ServerMuteStateChanged", "mute", "unmute"},
    {"text-mute", "isTextMuted", "is_text_muted", "ServerTextMuteStateChanged", "text_mute",
     "text_unmute"},
    {"deafen", "isDeafened", "is_deafened", "", "deafen", "undeafen"},
};

Checked<qint64> timeout_end(const QJsonObject& body, qint64 now) {
  const ApiError invalid = ApiError::of(400, "moderation.timeout_duration_invalid");
  const QJsonValue duration = body.value("durationMinutes");
  const QJsonValue until = body.value("untilUtc");
  const bool has_duration = !duration.isUndefined() && !duration.isNull();
  const bool has_until = !until.isUndefined() && !until.isNull();
  if (has_duration == has_until) return common::fail(invalid);
  qint64 end = 0;
  if (has_duration) {
    const double minutes = duration.toDouble(-1);
    if (!duration.isDouble() || minutes < 1 || minutes != std::floor(minutes) ||
        minutes * 60000 > kMaxTimeoutMillis) {
      return common::fail(invalid);
    }
    end = now + static_cast<qint64>(minutes) * 60000;
  } else {
    const QDateTime parsed = QDateTime::fromString(until.toString(), Qt::ISODateWithMs);
    if (!until.isString() || !parsed.isValid()) return common::fail(invalid);
    end = parsed.toMSecsSinceEpoch();
    if (end <= now || end - now > kMaxTimeoutMillis) return common::fail(invalid);
  }
  return end;
}

bool may_read_moderation(const Standing& standing) {
  for (Permission permission :
       {Permission::ManageRoles, Permission::KickMembers, Permission::MuteMembers,
        Permission::BanMembers, Permission::TimeoutMembers}) {
    if (standing.may(permission)) return true;
  }
  return false;
}

}  // namespace

db::DbResult<bool> is_banned(db::Database& database, const QString& server_id,
                             const QString& user_id) {
  auto query = database.exec(
      "SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ? AND lifted_at IS NULL",
      {server_id, user_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

void add_moderation_routes(http::Router& router, AdminContext& context) {
  using http::Method;

  for (const FlagAction& action : kFlagActions) {
    servers::add_server_call(
        router, context, Method::put,
        QStringLiteral("/api/servers/{serverId}/members/{userId}/") + action.path,
        [&context, action](const Standing& standing, const RequestContext& request) -> Outcome {
          auto target = actionable(context, standing, request, Permission::MuteMembers);
          if (!target) return target.error();
          auto flag = flag_from(request, action.field);
          if (!flag) return flag.error();
          db::Transaction transaction(context.database);
          if (!transaction.started()) return http::errors::internal("cannot start a transaction");
          // The column name is one of the fixed texts of kFlagActions.
          if (auto updated = context.database.exec(
                  QStringLiteral("UPDATE server_members SET %1 = ? WHERE server_id = ? AND "
                                 "user_id = ?")
                      .arg(QLatin1String(action.column)),
                  {*flag ? 1 : 0, standing.server.id, target->user_id});
              !updated) {
            return internal(updated.error());
          }
          if (auto logged = servers::log_action(context, standing.server.id,
                                                *flag ? action.logged_on : action.logged_off,
                                                standing.grants.user_id, target->user_id);
              !logged) {
            return internal(logged.error());
          }
          if (auto committed = transaction.commit(); !committed) {
            return internal(committed.error());
          }
          if (QByteArrayView(action.column) == "is_muted") {
            context.voice.set_moderation(standing.server.id, target->user_id, *flag, std::nullopt);
          } else if (QByteArrayView(action.column) == "is_deafened") {
            context.voice.set_moderation(standing.server.id, target->user_id, std::nullopt, *flag);
          }
          if (*action.event) {
            send_to_member(context, target->user_id, action.event,
                           {{"serverId", standing.server.id},
                            {"userId", target->user_id},
                            {action.field, *flag}});
          }
          servers::notify_server(context, standing.server.id, "ServerMembersChanged");
          return Response::empty(204);
        });
  }

  servers::add_server_call(
      router, context, Method::put, "/api/servers/{serverId}/members/{userId}/timeout",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto target = actionable(context, standing, request, Permission::TimeoutMembers);
        if (!target) return target.error();
        auto body = request.json_object();
        if (!body) return body.error();
        auto end = timeout_end(*body, context.clock.now_millis());
        if (!end) return end.error();
        auto reason = servers::reason_from(*body);
        if (!reason) return reason.error();
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        if (auto updated = context.database.exec(
                "UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?",
                {*end, standing.server.id, target->user_id});
            !updated) {
          return internal(updated.error());
        }
        if (auto logged = servers::log_action(context, standing.server.id, "timeout",
                                              standing.grants.user_id, target->user_id, *reason);
            !logged) {
          return internal(logged.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        // A timeout also stops voice.
        context.voice.leave_server(standing.server.id, target->user_id);
        const QJsonObject payload{{"serverId", standing.server.id},
                                  {"userId", target->user_id},
                                  {"timedOutUntil", common::iso_time(*end)}};
        servers::notify_server(context, standing.server.id, "ServerTimeoutStateChanged", payload);
        send_to_member(context, target->user_id, "ServerTimeoutStateChanged", payload);
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/members/{userId}/timeout",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto target = actionable(context, standing, request, Permission::TimeoutMembers);
        if (!target) return target.error();
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        auto changed = context.database.change(
            "UPDATE server_members SET timed_out_until = NULL WHERE server_id = ? AND user_id = ? "
            "AND timed_out_until IS NOT NULL",
            {standing.server.id, target->user_id});
        if (!changed) return internal(changed.error());
        if (*changed > 0) {
          if (auto logged = servers::log_action(context, standing.server.id, "timeout_cleared",
                                                standing.grants.user_id, target->user_id);
              !logged) {
            return internal(logged.error());
          }
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        const QJsonObject payload{{"serverId", standing.server.id},
                                  {"userId", target->user_id},
                                  {"timedOutUntil", QJsonValue()}};
        servers::notify_server(context, standing.server.id, "ServerTimeoutStateChanged", payload);
        send_to_member(context, target->user_id, "ServerTimeoutStateChanged", payload);
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::put, "/api/servers/{serverId}/members/{userId}/ban",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        // A ban may also keep out someone who is not (or no longer) a member.
        const QString user_id = request.param("userId").toLower();
        Target target{user_id, 0, user_id == standing.server.owner_id};
        auto member = servers::member_target(context, standing, user_id);
        if (member) {
          target = *member;
        } else if (member.error().status != 404) {
          return member.error();
        } else {
          if (!servers::is_uuid(user_id)) return ApiError::of(404, "moderation.member_not_found");
          auto known = context.database.exec("SELECT 1 FROM users WHERE id = ?", {user_id});
          if (!known) return internal(known.error());
          if (!known->next()) return ApiError::of(404, "moderation.member_not_found");
        }
        if (!servers::may_act_on(standing, target, Permission::BanMembers)) {
          return servers::forbidden();
        }
        auto body = request.json_object();
        if (!body) return body.error();
        auto reason = servers::reason_from(*body);
        if (!reason) return reason.error();
        auto active = http::JsonFields(*body).optional_bool("isActive");
        if (!active) return active.error();
        if (active->has_value() && !**active) {
          return http::errors::invalid_request("unsupported", "isActive");
        }
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        auto banned = is_banned(context.database, standing.server.id, user_id);
        if (!banned) return internal(banned.error());
        if (*banned) {
          if (auto updated = context.database.exec(
                  "UPDATE server_bans SET reason = ? WHERE server_id = ? AND user_id = ? AND "
                  "lifted_at IS NULL",
                  {servers::nullable_text(*reason), standing.server.id, user_id});
              !updated) {
            return internal(updated.error());
          }
        } else if (auto inserted = context.database.exec(
                       "INSERT INTO server_bans (id, server_id, user_id, actor_id, reason, "
                       "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                       {QUuid::createUuid().toString(QUuid::WithoutBraces), standing.server.id,
                        user_id, standing.grants.user_id, servers::nullable_text(*reason),
                        context.clock.now_millis()});
                   !inserted) {
          return internal(inserted.error());
        }
        if (auto removed = servers::remove_member(context, standing.server.id, user_id); !removed) {
          return internal(removed.error());
        }
        if (auto logged = servers::log_action(context, standing.server.id, "ban",
                                              standing.grants.user_id, user_id, *reason);
            !logged) {
          return internal(logged.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        const QJsonObject payload{
            {"serverId", standing.server.id}, {"userId", user_id}, {"isActive", true}};
        send_to_member(context, user_id, "ServerBanStateChanged", payload);
        servers::notify_server(context, standing.server.id, "ServerBanStateChanged", payload);
        servers::notify_server(context, standing.server.id, "ServerMembersChanged");
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/members/{userId}/ban",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        if (!standing.may(Permission::BanMembers)) return servers::forbidden();
        const QString user_id = request.param("userId").toLower();
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        auto lifted = context.database.change(
            "UPDATE server_bans SET lifted_at = ?, lifted_by = ? WHERE server_id = ? AND "
            "user_id = ? AND lifted_at IS NULL",
            {context.clock.now_millis(), standing.grants.user_id, standing.server.id, user_id});
        if (!lifted) return internal(lifted.error());
        if (*lifted == 0) return ApiError::of(404, "moderation.ban_not_found");
        if (auto logged = servers::log_action(context, standing.server.id, "ban_lifted",
                                              standing.grants.user_id, user_id);
            !logged) {
          return internal(logged.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        const QJsonObject payload{
            {"serverId", standing.server.id}, {"userId", user_id}, {"isActive", false}};
        servers::notify_server(context, standing.server.id, "ServerBanStateChanged", payload);
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::delete_, "/api/servers/{serverId}/members/{userId}",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto target = actionable(context, standing, request, Permission::KickMembers);
        if (!target) return target.error();
        db::Transaction transaction(context.database);
        if (!transaction.started()) return http::errors::internal("cannot start a transaction");
        if (auto removed = servers::remove_member(context, standing.server.id, target->user_id);
            !removed) {
          return internal(removed.error());
        }
        if (auto logged = servers::log_action(context, standing.server.id, "kick",
                                              standing.grants.user_id, target->user_id);
            !logged) {
          return internal(logged.error());
        }
        if (auto committed = transaction.commit(); !committed) return internal(committed.error());
        send_to_member(context, target->user_id, "ServerRemoved",
                       {{"serverId", standing.server.id}});
        servers::notify_server(context, standing.server.id, "ServerMembersChanged");
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::put, "/api/servers/{serverId}/members/{userId}/voice-channel",
      [&context](const Standing& standing, const RequestContext& request) -> Outcome {
        auto target = servers::member_target(context, standing, request.param("userId"));
        if (!target) return target.error();
        const bool self = target->user_id == standing.grants.user_id;
        if (self ? !standing.may(Permission::MoveMembers)
                 : !servers::may_act_on(standing, *target, Permission::MoveMembers)) {
          return servers::forbidden();
        }
        auto body = request.json_object();
        if (!body) return body.error();
        auto channel_id = http::JsonFields(*body).required_string(
            "channelId", http::errors::invalid_request("required", "channelId"));
        if (!channel_id) return channel_id.error();
        const QString id = channel_id->toLower();
        if (!servers::is_uuid(id))
          return ApiError::of(404, "moderation.move_target_channel_not_found");
        auto channel = context.servers.find_channel(standing.server.id, id);
        if (!channel) return internal(channel.error());
        if (!channel->has_value()) {
          return ApiError::of(404, "moderation.move_target_channel_not_found");
        }
        if ((*channel)->type != u"voice") {
          return ApiError::of(400, "moderation.move_target_channel_invalid");
        }
        const auto location = context.voice.location_of(target->user_id);
        if (!location || location->server_id != standing.server.id) {
          return ApiError::of(409, "moderation.move_target_member_not_in_voice");
        }
        if (location->channel_id == id) {
          return ApiError::of(400, "moderation.move_target_channel_invalid");
        }
        // The member's client leaves and joins; the join checks their rights in the channel.
        send_to_member(context, target->user_id, "VoiceChannelMoveRequested",
                       {{"serverId", standing.server.id},
                        {"fromChannelId", location->channel_id},
                        {"toChannelId", id}});
        context.voice.move_requested(target->user_id);
        return Response::empty(204);
      });

  servers::add_server_call(
      router, context, Method::get, "/api/servers/{serverId}/bans",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        if (!may_read_moderation(standing)) return servers::forbidden();
        auto query = context.database.exec(
            "SELECT b.id, b.user_id, u.username, u.display_name, a.display_name, b.reason, "
            "b.lifted_at IS NULL, b.created_at, b.lifted_at FROM server_bans b "
            "JOIN users u ON u.id = b.user_id LEFT JOIN users a ON a.id = b.actor_id "
            "WHERE b.server_id = ? ORDER BY b.created_at DESC, b.rowid DESC",
            {standing.server.id});
        if (!query) return internal(query.error());
        QJsonArray bans;
        while (query->next()) {
          bans.append(QJsonObject{
              {"id", query->value(0).toString()},
              {"userId", query->value(1).toString()},
              {"username", query->value(2).toString()},
              {"displayName", query->value(3).toString()},
              {"actorDisplayName", text_or_null(query->value(4))},
              {"reason", text_or_null(query->value(5))},
              {"isActive", query->value(6).toInt() != 0},
              {"createdAt", common::iso_time(query->value(7).toLongLong())},
              {"liftedAt", time_or_null(query->value(8))},
          });
        }
        return Response::json(bans);
      });

  servers::add_server_call(
      router, context, Method::get, "/api/servers/{serverId}/moderation/logs",
      [&context](const Standing& standing, const RequestContext&) -> Outcome {
        if (!may_read_moderation(standing)) return servers::forbidden();
        auto query = context.database.exec(
            "SELECT l.id, l.action_type, a.display_name, t.display_name, l.reason, l.created_at "
            "FROM moderation_logs l LEFT JOIN users a ON a.id = l.actor_id "
            "LEFT JOIN users t ON t.id = l.target_id WHERE l.server_id = ? "
            "ORDER BY l.seq DESC LIMIT 500",
            {standing.server.id});
        if (!query) return internal(query.error());
        QJsonArray entries;
        while (query->next()) {
          entries.append(QJsonObject{
              {"id", query->value(0).toString()},
              {"actionType", query->value(1).toString()},
              {"actorDisplayName", text_or_null(query->value(2))},
              {"targetDisplayName", text_or_null(query->value(3))},
              {"reason", text_or_null(query->value(4))},
              {"createdAt", common::iso_time(query->value(5).toLongLong())},
          });
        }
        return Response::json(entries);
      });
}

}  // namespace mirvest::service::moderation
