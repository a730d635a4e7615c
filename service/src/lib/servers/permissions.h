// Server permissions and how a member's permissions come about: the roles grant server-wide
// permissions, then the overrides of a channel's category and of the channel itself adjust
// them. The owner and holders of Administrator hold everything, everywhere.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirvest::service::servers {

// Bit positions follow the catalogue order, which is also the order of every list the client
// shows. They are stored in the database: never renumber.
enum class Permission : int {
  Administrator,
  ManageServerSettings,
  CreateInvites,
  ManageInvites,
  CreateChannels,
  EditChannels,
  DeleteChannels,
  ManageChannelOrder,
  ManageRoles,
  KickMembers,
  MuteMembers,
  MoveMembers,
  ManageMessages,
  AddReactions,
  ManageReactions,
  ManageCustomEmoji,
  UseExternalEmoji,
  BanMembers,
  TimeoutMembers,
  ViewChannel,
  SendMessages,
  ReadMessageHistory,
  Connect,
  Speak,
  Stream,
};
inline constexpr int kPermissionCount = 25;

using PermissionSet = quint32;

constexpr PermissionSet bit(Permission permission) {
  return PermissionSet{1} << static_cast<int>(permission);
}
constexpr PermissionSet kAllPermissions = (PermissionSet{1} << kPermissionCount) - 1;

constexpr bool holds(PermissionSet set, Permission permission) {
  return (set & bit(permission)) != 0;
}

// The names in catalogue order.
const QStringList& permission_names();
QStringList names_of(PermissionSet set);
// nullopt when a name is not a permission.
std::optional<PermissionSet> set_of(const QStringList& names);

// What a new server's default role grants.
PermissionSet default_role_permissions();

enum class OverrideTarget { everyone, role, member };

struct Override {
  OverrideTarget target = OverrideTarget::everyone;
  QString role_id;  // for OverrideTarget::role
  QString user_id;  // for OverrideTarget::member
  PermissionSet allow = 0;
  PermissionSet deny = 0;
};

// The member as far as permissions are concerned.
struct MemberGrants {
  QString user_id;
  bool is_owner = false;
  QSet<QString> role_ids;         // the roles held, without the default role
  PermissionSet role_grants = 0;  // union of the default role and the held roles
};

// Server-wide: everything for the owner and Administrator, else what the roles grant.
PermissionSet server_permissions(const MemberGrants& member);

// In a channel: the server-wide set, adjusted by the category's overrides and then by the
// channel's. Within one surface the Everyone rule applies first, then the rules of the member's
// roles together (an allow of one role beats a deny of another), then the member's own rule,
// each later step winning over the earlier ones. Overrides never grant or take Administrator;
// the owner and administrators are beyond them.
PermissionSet channel_permissions(const MemberGrants& member, const QList<Override>& category,
                                  const QList<Override>& channel);

}  // namespace mirvest::service::servers
