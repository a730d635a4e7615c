/*
 * Answers the HTTP calls for joining and leaving a voice channel and for reading a server's voice
 * state. A join passes through voice_channel(), which resolves the path's channel and the caller's
 * permissions, then checks type, permission and timeout before it touches the shared VoiceRooms
 * and signs a token. The voice state read filters the same rooms by the channels the caller can
 * see. add_voice_routes() binds the handlers to one shared context.
 */
#include "voice/voice_routes.h"

#include <QJsonArray>

#include "servers/server_calls.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::voice {
namespace {

using http::ApiError;
using http::Outcome;
using http::RequestContext;
using http::Response;
using servers::AdminContext;
using servers::Permission;

// The voice calls reach the rooms and the media server beside the server administration parts.
struct Context : AdminContext {
  // Held by reference, so the rooms must outlive the routes, while the media server settings below
  // are the routes' own copy.
  VoiceRooms& rooms;
  MediaServer media;
};

QJsonObject participant_json(const Participant& participant) {
  return {
      {"userId", participant.user_id},
      {"displayName", participant.display_name},
      {"avatarUrl", participant.avatar_url ? QJsonValue(*participant.avatar_url) : QJsonValue()},
      {"isMuted", participant.is_muted},
      {"isDeafened", participant.is_deafened},
  };
}

struct VoiceChannel {
  servers::Standing standing;
  servers::ChannelRecord channel;
  servers::PermissionSet permissions = 0;
};

// The voice channel of the path as the caller stands in it.
servers::Checked<VoiceChannel> voice_channel(AdminContext& context, const RequestContext& request) {
  const QString id = request.param("channelId").toLower();
  if (!servers::is_uuid(id)) return common::fail(ApiError::of(404, "voice.channel_not_found"));
  auto server_id = context.servers.server_of_channel(id);
  if (!server_id) return common::fail(servers::internal(server_id.error()));
  if (!server_id->has_value()) return common::fail(ApiError::of(404, "voice.channel_not_found"));
  MIRVEST_TRY(standing, servers::standing_in(context, **server_id, request.principal().user_id));
  auto channel = context.servers.find_channel(**server_id, id);
  if (!channel) return common::fail(servers::internal(channel.error()));
  if (!channel->has_value()) return common::fail(ApiError::of(404, "voice.channel_not_found"));
  auto permissions = context.servers.permissions_in(**server_id, id, standing->grants);
  if (!permissions) return common::fail(servers::internal(permissions.error()));
  // A channel the caller cannot see is answered as if it did not exist.
  if (!servers::holds(*permissions, Permission::ViewChannel)) {
    return common::fail(ApiError::of(404, "voice.channel_not_found"));
  }
  return VoiceChannel{*standing, **channel, *permissions};
}

// Nothing changes in the rooms until every check has passed, so a refused join leaves the user in
// the room they were in.
Outcome join(Context& context, const RequestContext& request) {
  MIRVEST_TRY(target, voice_channel(context, request));
  if (target->channel.type != u"voice") return ApiError::of(400, "voice.channel_type_invalid");
  if (!servers::holds(target->permissions, Permission::Connect)) return servers::forbidden();
  const QString user_id = request.principal().user_id;
  const QString server_id = target->standing.server.id;
  auto member = context.servers.voice_member(server_id, user_id);
  if (!member) return servers::internal(member.error());
  if (!member->has_value()) return ApiError::of(400, "voice.user_unavailable");
  // The comparison is strict and in milliseconds: a timeout until 5000 blocks at 4999 and no
  // longer blocks at 5000.
  if ((*member)->timed_out_until > context.clock.now_millis()) {
    return ApiError::of(403, "voice.join_blocked_by_timeout");
  }
  // The moderation flags come from the stored member, not from an earlier room entry, so a rejoin
  // refreshes them and a mute survives leaving and coming back.
  Participant self;
  self.user_id = user_id;
  self.display_name = (*member)->display_name;
  self.avatar_url = (*member)->avatar_url;
  self.is_muted = (*member)->is_muted;
  self.is_deafened = (*member)->is_deafened;

  RoomGrant grant;
  grant.room = target->channel.id;
  // Speak alone is not enough: a member who holds it but is deafened gets a token without the
  // microphone source. Screen sharing depends on Stream only and ignores both flags.
  grant.can_publish_microphone =
      servers::holds(target->permissions, Permission::Speak) && !self.is_muted && !self.is_deafened;
  grant.can_share_screen = servers::holds(target->permissions, Permission::Stream);

  QJsonArray others;
  // On a reconnect the caller is still listed in the room, so they are skipped here to keep them
  // out of their own list of others.
  for (const Participant& participant : context.rooms.participants(target->channel.id)) {
    if (participant.user_id != user_id) others.append(participant_json(participant));
  }
  // The stay number is left out because VoiceRooms assigns it. This step also takes the user out
  // of any other room or call.
  context.rooms.join({server_id, target->channel.id}, self);
  return Response::json(QJsonObject{
      {"url", context.media.url},
      {"token",
       room_token(context.media, user_id, self.display_name, grant, context.clock.now_seconds())},
      {"participants", others},
      {"canPublishMicrophone", grant.can_publish_microphone},
      {"canShareScreen", grant.can_share_screen},
  });
}

// Leaving is told after the fact and never refused: a room the user is not in is a no-op.
Outcome leave(Context& context, const RequestContext& request) {
  const QString id = request.param("channelId").toLower();
  const auto location = context.rooms.location_of(request.principal().user_id);
  // The channel must match: after a switch from A to B, a late leave for A finds the user in B and
  // must not take them out of it.
  if (location && location->channel_id == id) context.rooms.leave(request.principal().user_id);
  return Response::empty(204);
}

Outcome voice_state(Context& context, const servers::Standing& standing, const RequestContext&) {
  const auto rooms = context.rooms.rooms_of(standing.server.id);
  // Nobody in voice: no need to work out which channels the caller sees.
  if (rooms.isEmpty()) return Response::json(QJsonArray());
  auto visible = context.servers.visible_channels(standing.server.id, standing.grants);
  if (!visible) return servers::internal(visible.error());
  QJsonArray state;
  for (const servers::ServerStore::VisibleChannel& channel : *visible) {
    const QString& id = channel.channel.id;
    // The result follows the order of the visible channels and holds only occupied ones. A room in
    // a channel the caller cannot see is left out without any hint of it.
    if (!rooms.contains(id)) continue;
    QJsonArray people;
    for (const Participant& participant : rooms.value(id)) {
      people.append(participant_json(participant));
    }
    state.append(QJsonObject{{"channelId", id}, {"participants", people}});
  }
  return Response::json(state);
}

// Handlers are plain function pointers, so the table holds no state; the context is supplied when
// the routes are added.
struct ChannelRoute {
  http::Method method;
  const char* path;
  Outcome (*handler)(Context&, const RequestContext&);
};

const ChannelRoute kChannelRoutes[] = {
    {http::Method::post, "/api/channels/{channelId}/voice/join", join},
    {http::Method::post, "/api/channels/{channelId}/voice/leave", leave},
};

const servers::ServerRouteOf<Context> kServerRoutes[] = {
    {http::Method::get, "/api/servers/{serverId}/voice-state", voice_state},
};

}  // namespace

void add_voice_routes(http::Router& router, AdminContext& admin, VoiceRooms& rooms,
                      const MediaServer& media) {
  // Each channel route's closure holds a share of this context, so it lives as long as the router
  // keeps those handlers, well after this function returns.
  auto context = std::make_shared<Context>(Context{admin, rooms, media});
  for (const ChannelRoute& route : kChannelRoutes) {
    router.add(route.method, QString::fromLatin1(route.path), http::Access::user,
               [context, handler = route.handler](const RequestContext& request) {
                 return handler(*context, request);
               });
  }
  servers::add_server_calls(router, context, kServerRoutes);
}

}  // namespace mirvest::service::voice
