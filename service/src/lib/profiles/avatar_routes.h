// The own avatar: POST /api/users/me/avatar/upload-session, POST /api/users/me/avatar/complete,
// DELETE /api/users/me/avatar. A change is told to everybody who sees the user.
#pragma once

#include "http/router.h"
#include "profiles/presence.h"
#include "storage/object_store.h"
#include "users/user_store.h"

namespace mirvest::service::profiles {

struct AvatarRouteDependencies {
  users::UserStore& users;
  storage::ObjectStore& storage;
  PresenceFanout& fanout;
};

void add_avatar_routes(http::Router& router, AvatarRouteDependencies dependencies);

}  // namespace mirvest::service::profiles
