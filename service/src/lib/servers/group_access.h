// Hub groups follow access: someone who leaves a server, or can no longer see a channel, stops
// hearing its events even while their connection stays open.
#pragma once

#include <QString>

#include "hub/hub.h"
#include "servers/server_store.h"

namespace mirvest::service::servers {

// The user out of the server's group and of every channel group of the server. `channel_ids`
// when the channels are already gone (a deleted server); else they are read.
void leave_server_groups(hub::Hub& hub, ServerStore& servers, const QString& server_id,
                         const QString& user_id);
void leave_server_groups(hub::Hub& hub, const QString& server_id, const QStringList& channel_ids,
                         const QString& user_id);

// Whether the user may view the channel (and so join its group and type in it); false for an
// unknown channel or a non-member.
db::DbResult<bool> may_view_channel(ServerStore& servers, const QString& channel_id,
                                    const QString& user_id);

// Everyone in a channel group of the server who may no longer view that channel leaves it. Run
// after anything that changes who sees what: overrides, roles, the layout.
void prune_channel_groups(hub::Hub& hub, ServerStore& servers, const QString& server_id);

}  // namespace mirvest::service::servers
