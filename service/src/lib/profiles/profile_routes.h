// Another user's profile card and private notes about other users:
// GET /api/users/{userId}/profile, GET and PUT /api/users/{userId}/note.
#pragma once

#include <QJsonArray>
#include <functional>

#include "db/database.h"
#include "friends/friend_store.h"
#include "http/router.h"
#include "users/user_store.h"

namespace mirvest::service::profiles {

inline constexpr int kNoteMaxLength = 512;

struct ProfileRouteDependencies {
  db::Database& database;
  users::UserStore& users;
  friends::FriendStore& friends;
};

void add_profile_routes(http::Router& router, ProfileRouteDependencies dependencies);

}  // namespace mirvest::service::profiles
