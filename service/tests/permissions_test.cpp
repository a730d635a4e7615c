/*
 * Tests the permission rules as plain functions on values, with no database or service. It covers
 * the conversion between names and sets, the server-wide result for a member, and the effect of
 * category and channel overrides. The three helpers build overrides for the table test, where each
 * row passes one member and two override lists to channel_permissions and asks about a single
 * permission.
 */
#include "servers/permissions.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/qt_printers.h"

namespace mirvest::service::servers {
namespace {

// Leaves out Speak, so the table can use Speak to show an override granting something new and the
// three permissions here to show one being taken away.
constexpr PermissionSet kMemberDefaults = bit(Permission::ViewChannel) |
                                          bit(Permission::SendMessages) |
                                          bit(Permission::ReadMessageHistory);

// The two empty fields are the role id and the user id. The helpers for roles and members fill one
// of them each.
Override everyone(PermissionSet allow, PermissionSet deny) {
  return {OverrideTarget::everyone, {}, {}, allow, deny};
}
Override role(const QString& id, PermissionSet allow, PermissionSet deny) {
  return {OverrideTarget::role, id, {}, allow, deny};
}
Override member(const QString& id, PermissionSet allow, PermissionSet deny) {
  return {OverrideTarget::member, {}, id, allow, deny};
}

// Names come back in catalogue order whatever order they went in: Speak and ViewChannel return as
// ViewChannel, Speak. One unknown name makes set_of give no set at all, so a list is never
// accepted in part.
TEST(Permissions, CatalogueNamesRoundTripInOrder) {
  ASSERT_EQ(permission_names().size(), kPermissionCount);
  EXPECT_EQ(permission_names().first(), "Administrator");
  EXPECT_EQ(permission_names().last(), "Stream");
  EXPECT_EQ(names_of(kAllPermissions), permission_names());
  EXPECT_EQ(set_of({"Speak", "ViewChannel"}),
            bit(Permission::Speak) | bit(Permission::ViewChannel));
  EXPECT_EQ(names_of(bit(Permission::Speak) | bit(Permission::ViewChannel)),
            (QStringList{"ViewChannel", "Speak"}));
  EXPECT_EQ(set_of({"ViewChannel", "Fly"}), std::nullopt);
  EXPECT_EQ(set_of({"viewchannel"}), std::nullopt) << "names are exact";
}

// The fields are the user id, whether the user is the owner, the held role ids and the permissions
// those give. The owner gets everything even from a 0, and the administrator bit alone expands to
// the full set.
TEST(Permissions, ServerWideGrants) {
  const MemberGrants plain{"u1", false, {}, kMemberDefaults};
  const MemberGrants owner{"u1", true, {}, 0};
  const MemberGrants admin{"u1", false, {"r1"}, bit(Permission::Administrator)};
  EXPECT_EQ(server_permissions(plain), kMemberDefaults);
  EXPECT_EQ(server_permissions(owner), kAllPermissions);
  EXPECT_EQ(server_permissions(admin), kAllPermissions);
}

TEST(Permissions, ChannelOverridesTable) {
  const QString me = "user-me";
  const MemberGrants plain{me, false, {}, kMemberDefaults};
  // The set already includes what the roles give. The role ids are still needed, because they
  // decide which role overrides apply.
  const MemberGrants moderator{me, false, {"mod"}, kMemberDefaults | bit(Permission::KickMembers)};
  const MemberGrants two_roles{me, false, {"mod", "dj"}, kMemberDefaults};
  const MemberGrants owner{me, true, {}, 0};
  const MemberGrants admin{me, false, {"boss"}, bit(Permission::Administrator)};
  const PermissionSet view = bit(Permission::ViewChannel);
  const PermissionSet send = bit(Permission::SendMessages);
  const PermissionSet speak = bit(Permission::Speak);

  // Each row asks about one permission only, so it says nothing about the others in the result.
  struct Case {
    const char* name;
    MemberGrants member;
    QList<Override> category;
    QList<Override> channel;
    Permission permission;
    bool expected;
  };
  // The surface counts before the kind of rule. In "channel deny beats category allow" the
  // category allows Speak to the member by name, and a mere everyone rule on the channel still
  // takes it away. Within one surface the order is everyone, then held roles, then the member. The
  // Administrator row asks for ManageRoles, since that is what an administrator would gain.
  const std::vector<Case> cases{
      {"role grants pass through without overrides", plain, {}, {}, Permission::ViewChannel, true},
      {"missing grant stays missing", plain, {}, {}, Permission::Speak, false},
      {"everyone deny on the channel hides it",
       plain,
       {},
       {everyone(0, view)},
       Permission::ViewChannel,
       false},
      {"everyone deny on the category reaches its channels",
       plain,
       {everyone(0, view)},
       {},
       Permission::ViewChannel,
       false},
      {"channel allow beats category deny",
       plain,
       {everyone(0, view)},
       {everyone(view, 0)},
       Permission::ViewChannel,
       true},
      {"channel deny beats category allow",
       plain,
       {member(me, speak, 0)},
       {everyone(0, speak)},
       Permission::Speak,
       false},
      {"everyone allow grants what the roles lack",
       plain,
       {},
       {everyone(speak, 0)},
       Permission::Speak,
       true},
      {"held role allow beats everyone deny",
       moderator,
       {},
       {everyone(0, view), role("mod", view, 0)},
       Permission::ViewChannel,
       true},
      {"rule of a role not held does nothing",
       plain,
       {},
       {everyone(0, view), role("mod", view, 0)},
       Permission::ViewChannel,
       false},
      {"held role deny beats everyone allow",
       moderator,
       {},
       {everyone(speak, 0), role("mod", 0, speak)},
       Permission::Speak,
       false},
      {"among held roles an allow beats a deny",
       two_roles,
       {},
       {role("mod", 0, send), role("dj", send, 0)},
       Permission::SendMessages,
       true},
      {"member deny beats role allow",
       moderator,
       {},
       {role("mod", view, 0), member(me, 0, view)},
       Permission::ViewChannel,
       false},
      {"member allow beats role deny",
       moderator,
       {},
       {role("mod", 0, send), member(me, send, 0)},
       Permission::SendMessages,
       true},
      {"rule of another member does nothing",
       plain,
       {},
       {member("someone-else", 0, view)},
       Permission::ViewChannel,
       true},
      {"order inside a surface does not matter",
       moderator,
       {},
       {member(me, view, 0), role("mod", 0, view), everyone(0, view)},
       Permission::ViewChannel,
       true},
      {"overrides do not confer Administrator",
       plain,
       {},
       {everyone(bit(Permission::Administrator), 0)},
       Permission::ManageRoles,
       false},
      {"owner passes every deny",
       owner,
       {everyone(0, view)},
       {member(me, 0, view)},
       Permission::ViewChannel,
       true},
      {"administrator passes every deny",
       admin,
       {},
       {role("boss", 0, send), member(me, 0, send)},
       Permission::SendMessages,
       true},
      {"server-wide grants survive unrelated overrides",
       moderator,
       {},
       {everyone(0, view)},
       Permission::KickMembers,
       true},
  };
  // Uses EXPECT and prints the row's name, so one wrong rule does not hide the results of the rows
  // after it.
  for (const Case& c : cases) {
    const PermissionSet result = channel_permissions(c.member, c.category, c.channel);
    EXPECT_EQ(holds(result, c.permission), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace mirvest::service::servers
