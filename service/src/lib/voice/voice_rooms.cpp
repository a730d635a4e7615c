/*
 * Keeps the in-memory record of who is in which voice room and tells clients and the media server
 * about changes. Three maps must agree: user to location, room to people, and channel to server;
 * join() and leave() are where entries are added and removed. Both update the maps first and
 * announce afterwards. Departures decided by the service go through force_out(), which adds the
 * media hook that a plain leave() does not run.
 */
#include "voice/voice_rooms.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mirvest::service::voice {

// Returns a copy, so callers can still use the room and stay after leave() has erased the entry.
std::optional<Location> VoiceRooms::location_of(const QString& user_id) const {
  const auto found = locations_.constFind(user_id);
  if (found == locations_.constEnd()) return std::nullopt;
  return *found;
}

// Rejoining the same room overwrites the entry in place, which keeps its position and stay number
// and announces nothing. Coming from another room runs a full leave first, so listeners get "left"
// before "joined" and the user never has two entries.
void VoiceRooms::join(const Location& location, const Participant& participant) {
  if (const auto current = location_of(participant.user_id)) {
    if (current->room() == location.room()) {
      // Joining again (a reconnect) refreshes the entry without a leave and join pair.
      for (Participant& entry : rooms_[location.room()]) {
        if (entry.user_id == participant.user_id) entry = participant;
      }
      return;
    }
    leave(participant.user_id);
  }
  Location placed = location;
  // Numbers start at 1 and are shared by all rooms and users, so no two stays match. Whatever stay
  // the caller put in the location is ignored.
  placed.stay = ++last_stay_;
  locations_.insert(participant.user_id, placed);
  rooms_[location.room()].append(participant);
  if (!location.is_call()) room_servers_.insert(location.channel_id, location.server_id);
  announce(QStringLiteral("joined"), location, participant);
}

bool VoiceRooms::leave(const QString& user_id) {
  const auto location = location_of(user_id);
  if (!location) return false;
  locations_.remove(user_id);
  QList<Participant>& room = rooms_[location->room()];
  Participant gone;
  for (qsizetype i = 0; i < room.size(); ++i) {
    if (room[i].user_id == user_id) {
      gone = room.takeAt(i);
      break;
    }
  }
  // Empty rooms are dropped from both maps, which is what lets rooms_of() list only channels with
  // people in them. The reference to the room's list is dead after the removal.
  if (room.isEmpty()) {
    rooms_.remove(location->room());
    if (!location->is_call()) room_servers_.remove(location->channel_id);
  }
  announce(QStringLiteral("left"), *location, gone);
  return true;
}

void VoiceRooms::leave_server(const QString& server_id, const QString& user_id) {
  const auto location = location_of(user_id);
  if (location && !location->is_call() && location->server_id == server_id) force_out(user_id);
}

// The location has to be fetched before leave(), which erases it, because the hook still needs the
// room.
void VoiceRooms::force_out(const QString& user_id) {
  const auto location = location_of(user_id);
  if (!location || !leave(user_id)) return;
  if (media_hooks_.removed) media_hooks_.removed(location->room(), user_id);
}

// Changes nothing here: the user stays listed in the old room, and the hook gets the stay number
// to recognise later whether that same stay is still going on.
void VoiceRooms::move_requested(const QString& user_id) {
  const auto location = location_of(user_id);
  if (location && media_hooks_.move_requested)
    media_hooks_.move_requested(location->room(), user_id, location->stay);
}

void VoiceRooms::leave_call(const QString& conversation_id, const QString& user_id) {
  const auto location = location_of(user_id);
  if (location && location->conversation_id == conversation_id) leave(user_id);
}

void VoiceRooms::remove_from_call(const QString& conversation_id, const QString& user_id) {
  const auto location = location_of(user_id);
  if (location && location->conversation_id == conversation_id) force_out(user_id);
}

// participants() returns its own list, so force_out() can shrink the stored room, or remove it,
// while this loop runs.
void VoiceRooms::close_channel(const QString& channel_id) {
  for (const Participant& participant : participants(channel_id)) force_out(participant.user_id);
}

void VoiceRooms::close_server(const QString& server_id) {
  for (const QString& channel_id : rooms_of(server_id).keys()) close_channel(channel_id);
}

QList<Participant> VoiceRooms::participants(const QString& room) const {
  // value() yields an empty list for an unknown room and, unlike operator[], does not create an
  // entry.
  return rooms_.value(room);
}

QHash<QString, QList<Participant>> VoiceRooms::rooms_of(const QString& server_id) const {
  QHash<QString, QList<Participant>> rooms;
  for (auto it = room_servers_.constBegin(); it != room_servers_.constEnd(); ++it) {
    if (it.value() == server_id) rooms.insert(it.key(), rooms_.value(it.key()));
  }
  return rooms;
}

// An absent flag leaves the stored one as it is. The media server knows only silenced or not, so
// the hook fires when the combination of both flags flips: deafening someone already muted sends
// nothing, and unmuting them while still deafened sends nothing either. Lifting the last flag
// sends muted = false.
void VoiceRooms::set_moderation(const QString& server_id, const QString& user_id,
                                std::optional<bool> muted, std::optional<bool> deafened) {
  const auto location = location_of(user_id);
  if (!location || location->is_call() || location->server_id != server_id) return;
  for (Participant& entry : rooms_[location->channel_id]) {
    if (entry.user_id != user_id) continue;
    const bool silenced_before = entry.is_muted || entry.is_deafened;
    if (muted) entry.is_muted = *muted;
    if (deafened) entry.is_deafened = *deafened;
    const bool silenced = entry.is_muted || entry.is_deafened;
    if (silenced != silenced_before && media_hooks_.muted) {
      media_hooks_.muted(location->channel_id, user_id, silenced);
    }
  }
}

void VoiceRooms::announce(const QString& action, const Location& location, const Participant& who) {
  const QJsonValue avatar = who.avatar_url ? QJsonValue(*who.avatar_url) : QJsonValue();
  if (location.is_call()) {
    if (!conversation_members_) return;
    const QJsonArray arguments{QJsonObject{
        {"action", action},
        {"conversationId", location.conversation_id},
        {"userId", who.user_id},
        {"displayName", who.display_name},
        {"avatarUrl", avatar},
    }};
    for (const QString& member : conversation_members_(location.conversation_id)) {
      hub_.send_to_user(member, QStringLiteral("ConversationVoiceStateChanged"), arguments);
    }
    return;
  }
  hub_.send_to_group(hub::Hub::server_group(location.server_id),
                     QStringLiteral("VoiceStateChanged"),
                     QJsonArray{QJsonObject{
                         {"action", action},
                         {"serverId", location.server_id},
                         {"channelId", location.channel_id},
                         {"userId", who.user_id},
                         {"displayName", who.display_name},
                         {"avatarUrl", avatar},
                     }});
}

}  // namespace mirvest::service::voice
