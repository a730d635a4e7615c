// Where a structure write lands decides which permissions count: a write on a channel uses the
// caller's permissions in that channel, one on a category (or a channel created inside it) the
// permissions with the category's overrides, anything else the server-wide set.
#pragma once

#include "http/router.h"
#include "servers/server_store.h"

namespace mirvest::service::servers {

db::DbResult<PermissionSet> structure_permissions(ServerStore& servers, const QString& server_id,
                                                  const MemberGrants& member,
                                                  const http::RequestContext& context);

}  // namespace mirvest::service::servers
