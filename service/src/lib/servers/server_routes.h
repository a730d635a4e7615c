// The server calls: the caller's servers, creating one, and the reads a client makes to load a
// server (the server, categories, channels, members, member directory, roles, commands, read
// states, voice state). Every read needs membership: an unknown server is 404
// "moderation.server_not_found", a server the caller is not in is 403
// "messages.operation_forbidden".
#pragma once

#include "http/router.h"
#include "servers/server_store.h"

namespace mirvest::service::servers {

void add_server_routes(http::Router& router, ServerStore& servers);

}  // namespace mirvest::service::servers
