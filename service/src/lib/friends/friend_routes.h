// /api/friends: the overview, user search, friend requests, removing friends and blocks.
#pragma once

#include "friends/friend_store.h"
#include "http/router.h"
#include "hub/hub.h"
#include "notifications/notification_center.h"
#include "users/user_store.h"

namespace mirvest::service::friends {

inline constexpr int kSearchMinLength = 2;
inline constexpr int kSearchLimit = 25;

struct FriendRouteDependencies {
  FriendStore& friends;
  users::UserStore& users;
  notifications::NotificationCenter& notifications;
  hub::Hub& hub;
};

void add_friend_routes(http::Router& router, FriendRouteDependencies dependencies);

}  // namespace mirvest::service::friends
