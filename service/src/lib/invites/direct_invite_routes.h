// A server invite sent straight to one person: a fresh 24-hour invite, posted by the sender as
// a message carrying the invite marker into their direct conversation (made when there is
// none yet), with the events and notification of any conversation message.
#pragma once

#include "conversations/conversation_store.h"
#include "friends/friend_store.h"
#include "notifications/notification_center.h"
#include "servers/server_access.h"
#include "users/user_store.h"

namespace mirvest::service::invites {

// A conversation message whose text starts with this carries an invite code.
inline constexpr const char* kInviteMarker = "mirvest-invite:";

struct DirectInviteDependencies {
  conversations::ConversationStore& conversations;
  friends::FriendStore& friends;
  users::UserStore& users;
  notifications::NotificationCenter& notifications;
};

void add_direct_invite_routes(http::Router& router, servers::AdminContext& context,
                              DirectInviteDependencies dependencies);

}  // namespace mirvest::service::invites
