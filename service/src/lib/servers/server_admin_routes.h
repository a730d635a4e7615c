// Server administration: rename, delete (owner only), leave (everyone but the owner), the
// member's own mention preference, and the server's icon and background pictures.
#pragma once

#include "servers/server_access.h"

namespace mirvest::service::servers {

void add_server_admin_routes(http::Router& router, AdminContext& context);

}  // namespace mirvest::service::servers
