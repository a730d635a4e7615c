// The server calls: the caller's servers, creating one, and the reads a client makes to load a
// server (the server, categories, channels, members, member directory, roles, commands, read
// states, voice state). Every read needs membership: an unknown server is 404
// "moderation.server_not_found", a server the caller is not in is 403
// "messages.operation_forbidden".
#pragma once

#include "http/router.h"
#include "servers/server_store.h"

namespace mirvest::service::hub {
class Hub;
}

namespace mirvest::service::servers {

// Also adds the channel and message routes below.
void add_server_routes(http::Router& router, ServerStore& servers, hub::Hub* hub = nullptr);
// Channel and category writes, the layout replace and the permission overrides; each needs its
// permission where it lands (structure_rights.h); each success sends `ChannelLayoutChanged` to
// the server's group when a hub is given.
void add_channel_routes(http::Router& router, ServerStore& servers, hub::Hub* hub = nullptr);
// Channel messages and the read mark: the caller must see the channel (ViewChannel).
void add_message_routes(http::Router& router, ServerStore& servers);

}  // namespace mirvest::service::servers
