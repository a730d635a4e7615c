/*
 * Takes users out of the hub's server and channel groups when they lose access, and answers
 * whether a user may view a channel. Leaving a server drops its groups without asking about
 * permissions, while pruning compares the channel groups' present listeners with what the store
 * says they can see. Membership and permissions are read from the store at the time of the call,
 * so a change must be stored before pruning runs.
 */
#include "servers/group_access.h"

#include <QHash>
#include <QSet>

namespace mirvest::service::servers {

void leave_server_groups(hub::Hub& hub, const QString& server_id, const QStringList& channel_ids,
                         const QString& user_id) {
  hub.remove_user_from_group(user_id, hub::Hub::server_group(server_id));
  for (const QString& channel_id : channel_ids) {
    hub.remove_user_from_group(user_id, hub::Hub::channel_group(channel_id));
  }
}

void leave_server_groups(hub::Hub& hub, ServerStore& servers, const QString& server_id,
                         const QString& user_id) {
  auto channel_ids = servers.channel_ids(server_id);
  // Without the channel list the server group still goes; channel joins check membership again.
  leave_server_groups(hub, server_id, channel_ids ? *channel_ids : QStringList(), user_id);
}

// An unknown server, or a failed read of the server or its channels, ends this quietly with the
// groups unchanged.
void prune_channel_groups(hub::Hub& hub, ServerStore& servers, const QString& server_id) {
  auto server = servers.find(server_id);
  if (!server || !server->has_value()) return;
  auto channel_ids = servers.channel_ids(server_id);
  if (!channel_ids) return;
  // Each listener's visible channels are read once, however many channel groups they are in.
  QHash<QString, std::optional<QSet<QString>>> visible_to;
  for (const QString& channel_id : *channel_ids) {
    const QString group = hub::Hub::channel_group(channel_id);
    for (const QString& user_id : hub.users_in_group(group)) {
      if (!visible_to.contains(user_id)) {
        // Has three states: no value when a read failed, an empty set when the user has no grants
        // on the server, otherwise the ids they can see. An empty set therefore removes the user
        // from every channel group here, and no value removes them from none.
        std::optional<QSet<QString>> visible;
        auto grants = servers.grants(**server, user_id);
        if (grants) {
          visible.emplace();
          if (grants->has_value()) {
            auto channels = servers.visible_channels(server_id, **grants);
            if (channels) {
              for (const ServerStore::VisibleChannel& channel : *channels) {
                visible->insert(channel.channel.id);
              }
            } else {
              // Back to no value: the empty set made above would otherwise read as "sees nothing".
              visible.reset();
            }
          }
        }
        // A failed read is remembered too, so that user is not asked about again in this run.
        visible_to.insert(user_id, visible);
      }
      const auto& visible = visible_to[user_id];
      // An unreadable answer leaves things as they were rather than guess.
      if (visible && !visible->contains(channel_id)) hub.remove_user_from_group(user_id, group);
    }
  }
}

// A database error is passed on and not turned into false, so callers can tell "may not" from
// "could not find out".
db::DbResult<bool> may_view_channel(ServerStore& servers, const QString& channel_id,
                                    const QString& user_id) {
  MIRVEST_TRY(server_id, servers.server_of_channel(channel_id));
  if (!server_id->has_value()) return false;
  MIRVEST_TRY(server, servers.find(**server_id));
  if (!server->has_value()) return false;
  MIRVEST_TRY(grants, servers.grants(**server, user_id));
  if (!grants->has_value()) return false;
  MIRVEST_TRY(permissions, servers.permissions_in(**server_id, channel_id, **grants));
  return holds(*permissions, Permission::ViewChannel);
}

}  // namespace mirvest::service::servers
