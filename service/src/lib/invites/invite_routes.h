// Server invites: creating (24 hours, or permanent with ManageInvites too; an optional use
// limit), the server's list, revoking, the preview by code and joining by code.
#pragma once

#include "servers/server_access.h"

namespace mirvest::service::invites {

inline constexpr qint64 kInviteLifetimeSeconds = 24 * 3600;
inline constexpr int kMaxUsesLimit = 1000;

void add_invite_routes(http::Router& router, servers::AdminContext& context);

}  // namespace mirvest::service::invites
