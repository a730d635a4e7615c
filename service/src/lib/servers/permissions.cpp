/*
 * Computes permission sets as bit masks and translates them to and from names. A channel's answer
 * starts from the member's server-wide set and passes through apply_surface twice, first with the
 * category's overrides and then with the channel's, so the channel has the last word. The
 * functions work on their arguments alone and read no database.
 */
#include "servers/permissions.h"

namespace mirvest::service::servers {
namespace {

// Everyone rules change base inside the loop while role and member rules are only gathered, so an
// Everyone rule may stand anywhere in the list. If Everyone denies SendMessages, one held role
// allows it and another denies it, the role step clears the bit and sets it again; a member rule
// denying it then clears it.
PermissionSet apply_surface(PermissionSet base, const MemberGrants& member,
                            const QList<Override>& overrides) {
  const PermissionSet adjustable = kAllPermissions & ~bit(Permission::Administrator);
  PermissionSet role_allow = 0;
  PermissionSet role_deny = 0;
  const Override* own = nullptr;
  for (const Override& rule : overrides) {
    switch (rule.target) {
      case OverrideTarget::everyone:
        base = (base & ~(rule.deny & adjustable)) | (rule.allow & adjustable);
        break;
      case OverrideTarget::role:
        if (member.role_ids.contains(rule.role_id)) {
          role_allow |= rule.allow;
          role_deny |= rule.deny;
        }
        break;
      case OverrideTarget::member:
        if (rule.user_id == member.user_id) own = &rule;
        break;
    }
  }
  base = (base & ~(role_deny & adjustable)) | (role_allow & adjustable);
  if (own) base = (base & ~(own->deny & adjustable)) | (own->allow & adjustable);
  return base;
}

}  // namespace

// A name's index is its bit position, so this order must match the Permission enum.
const QStringList& permission_names() {
  static const QStringList names{
      "Administrator",    "ManageServerSettings", "CreateInvites",   "ManageInvites",
      "CreateChannels",   "EditChannels",         "DeleteChannels",  "ManageChannelOrder",
      "ManageRoles",      "KickMembers",          "MuteMembers",     "MoveMembers",
      "ManageMessages",   "AddReactions",         "ManageReactions", "ManageCustomEmoji",
      "UseExternalEmoji", "BanMembers",           "TimeoutMembers",  "ViewChannel",
      "SendMessages",     "ReadMessageHistory",   "Connect",         "Speak",
      "Stream",
  };
  return names;
}

QStringList names_of(PermissionSet set) {
  QStringList names;
  const QStringList& all = permission_names();
  for (int i = 0; i < kPermissionCount; ++i) {
    if (set & (PermissionSet{1} << i)) names.append(all[i]);
  }
  return names;
}

// An empty list gives 0 and a repeated name changes nothing. CreateInvites with Speak sets bits 2
// and 23, which makes 8388612.
std::optional<PermissionSet> set_of(const QStringList& names) {
  PermissionSet set = 0;
  for (const QString& name : names) {
    const qsizetype index = permission_names().indexOf(name);
    if (index < 0) return std::nullopt;
    set |= PermissionSet{1} << index;
  }
  return set;
}

PermissionSet default_role_permissions() {
  return bit(Permission::CreateInvites) | bit(Permission::AddReactions) |
         bit(Permission::UseExternalEmoji) | bit(Permission::ViewChannel) |
         bit(Permission::SendMessages) | bit(Permission::ReadMessageHistory) |
         bit(Permission::Connect) | bit(Permission::Speak) | bit(Permission::Stream);
}

PermissionSet server_permissions(const MemberGrants& member) {
  if (member.is_owner || holds(member.role_grants, Permission::Administrator)) {
    return kAllPermissions;
  }
  return member.role_grants & kAllPermissions;
}

PermissionSet channel_permissions(const MemberGrants& member, const QList<Override>& category,
                                  const QList<Override>& channel) {
  const PermissionSet base = server_permissions(member);
  // Role grants without Administrator lack bit 0 and cannot equal the full set, so this exempts
  // just the owner and administrators.
  if (base == kAllPermissions) return base;
  return apply_surface(apply_surface(base, member, category), member, channel);
}

}  // namespace mirvest::service::servers
