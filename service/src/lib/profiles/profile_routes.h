// Another user's profile card, private notes about other users and the emojis a user may use
// outside servers: GET /api/users/{userId}/profile, GET and PUT /api/users/{userId}/note,
// GET /api/users/me/emojis.
#pragma once

#include <QJsonArray>
#include <functional>

#include "db/database.h"
#include "friends/friend_store.h"
#include "http/router.h"
#include "users/user_store.h"

namespace mirvest::service::profiles {

inline constexpr int kNoteMaxLength = 512;

// The `CustomEmoji` records the user may use outside servers.
using EmojiList = std::function<db::DbResult<QJsonArray>(const QString& user_id)>;

struct ProfileRouteDependencies {
  db::Database& database;
  users::UserStore& users;
  friends::FriendStore& friends;
  // Without it the list is empty.
  EmojiList emojis = {};
};

void add_profile_routes(http::Router& router, ProfileRouteDependencies dependencies);

}  // namespace mirvest::service::profiles
