// The reads behind every answer to "what may these members do in this channel": the rules of
// the one channel asked (its own and its category's) in one query, and the grants of the members
// asked in one more, however many they are. The server store's checks for one member and the
// audience of a channel's hub events both come through here, so the two cannot disagree.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "db/database.h"
#include "servers/permissions.h"

namespace mirvest::service::servers {

struct ChannelRules {
  QList<Override> category;  // empty for a channel outside any category
  QList<Override> own;
};

// nullopt when the server has no such channel.
db::DbResult<std::optional<ChannelRules>> channel_rules(db::Database& database,
                                                        const QString& server_id,
                                                        const QString& channel_id);

// The grants of those of `user_ids` who are members of the server.
db::DbResult<QHash<QString, MemberGrants>> member_grants(db::Database& database,
                                                         const QString& server_id,
                                                         const QString& owner_id,
                                                         const QSet<QString>& user_ids);

// Each member's permissions in the channel; users who are not members are left out, and an
// unknown channel leaves everyone out.
db::DbResult<QHash<QString, PermissionSet>> permissions_in_channel(db::Database& database,
                                                                   const QString& server_id,
                                                                   const QString& owner_id,
                                                                   const QString& channel_id,
                                                                   const QSet<QString>& user_ids);

}  // namespace mirvest::service::servers
