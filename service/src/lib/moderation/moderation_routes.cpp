/*
 * Serves the HTTP calls with which a server's moderators change members and read the ban list and
 * the log. A handler first settles whether the caller may act, then reads the request body if it
 * needs one. The handlers that write to the database do so through ModerationStore inside one
 * transaction, together with the log line. Voice rooms and connected clients are touched only
 * after the commit, so that nobody hears of a change that was not kept. The two list calls just
 * check the caller's permissions and return the store's JSON.
 */
#include "moderation/moderation_routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>

#include "db/transaction.h"
#include "http/json_fields.h"
#include "moderation/moderation_store.h"
#include "servers/server_calls.h"

namespace mirvest::service::moderation {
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
using servers::Target;

// Longer than any preset, short enough that the end time stays a sane date.
constexpr qint64 kMaxTimeoutMillis = 366LL * 24 * 3600 * 1000;
// Passed by read_log to log_json as the row limit, so older entries stay stored but are not
// returned.
constexpr int kLogEntriesShown = 500;

// Moderation also reaches into the voice rooms: flags, whereabouts and moves.
struct Context : AdminContext {
  // A reference, so the rooms must outlive the shared Context that add_moderation_routes hands to
  // the router.
  voice::VoiceRooms& rooms;
};

// The member of the path whom the caller may act on with `permission`.
Checked<Target> actionable(Context& context, const Standing& standing,
                           const RequestContext& request, Permission permission) {
  // The membership lookup comes first: if it fails, its own error is returned and the permission
  // is not looked at. On success `target` describes the member that may_act_on compares with the
  // caller's standing.
  MIRVEST_TRY(target, servers::member_target(context, standing, request.param("userId")));
  if (!servers::may_act_on(standing, *target, permission)) {
    return common::fail(servers::forbidden());
  }
  return *target;
}

// A line of the moderation log by the caller, inside the caller's transaction.
common::Status<db::DbError> log_action(Context& context, const Standing& standing,
                                       const QString& action, const QString& target_id,
                                       const std::optional<QString>& reason = std::nullopt) {
  // The actor is the caller, taken from the grants and not from the request. The braces fill
  // LogEntry in the order action, actor, target, reason, so the order matters: both ids are plain
  // strings and a swap would compile.
  return ModerationStore(context.database)
      .log_action(standing.server.id, {action, standing.grants.user_id, target_id, reason},
                  context.clock.now_millis());
}

// Reads a required boolean from the JSON body. optional_bool gives a result that holds an
// optional: the first layer carries a read error, the second says whether the field was present,
// hence the double dereference at the end. An absent field is refused rather than taken as false,
// since false here means switching the flag off.
Checked<bool> flag_from(const RequestContext& request, const QString& field) {
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(flag, http::JsonFields(*body).optional_bool(field));
  if (!flag->has_value()) return common::fail(http::errors::invalid_request("required", field));
  return **flag;
}

// Sends the event to one user, whatever servers they belong to. The payload is wrapped in an array
// of one element, as the hub takes the event's arguments as a list.
void send_to_member(Context& context, const QString& user_id, const QString& event,
                    const QJsonObject& payload) {
  context.hub.send_to_user(user_id, event, QJsonArray{payload});
}

// A flag of a member, switched by a moderator.
struct FlagAction {
  // Selects the column in set_flag and also decides, in switch_flag, whether the voice rooms are
  // told.
  MemberFlag flag;
  // Used twice: as the name of the boolean in the request body and as the key in the event sent
  // back to the member.
  const char* field;
  const char* event;  // to the member's own connections; empty for none
  // The action names written to the log, picked by the new value of the flag, not by whether the
  // value changed: muting an already muted member logs another "mute".
  const char* logged_on;
  const char* logged_off;
};

// Unlike the text mute, this flag is also passed on to the voice rooms.
const FlagAction kMute{MemberFlag::muted, "isMuted", "ServerMuteStateChanged", "mute", "unmute"};
const FlagAction kTextMute{MemberFlag::text_muted, "isTextMuted", "ServerTextMuteStateChanged",
                           "text_mute", "text_unmute"};
// The empty event name makes switch_flag skip the direct message, so a deafened member is reached
// only through the rooms and the server-wide ServerMembersChanged.
const FlagAction kDeafen{MemberFlag::deafened, "isDeafened", "", "deafen", "undeafen"};

// Turns the body into an end time in epoch milliseconds. Exactly one of "durationMinutes" and
// "untilUtc" must be given, and every refusal yields the same 400 error. With now = 1000000 and a
// duration of 10, the end is 1000000 + 10 * 60000 = 1600000.
Checked<qint64> timeout_end(const QJsonObject& body, qint64 now) {
  const ApiError invalid = ApiError::of(400, "moderation.timeout_duration_invalid");
  const QJsonValue duration = body.value("durationMinutes");
  const QJsonValue until = body.value("untilUtc");
  // A JSON null counts as not given, so a client may send both keys with one of them null.
  const bool has_duration = !duration.isUndefined() && !duration.isNull();
  const bool has_until = !until.isUndefined() && !until.isNull();
  // Equal means both were given or neither was, and either case leaves the end time undecided.
  if (has_duration == has_until) return common::fail(invalid);
  qint64 end = 0;
  if (has_duration) {
    // A value that is not a number becomes -1 here and fails the range test.
    const double minutes = duration.toDouble(-1);
    // Whole minutes only, from 1 up to 527040, which is 366 days: 527040 * 60000 equals the limit
    // and passes, 527041 does not. The product is compared as a double, before the cast to qint64
    // below, so a huge number is refused instead of overflowing the cast.
    if (!duration.isDouble() || minutes < 1 || minutes != std::floor(minutes) ||
        minutes * 60000 > kMaxTimeoutMillis) {
      return common::fail(invalid);
    }
    end = now + static_cast<qint64>(minutes) * 60000;
  } else {
    // toString gives an empty string for a JSON value of another type, which does not parse; the
    // isString test states the rule outright.
    const QDateTime parsed = QDateTime::fromString(until.toString(), Qt::ISODateWithMs);
    if (!until.isString() || !parsed.isValid()) return common::fail(invalid);
    end = parsed.toMSecsSinceEpoch();
    // An end at or before now is refused. The first test must precede the subtraction's limit,
    // since a past end gives a negative difference that the limit alone would let through.
    if (end <= now || end - now > kMaxTimeoutMillis) return common::fail(invalid);
  }
  return end;
}

// Holding any one of these permissions is enough to read the bans and the log, so someone who may
// only mute also sees bans and timeouts. The acting rule is not used, because no single member is
// the target.
bool may_read_moderation(const Standing& standing) {
  for (Permission permission :
       {Permission::ManageRoles, Permission::KickMembers, Permission::MuteMembers,
        Permission::BanMembers, Permission::TimeoutMembers}) {
    if (standing.may(permission)) return true;
  }
  return false;
}

// Shared body of the three flag routes; FlagAction supplies everything that differs. All three
// need MuteMembers, deafening included. The column update and the log line are committed together,
// then the rooms, the member and the server are told, in that order.
Outcome switch_flag(Context& context, const Standing& standing, const RequestContext& request,
                    const FlagAction& action) {
  MIRVEST_TRY(target, actionable(context, standing, request, Permission::MuteMembers));
  MIRVEST_TRY(flag, flag_from(request, action.field));
  // Opened only after the checks and the body have passed, so a refused request starts no
  // transaction. The error returns below leave before commit.
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  if (auto updated = ModerationStore(context.database)
                         .set_flag(standing.server.id, target->user_id, action.flag, *flag);
      !updated) {
    return internal(updated.error());
  }
  if (auto logged = log_action(context, standing, *flag ? action.logged_on : action.logged_off,
                               target->user_id);
      !logged) {
    return internal(logged.error());
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  // set_moderation takes the mute and the deafen state as two optionals; the one this call does
  // not concern is passed as nullopt. A text mute matches neither branch, as it has no part in
  // voice.
  if (action.flag == MemberFlag::muted) {
    context.rooms.set_moderation(standing.server.id, target->user_id, *flag, std::nullopt);
  } else if (action.flag == MemberFlag::deafened) {
    context.rooms.set_moderation(standing.server.id, target->user_id, std::nullopt, *flag);
  }
  // Tests the first character, which is the terminating zero for an empty name. The pointer itself
  // must therefore not be null.
  if (*action.event) {
    send_to_member(
        context, target->user_id, action.event,
        {{"serverId", standing.server.id}, {"userId", target->user_id}, {action.field, *flag}});
  }
  servers::notify_server(context, standing.server.id, "ServerMembersChanged");
  return Response::empty(204);
}

Outcome set_muted(Context& context, const Standing& standing, const RequestContext& request) {
  return switch_flag(context, standing, request, kMute);
}

Outcome set_text_muted(Context& context, const Standing& standing, const RequestContext& request) {
  return switch_flag(context, standing, request, kTextMute);
}

Outcome set_deafened(Context& context, const Standing& standing, const RequestContext& request) {
  return switch_flag(context, standing, request, kDeafen);
}

// Sets or replaces the member's timeout. The end is fixed from the clock before the transaction
// starts, and that same value goes into the column and the event. A later call simply overwrites
// the earlier end, so it can shorten a timeout as well as extend it.
Outcome time_out(Context& context, const Standing& standing, const RequestContext& request) {
  MIRVEST_TRY(target, actionable(context, standing, request, Permission::TimeoutMembers));
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(end, timeout_end(*body, context.clock.now_millis()));
  MIRVEST_TRY(reason, servers::reason_from(*body));
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  if (auto updated =
          ModerationStore(context.database).set_timeout(standing.server.id, target->user_id, *end);
      !updated) {
    return internal(updated.error());
  }
  if (auto logged = log_action(context, standing, "timeout", target->user_id, *reason); !logged) {
    return internal(logged.error());
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  // A timeout also stops voice.
  context.voice.leave_server(standing.server.id, target->user_id);
  // The end is sent as ISO text here, while the store keeps milliseconds. clear_timeout sends the
  // same keys with a null end.
  const QJsonObject payload{{"serverId", standing.server.id},
                            {"userId", target->user_id},
                            {"timedOutUntil", common::iso_time(*end)}};
  servers::notify_server(context, standing.server.id, "ServerTimeoutStateChanged", payload);
  send_to_member(context, target->user_id, "ServerTimeoutStateChanged", payload);
  return Response::empty(204);
}

// Repeating this call is harmless: with no timeout set it still answers 204 and sends the events,
// but writes no log line.
Outcome clear_timeout(Context& context, const Standing& standing, const RequestContext& request) {
  MIRVEST_TRY(target, actionable(context, standing, request, Permission::TimeoutMembers));
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  auto cleared =
      ModerationStore(context.database).clear_timeout(standing.server.id, target->user_id);
  if (!cleared) return internal(cleared.error());
  // The store reports whether a value was really removed. Without this test each repeated request
  // would add a "timeout_cleared" entry for nothing.
  if (*cleared) {
    if (auto logged = log_action(context, standing, "timeout_cleared", target->user_id); !logged) {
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
}

// Bans by user id, whether or not the user is a member. Banning someone already banned is allowed
// and replaces the reason, with a new log line. The ban, the removal of the member and the log
// line share one transaction, so a failure in one does not leave a banned user still listed as a
// member.
Outcome ban(Context& context, const Standing& standing, const RequestContext& request) {
  ModerationStore store(context.database);
  // A ban may also keep out someone who is not (or no longer) a member.
  const QString user_id = request.param("userId").toLower();
  Target target{user_id, 0, user_id == standing.server.owner_id};
  auto member = servers::member_target(context, standing, user_id);
  if (member) {
    // A real member brings their own standing, which replaces the assumed one before the
    // permission check.
    target = *member;
  } else if (member.error().status != 404) {
    // Only a 404 means "not a member". Another failure, such as a database error, must not be read
    // as permission to go on with the assumed target.
    return member.error();
  } else {
    // A malformed id is answered like an unknown account, without asking the database.
    if (!servers::is_uuid(user_id)) return ApiError::of(404, "moderation.member_not_found");
    MIRVEST_TRY_AS(known, internal, store.account_exists(user_id));
    if (!*known) return ApiError::of(404, "moderation.member_not_found");
  }
  // Checked after both paths have met, so the acting rule covers members and outsiders alike.
  if (!servers::may_act_on(standing, target, Permission::BanMembers)) {
    return servers::forbidden();
  }
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(reason, servers::reason_from(*body));
  MIRVEST_TRY(active, http::JsonFields(*body).optional_bool("isActive"));
  // This route only imposes bans: "isActive" may be absent or true, while false is refused instead
  // of being ignored. Lifting is the DELETE call on the same path.
  if (active->has_value() && !**active) {
    return http::errors::invalid_request("unsupported", "isActive");
  }
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  if (auto banned = store.ban(standing.server.id, user_id, standing.grants.user_id, *reason,
                              context.clock.now_millis());
      !banned) {
    return internal(banned.error());
  }
  if (auto removed = servers::remove_member(context, standing.server.id, user_id); !removed) {
    return internal(removed.error());
  }
  if (auto logged = log_action(context, standing, "ban", user_id, *reason); !logged) {
    return internal(logged.error());
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  const QJsonObject payload{
      {"serverId", standing.server.id}, {"userId", user_id}, {"isActive", true}};
  // The banned user gets the event directly, so word reaches them without relying on the
  // server-wide notice after their removal.
  send_to_member(context, user_id, "ServerBanStateChanged", payload);
  servers::notify_server(context, standing.server.id, "ServerBanStateChanged", payload);
  servers::notify_server(context, standing.server.id, "ServerMembersChanged");
  return Response::empty(204);
}

// Needs BanMembers alone and does not go through actionable, since a banned user is normally no
// member and the membership lookup would refuse them.
Outcome lift_ban(Context& context, const Standing& standing, const RequestContext& request) {
  if (!standing.may(Permission::BanMembers)) return servers::forbidden();
  const QString user_id = request.param("userId").toLower();
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  MIRVEST_TRY_AS(lifted, internal,
                 ModerationStore(context.database)
                     .lift_ban(standing.server.id, user_id, standing.grants.user_id,
                               context.clock.now_millis()));
  // Returns before the log line and the commit, so lifting a ban that does not exist leaves no
  // trace. A second identical request therefore gets 404.
  if (!*lifted) return ApiError::of(404, "moderation.ban_not_found");
  if (auto logged = log_action(context, standing, "ban_lifted", user_id); !logged) {
    return internal(logged.error());
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  const QJsonObject payload{
      {"serverId", standing.server.id}, {"userId", user_id}, {"isActive", false}};
  servers::notify_server(context, standing.server.id, "ServerBanStateChanged", payload);
  return Response::empty(204);
}

// Removes the member without leaving a ban row, so unlike ban it does nothing here to keep them
// from coming back.
Outcome kick(Context& context, const Standing& standing, const RequestContext& request) {
  MIRVEST_TRY(target, actionable(context, standing, request, Permission::KickMembers));
  db::Transaction transaction(context.database);
  if (!transaction.started()) return http::errors::internal("cannot start a transaction");
  if (auto removed = servers::remove_member(context, standing.server.id, target->user_id);
      !removed) {
    return internal(removed.error());
  }
  if (auto logged = log_action(context, standing, "kick", target->user_id); !logged) {
    return internal(logged.error());
  }
  if (auto committed = transaction.commit(); !committed) return internal(committed.error());
  // The target's id was copied into `target` before the removal, so it can still be used to
  // address them now.
  send_to_member(context, target->user_id, "ServerRemoved", {{"serverId", standing.server.id}});
  servers::notify_server(context, standing.server.id, "ServerMembersChanged");
  return Response::empty(204);
}

// Asks a member's client to change voice channel; nothing is stored or logged. A 204 means the
// request was sent, not that the member has arrived.
Outcome move_to_voice_channel(Context& context, const Standing& standing,
                              const RequestContext& request) {
  MIRVEST_TRY(target, servers::member_target(context, standing, request.param("userId")));
  // Callers may move themselves with the plain MoveMembers permission. Only for someone else does
  // the acting rule apply, which weighs the caller against the target.
  const bool self = target->user_id == standing.grants.user_id;
  if (self ? !standing.may(Permission::MoveMembers)
           : !servers::may_act_on(standing, *target, Permission::MoveMembers)) {
    return servers::forbidden();
  }
  MIRVEST_TRY(body, request.json_object());
  MIRVEST_TRY(channel_id, http::JsonFields(*body).required_string(
                              "channelId", http::errors::invalid_request("required", "channelId")));
  // Lower-cased once, so that the lookup and the comparison with the current channel below use the
  // same form.
  const QString id = channel_id->toLower();
  if (!servers::is_uuid(id)) return ApiError::of(404, "moderation.move_target_channel_not_found");
  // Looked up within this server, so a channel id belonging to another server is answered as not
  // found.
  MIRVEST_TRY_AS(channel, internal, context.servers.find_channel(standing.server.id, id));
  if (!channel->has_value()) return ApiError::of(404, "moderation.move_target_channel_not_found");
  if ((*channel)->type != u"voice")
    return ApiError::of(400, "moderation.move_target_channel_invalid");
  const auto location = context.rooms.location_of(target->user_id);
  // Being in voice on a different server counts as not being in voice here; otherwise a moderator
  // could pull members out of rooms they have no say over.
  if (!location || location->server_id != standing.server.id) {
    return ApiError::of(409, "moderation.move_target_member_not_in_voice");
  }
  // A move to the channel the member is already in would only make the client leave and rejoin, so
  // it is refused.
  if (location->channel_id == id)
    return ApiError::of(400, "moderation.move_target_channel_invalid");
  // The member's client leaves and joins; the join checks their rights in the channel.
  send_to_member(context, target->user_id, "VoiceChannelMoveRequested",
                 {{"serverId", standing.server.id},
                  {"fromChannelId", location->channel_id},
                  {"toChannelId", id}});
  // Told only after every check has passed and the event has gone out, so a refused move does not
  // reach the rooms.
  context.rooms.move_requested(target->user_id);
  return Response::empty(204);
}

Outcome list_bans(Context& context, const Standing& standing, const RequestContext&) {
  if (!may_read_moderation(standing)) return servers::forbidden();
  MIRVEST_TRY_AS(bans, internal, ModerationStore(context.database).bans_json(standing.server.id));
  return Response::json(*bans);
}

Outcome read_log(Context& context, const Standing& standing, const RequestContext&) {
  if (!may_read_moderation(standing)) return servers::forbidden();
  MIRVEST_TRY_AS(entries, internal,
                 ModerationStore(context.database).log_json(standing.server.id, kLogEntriesShown));
  return Response::json(*entries);
}

// Binds method and path to handler. Timeout and ban use one path each, with PUT to impose and
// DELETE to lift. The handlers read "userId" by name, so renaming that placeholder here breaks
// them.
const servers::ServerRouteOf<Context> kRoutes[] = {
    {Method::put, "/api/servers/{serverId}/members/{userId}/mute", set_muted},
    {Method::put, "/api/servers/{serverId}/members/{userId}/text-mute", set_text_muted},
    {Method::put, "/api/servers/{serverId}/members/{userId}/deafen", set_deafened},
    {Method::put, "/api/servers/{serverId}/members/{userId}/timeout", time_out},
    {Method::delete_, "/api/servers/{serverId}/members/{userId}/timeout", clear_timeout},
    {Method::put, "/api/servers/{serverId}/members/{userId}/ban", ban},
    {Method::delete_, "/api/servers/{serverId}/members/{userId}/ban", lift_ban},
    {Method::delete_, "/api/servers/{serverId}/members/{userId}", kick},
    {Method::put, "/api/servers/{serverId}/members/{userId}/voice-channel", move_to_voice_channel},
    {Method::get, "/api/servers/{serverId}/bans", list_bans},
    {Method::get, "/api/servers/{serverId}/moderation/logs", read_log},
};

}  // namespace

// Copies the AdminContext into a shared Context that also carries the rooms, and registers the
// whole table with it. The copy means that later changes to the caller's own AdminContext members
// are not seen by these handlers.
void add_moderation_routes(http::Router& router, AdminContext& context, voice::VoiceRooms& rooms) {
  servers::add_server_calls(router, std::make_shared<Context>(Context{context, rooms}), kRoutes);
}

}  // namespace mirvest::service::moderation
