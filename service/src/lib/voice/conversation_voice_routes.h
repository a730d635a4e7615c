// Conversation calls: joining a direct or group conversation's call (a room token for the media
// server, as for a voice channel), leaving it, the people in it, and ringing the other members.
// Only members take part; the two people of a direct conversation with a block between them
// cannot call each other.
#pragma once

#include "common/clock.h"
#include "conversations/conversation_store.h"
#include "friends/friend_store.h"
#include "http/router.h"
#include "hub/hub.h"
#include "notifications/notification_center.h"
#include "users/user_store.h"
#include "voice/livekit_token.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::voice {

struct ConversationVoiceDependencies {
  conversations::ConversationStore& conversations;
  friends::FriendStore& friends;
  users::UserStore& users;
  notifications::NotificationCenter& notifications;
  hub::Hub& hub;
  VoiceRooms& rooms;
  const common::Clock& clock;
  MediaServer media;
};

void add_conversation_voice_routes(http::Router& router,
                                   ConversationVoiceDependencies dependencies);

}  // namespace mirvest::service::voice
