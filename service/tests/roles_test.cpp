/*
 * Runs the role endpoints of a live test service and checks the status, the error code and the
 * state left behind. SetUp builds three ranked roles and four members on top of the community's
 * owner; a test then calls as one of these accounts and reads the outcome back through position()
 * and role_ids_of(). Rank is the thread through it: a higher position means a higher role, and the
 * default role sits at 0. The tables of cases run in order against one community, so an accepted
 * case changes what later cases start from.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// Roles from the top: Admins (Administrator), Mods (ManageRoles, KickMembers), Helpers.
// "admin" holds Admins, "mod" holds Mods, "helper" Helpers, "member" nothing.
class Roles : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on every role
  // and membership being in place.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    for (const char* name : {"admin", "mod", "helper", "member"}) ASSERT_TRUE(community.join(name));
    // Roles are made from the top down because a new role enters just above the default role and
    // pushes the others up: Admins starts at 1, moves to 2 when Mods is made and to 3 when Helpers
    // is made. Another order here would change the ranks that the tests count on.
    admins = community.role("Admins", {"Administrator"});
    mods = community.role("Mods", {"ManageRoles", "KickMembers"});
    helpers = community.role("Helpers", {});
    ASSERT_FALSE(helpers.isEmpty());
    ASSERT_TRUE(community.give("admin", {admins}));
    ASSERT_TRUE(community.give("mod", {mods}));
    ASSERT_TRUE(community.give("helper", {helpers}));
  }

  // Fetches the role anew on each call, so it shows the effect of the request just made. An id
  // that is not found reads as 0, which is also the default role's position.
  int position(const QString& role_id) {
    return community.find("roles", "id", role_id)["position"].toInt();
  }
  // Goes through QVariant to turn the JSON array into strings. The default role is not among the
  // ids: a member who was given nothing yields an empty list.
  QStringList role_ids_of(const QString& name) {
    return community.find("members", "userId", community.id(name))["roleIds"]
        .toVariant()
        .toStringList();
  }

  // Must stay declared before community, which is built from it and has to be destroyed first.
  TestService service;
  Community community{service};
  QString admins, mods, helpers;
};

TEST_F(Roles, NewRolesStartAtTheBottomAndTheOrderIsKept) {
  EXPECT_EQ(position(admins), 3);
  EXPECT_EQ(position(mods), 2);
  EXPECT_EQ(position(helpers), 1);
  EXPECT_EQ(position(community.default_role_id()), 0);

  // A POST without a body takes the defaults. The new role lands at 1, so Helpers goes from 1 to 2
  // and Admins from 3 to 4.
  const HttpReply made = community.call("owner", "POST", "roles");
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.json()["name"], "new role");
  EXPECT_EQ(made.json()["position"], 1);
  EXPECT_EQ(made.json()["isSystemDefault"], false);
  EXPECT_EQ(position(helpers), 2);
  EXPECT_EQ(position(admins), 4);
}

TEST_F(Roles, EditsAnswerTheRoleAndTellTheGroup) {
  // The listener belongs to a plain member, not to the caller, and joins the server's group before
  // the edit so that the event has somewhere to arrive.
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));

  const HttpReply edited = community.call("owner", "PATCH", "roles/" + helpers,
                                          {{"name", "  Helpers  "},
                                           {"colorHex", "#1abc9c"},
                                           {"permissions", QJsonArray{"MuteMembers"}},
                                           {"displaySeparately", true},
                                           {"mentionable", true}});
  ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
  const QJsonObject role = edited.json();
  // The name comes back trimmed and the colour in upper case, so neither equals what was sent.
  EXPECT_EQ(role["name"], "Helpers");
  EXPECT_EQ(role["colorHex"], "#1ABC9C");
  EXPECT_EQ(role["permissions"], QJsonArray{"MuteMembers"});
  EXPECT_EQ(role["displaySeparately"], true);
  EXPECT_EQ(role["mentionable"], true);
  // Only "helper" was given this role in SetUp.
  EXPECT_EQ(role["memberCount"], 1);
  EXPECT_EQ(listener->take("ServerRolesChanged")["serverId"], community.server_id);

  // null clears the colour; absent fields stay.
  EXPECT_EQ(community.call("owner", "PATCH", "roles/" + helpers, {{"colorHex", QJsonValue()}})
                .json()["colorHex"],
            QJsonValue());
  EXPECT_EQ(community.find("roles", "id", helpers)["name"], "Helpers");
}

TEST_F(Roles, TheDefaultRoleKeepsItsIdentityButItsPermissionsChange) {
  const QString everyone = community.default_role_id();
  // The request as a whole succeeds: the name and colour are passed over without an error, and
  // only the permissions take effect.
  const HttpReply edited = community.call(
      "owner", "PATCH", "roles/" + everyone,
      {{"name", "everybody"}, {"colorHex", "#FFFFFF"}, {"permissions", QJsonArray{"ViewChannel"}}});
  ASSERT_EQ(edited.status, 200);
  EXPECT_EQ(edited.json()["name"], "@everyone");
  EXPECT_EQ(edited.json()["colorHex"], QJsonValue());
  // "member" holds no role, so its permissions come from the default role alone and show the edit
  // directly. The base path ends in a slash; dropping it gives the path of the server itself.
  EXPECT_EQ(
      community.call("member", "GET", community.base.chopped(1)).json()["currentUserPermissions"],
      QJsonArray{"ViewChannel"});
  const HttpReply deleted = community.call("owner", "DELETE", "roles/" + everyone);
  EXPECT_EQ(deleted.status, 400);
  EXPECT_EQ(deleted.code(), "roles.default_role_locked");
}

TEST_F(Roles, BadInputAndUnknownRoles) {
  // A well-formed id, so the refusal comes from the lookup and not from the shape of the path.
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The name only labels a failure, since every case shares the same two checks below.
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    const char* code;
  } const cases[] = {
      {"unknown role", "PATCH", "roles/" + unknown, {{"name", "x"}}, 404, "roles.not_found"},
      {"unknown role delete", "DELETE", "roles/" + unknown, {}, 404, "roles.not_found"},
      {"blank name", "PATCH", "roles/" + helpers, {{"name", " "}}, 400, "roles.name_required"},
      {"long name",
       "PATCH",
       "roles/" + helpers,
       {{"name", QString(65, 'r')}},
       400,
       "request.invalid"},
      {"bad colour",
       "PATCH",
       "roles/" + helpers,
       {{"colorHex", "red"}},
       400,
       "roles.color_invalid"},
      {"unknown permission",
       "PATCH",
       "roles/" + helpers,
       {{"permissions", QJsonArray{"FlyAway"}}},
       400,
       "roles.permission_unknown"},
      {"flag of the wrong type",
       "PATCH",
       "roles/" + helpers,
       {{"mentionable", "yes"}},
       400,
       "request.invalid"},
      {"order missing a role",
       "PUT",
       "roles/order",
       {{"roleIds", QJsonArray{admins, mods}}},
       400,
       "roles.order_invalid"},
      {"order with the default role",
       "PUT",
       "roles/order",
       {{"roleIds", QJsonArray{admins, mods, helpers, community.default_role_id()}}},
       400,
       "roles.order_invalid"},
      {"member roles with an unknown role",
       "PUT",
       "members/" + community.id("member") + "/roles",
       {{"roleIds", QJsonArray{unknown}}},
       404,
       "roles.not_found"},
      {"member roles of a non-member",
       "PUT",
       "members/" + unknown + "/roles",
       {{"roleIds", QJsonArray{}}},
       404,
       "moderation.member_not_found"},
  };
  // All calls are made as the owner, who edits even the top role elsewhere in these tests, so the
  // answers here come from the input and not from rank. The order cases show that the list must
  // name every role but the default one: two of three is refused, and so is three plus the
  // default. Each case expects a refusal, so none prepares the ground for the next.
  for (const Case& c : cases) {
    const HttpReply reply = community.call("owner", c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
}

TEST_F(Roles, RankDecidesWhichRolesAndMembersAreManaged) {
  struct Case {
    const char* name;
    const char* user;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
  };
  const QString member_roles = "members/" + community.id("member") + "/roles";
  // The order matters. The mod is refused BanMembers while Mods lacks it; a later case lets the
  // admin add it to Mods, and run earlier that would remove the reason for the refusal. Role lists
  // are judged by what changes: the mod may send its own list with Mods still in it and Helpers
  // added, but may not give Mods to "member". The lists for the admin and the owner add only
  // Helpers, so what refuses them is whose roles they are.
  const Case cases[] = {
      {"plain member creates a role", "member", "POST", "roles", {}, 403},
      {"mod edits a role below", "mod", "PATCH", "roles/" + helpers, {{"name", "Aides"}}, 200},
      {"mod edits its own role", "mod", "PATCH", "roles/" + mods, {{"name", "Mods!"}}, 403},
      {"mod edits a role above", "mod", "PATCH", "roles/" + admins, {{"name", "x"}}, 403},
      {"mod grants what it lacks",
       "mod",
       "PATCH",
       "roles/" + helpers,
       {{"permissions", QJsonArray{"BanMembers"}}},
       403},
      {"mod grants what it holds",
       "mod",
       "PATCH",
       "roles/" + helpers,
       {{"permissions", QJsonArray{"KickMembers"}}},
       200},
      {"mod hands out a role below",
       "mod",
       "PUT",
       member_roles,
       {{"roleIds", QJsonArray{helpers}}},
       204},
      {"mod hands out its own role",
       "mod",
       "PUT",
       member_roles,
       {{"roleIds", QJsonArray{mods}}},
       403},
      {"mod changes a member of the same rank",
       "mod",
       "PUT",
       "members/" + community.id("mod") + "/roles",
       {{"roleIds", QJsonArray{mods, helpers}}},
       204},
      {"mod changes the admin's roles",
       "mod",
       "PUT",
       "members/" + community.id("admin") + "/roles",
       {{"roleIds", QJsonArray{admins, helpers}}},
       403},
      {"mod changes the owner's roles",
       "mod",
       "PUT",
       "members/" + community.id("owner") + "/roles",
       {{"roleIds", QJsonArray{helpers}}},
       403},
      {"admin edits its own role", "admin", "PATCH", "roles/" + admins, {{"name", "x"}}, 403},
      {"admin edits a role below",
       "admin",
       "PATCH",
       "roles/" + mods,
       {{"permissions", QJsonArray{"ManageRoles", "KickMembers", "BanMembers"}}},
       200},
      {"mod deletes a role above", "mod", "DELETE", "roles/" + admins, {}, 403},
      {"owner edits the top role", "owner", "PATCH", "roles/" + admins, {{"name", "Staff"}}, 200},
  };
  for (const Case& c : cases) {
    const HttpReply reply = community.call(c.user, c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
  }
  // The member got Helpers from the one accepted hand-out. The refused list that followed, with
  // Mods in it, must not have replaced it.
  EXPECT_EQ(role_ids_of("member"), QStringList{helpers});
}

TEST_F(Roles, ManageRolesThroughTheDefaultRoleAloneIsRankZero) {
  // This has to be an ASSERT: without the permission the member would be refused with 403 as well,
  // and the checks below would pass for the wrong reason.
  ASSERT_EQ(community
                .call("owner", "PATCH", "roles/" + community.default_role_id(),
                      {{"permissions", QJsonArray{"ManageRoles", "ViewChannel"}}})
                .status,
            200);
  // The permission comes from a role at position 0, so nothing ranks below the member: a new role
  // would enter at 1, and Helpers is already there.
  EXPECT_EQ(community.call("member", "POST", "roles").status, 403);
  EXPECT_EQ(community.call("member", "PATCH", "roles/" + helpers, {{"name", "x"}}).status, 403);
}

TEST_F(Roles, ReorderingKeepsTheRolesAboveTheCallerInPlace) {
  // Low enters at the bottom, which gives Admins 4, Mods 3, Helpers 2 and Low 1.
  const QString low = community.role("Low", {});
  // Admins, Mods, Helpers, Low: the mod may only shuffle Helpers and Low.
  EXPECT_EQ(
      community
          .call("mod", "PUT", "roles/order", {{"roleIds", QJsonArray{admins, mods, low, helpers}}})
          .status,
      204);
  // The list runs from the top down, so naming Low before Helpers puts it higher. The next request
  // is refused because it lifts Low over Mods, the caller's own role.
  EXPECT_GT(position(low), position(helpers));
  EXPECT_EQ(
      community
          .call("mod", "PUT", "roles/order", {{"roleIds", QJsonArray{admins, low, mods, helpers}}})
          .status,
      403);
  EXPECT_EQ(community
                .call("member", "PUT", "roles/order",
                      {{"roleIds", QJsonArray{admins, mods, helpers, low}}})
                .status,
            403);
  // The owner has no such bound and may turn the whole order round, the top role included.
  ASSERT_EQ(community
                .call("owner", "PUT", "roles/order",
                      {{"roleIds", QJsonArray{low, helpers, mods, admins}}})
                .status,
            204);
  // With four roles the first in the list gets 4 and the last gets 1, so Low is now the highest
  // and Admins the lowest above the default role.
  EXPECT_EQ(position(low), 4);
  EXPECT_EQ(position(admins), 1);
}

TEST_F(Roles, DeletingARoleTakesItFromItsMembers) {
  // The role is still held by "helper" at this point; that does not block the delete, and the
  // member is left with no role at all.
  ASSERT_EQ(community.call("owner", "DELETE", "roles/" + helpers).status, 204);
  EXPECT_TRUE(community.find("roles", "id", helpers).isEmpty());
  EXPECT_TRUE(role_ids_of("helper").isEmpty());
}

}  // namespace
}  // namespace mirvest::service::testing
