// GET /api/users/me and PATCH /api/users/me: the caller's own account record.
#pragma once

#include <functional>

#include "http/router.h"
#include "users/user_store.h"

namespace mirvest::service::users {

// Told after the own record changed, with the record before and after the change.
using ProfileChanged = std::function<void(const User& before, const User& after)>;

void add_me_routes(http::Router& router, UserStore& users, ProfileChanged changed = {});

// The PATCH body: any of `displayName` (trimmed, 1 to 64 characters), `status` (a presence
// value) and `allowDirectMessagesFromNonFriends`; at least one of them.
common::Result<ProfileChange, http::ApiError> read_profile_change(const QJsonObject& body);

}  // namespace mirvest::service::users
