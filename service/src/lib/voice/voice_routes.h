// Voice channels: joining (a room token for the media server), leaving, and the server's voice
// state read. A join checks membership, ViewChannel and Connect in the channel, and refuses a
// timed-out member; Speak and Stream decide what the token lets the user publish.
#pragma once

#include "servers/server_access.h"
#include "voice/livekit_token.h"
#include "voice/voice_rooms.h"

namespace mirvest::service::voice {

void add_voice_routes(http::Router& router, servers::AdminContext& context, VoiceRooms& rooms,
                      const MediaServer& media);

}  // namespace mirvest::service::voice
