// Member moderation: server mute, text mute and deafen, timeouts, bans, kicks, moving between
// voice channels, the ban list and the moderation log. Every action on a member follows the
// acting rule of server_access.h with its own permission.
#pragma once

#include "servers/server_access.h"

namespace mirvest::service::moderation {

void add_moderation_routes(http::Router& router, servers::AdminContext& context);

// Whether the user has an active ban in the server (invites refuse them).
db::DbResult<bool> is_banned(db::Database& database, const QString& server_id,
                             const QString& user_id);

}  // namespace mirvest::service::moderation
