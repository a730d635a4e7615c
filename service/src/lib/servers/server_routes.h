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

// Also adds the channel routes below. Channel messages are the messages area's
// (messages/message_routes.h), the commands read the bots area's.
void add_server_routes(http::Router& router, ServerStore& servers, hub::Hub* hub = nullptr);
// Channel and category writes, the layout replace and the permission overrides; each needs its
// permission where it lands (structure_rights.h); each success sends `ChannelLayoutChanged` to
// the server's group when a hub is given.
void add_channel_routes(http::Router& router, ServerStore& servers, hub::Hub* hub = nullptr);

}  // namespace mirvest::service::servers
