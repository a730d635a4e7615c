// Member moderation: server mute, text mute and deafen, timeouts, bans, kicks, moving between
// voice channels, the ban list and the moderation log. Every action on a member follows the
// acting rule of server_access.h with its own permission.
#pragma once

#include "moderation/moderation_store.h"
#include "servers/server_access.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::moderation {

void add_moderation_routes(http::Router& router, servers::AdminContext& context,
                           voice::VoiceRooms& rooms);

}  // namespace mirvest::service::moderation
