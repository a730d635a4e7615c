// GET /api/users/me and PATCH /api/users/me: the caller's own account record.
#pragma once

#include "http/router.h"
#include "users/user_store.h"

namespace mirvest::service::users {

void add_me_routes(http::Router& router, UserStore& users);

// The PATCH body: any of `displayName` (trimmed, 1 to 64 characters), `status` (a presence
// value) and `allowDirectMessagesFromNonFriends`; at least one of them.
common::Result<ProfileChange, http::ApiError> read_profile_change(const QJsonObject& body);

}  // namespace mirvest::service::users
