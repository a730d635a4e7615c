// Roles and the member role lists. Ranking: a member's rank is the position of their highest
// role (0 with none); a non-owner with ManageRoles and a rank above 0 manages the roles below
// that rank (and the default role) and may hand out only permissions they hold themselves.
#pragma once

#include "servers/server_access.h"

namespace mirvest::service::roles {

void add_role_routes(http::Router& router, servers::AdminContext& context);

}  // namespace mirvest::service::roles
