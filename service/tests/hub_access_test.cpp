/*
 * Checks that live events follow the same access rules as the REST API, by changing access over
 * REST and watching what open hub connections receive. The fixture starts a service with one
 * community, whose owner makes the changes and triggers the events. The tests then remove members,
 * hide a channel, or set up a channel readable by some members only. Silence proves little by
 * itself, so a listener or event that must still arrive is checked alongside. Events already seen
 * are taken out before a later check, so that an old one cannot count as new.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// Hub groups follow access: whoever can no longer read a server or a channel stops hearing its
// events, though their connection stays open.
class HubAccess : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use these members
  // without checking them again.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    general = community.channel("general");
    // This connection joins no group. It is there to invoke StartTyping, which the owner may do
    // without having joined the channel.
    owner = HubListener::connect(service, community.account("owner").access_token);
    ASSERT_TRUE(owner);
  }

  // A member listening to the server and to "general".
  std::unique_ptr<HubListener> listening(const QString& name) {
    // Gives null if any step fails, from joining the community to entering either group, so
    // callers assert the result before they use it.
    if (!community.join(name)) return nullptr;
    auto listener = HubListener::connect(service, community.account(name).access_token);
    if (!listener || !listener->invoke("JoinServer", community.server_id) ||
        !listener->invoke("JoinChannel", general)) {
      return nullptr;
    }
    return listener;
  }

  // One event to the server's group and one to the channel's.
  void speak() {
    // The base path without its last character addresses the server itself. The name is the same
    // on every call, and later rounds still expect a ServerUpdated from it.
    ASSERT_EQ(
        community.call("owner", "PATCH", community.base.chopped(1), {{"name", "Renamed"}}).status,
        200);
    ASSERT_TRUE(owner->invoke("StartTyping", general));
  }

  // The order of these members matters: community is built from the service, and members are
  // destroyed in reverse, so the owner's connection goes first and the service last.
  TestService service;
  Community community{service};
  QString general;
  std::unique_ptr<HubListener> owner;
};

// Runs three ways of losing membership through the same check. The member's connection stays open
// throughout, so the silence has to come from the groups.
TEST_F(HubAccess, DepartedMembersHearNothingMoreOfTheServer) {
  struct Case {
    // Also the account name. The "leaver" row calls the API under that literal name, so the two
    // strings must stay equal.
    const char* name;
    std::function<HttpReply(Community&, const QString& user_id)> depart;
  };
  const Case cases[] = {
      {"kicked",
       [](Community& c, const QString& id) { return c.call("owner", "DELETE", "members/" + id); }},
      {"banned",
       [](Community& c, const QString& id) {
         return c.call("owner", "PUT", "members/" + id + "/ban",
                       {{"reason", "spam"}, {"isActive", true}});
       }},
      {"leaver",
       [](Community& c, const QString&) { return c.call("leaver", "DELETE", "membership"); }},
  };
  // The control listener, shared by all rounds. Taking its events each time empties it, so the
  // next round cannot pass on events of the one before.
  auto stayer = listening("stayer");
  ASSERT_TRUE(stayer);
  for (const Case& c : cases) {
    auto listener = listening(c.name);
    ASSERT_TRUE(listener) << c.name;
    // The departure has to be answered before anything is sent; an event sent earlier could
    // rightly reach the member.
    ASSERT_EQ(c.depart(community, community.id(c.name)).status, 204) << c.name;
    speak();
    EXPECT_FALSE(listener->received("ServerUpdated")) << c.name;
    EXPECT_FALSE(listener->received("TypingStarted")) << c.name;
    EXPECT_FALSE(stayer->take("ServerUpdated").isEmpty()) << c.name << ": the events were sent";
    EXPECT_FALSE(stayer->take("TypingStarted").isEmpty()) << c.name;
  }
}

// Hides a channel from two members in turn, first through the default role and then by taking a
// role away. Each time the typing event must stop while the server's event still arrives.
TEST_F(HubAccess, LosingSightOfAChannelLeavesOnlyItsGroup) {
  auto by_override = listening("hidden");
  auto by_role = listening("demoted");
  ASSERT_TRUE(by_override && by_role);
  // "demoted" sees the channel through a role only; the default role loses ViewChannel there.
  const QString role = community.role("Readers", {});
  // Given before the channel is hidden, so that this member never loses sight of it. A moment
  // without access would take their connection out of the group, and nothing here joins it again.
  ASSERT_TRUE(community.give("demoted", {role}));
  ASSERT_EQ(community
                .call("owner", "PUT", "channels/" + general + "/permissions",
                      {{"overrides",
                        QJsonArray{QJsonObject{{"targetType", "Everyone"},
                                               {"denyPermissions", QJsonArray{"ViewChannel"}}},
                                   QJsonObject{{"targetType", "Role"},
                                               {"targetRoleId", role},
                                               {"allowPermissions", QJsonArray{"ViewChannel"}}}}}})
                .status,
            204);
  speak();
  EXPECT_FALSE(by_override->received("TypingStarted")) << "the channel is hidden from them";
  EXPECT_TRUE(by_override->received("ServerUpdated")) << "the server is not";
  EXPECT_TRUE(by_role->received("TypingStarted")) << "their role still shows it";

  // Takes out the events of the first round, so the checks after the second speak() see only new
  // ones.
  ASSERT_FALSE(by_role->take("TypingStarted").isEmpty());
  ASSERT_FALSE(by_role->take("ServerUpdated").isEmpty());
  // The list replaces the member's roles and does not add to them, so an empty one takes "Readers"
  // away.
  ASSERT_TRUE(community.give("demoted", {}));
  speak();
  EXPECT_FALSE(by_role->received("TypingStarted")) << "the role that showed it is gone";
  EXPECT_TRUE(by_role->received("ServerUpdated"));
}

// Message events go to the server's group but only to the connections of members who may read
// the channel: the same members the REST API lets read it, through every kind of grant.
TEST_F(HubAccess, ChannelMessagesReachExactlyItsReadersOnEveryConnectionOnce) {
  // Staff has no permission of its own and depends on the overrides below, while Administrator
  // needs none of them.
  const QString staff = community.role("Staff", {});
  const QString admins = community.role("Admins", {"Administrator"});
  const HttpReply office =
      community.call("owner", "POST", "channels/categories", {{"name", "Back office"}});
  ASSERT_EQ(office.status, 201);
  const QString category = office.json()["id"].toString();
  const HttpReply made = community.call(
      "owner", "POST", "channels", {{"name", "desk"}, {"type", "text"}, {"categoryId", category}});
  ASSERT_EQ(made.status, 201);
  const QString desk = made.json()["id"].toString();

  struct Reader {
    const char* name;
    QStringList roles;
    // The one expectation for both sides: whether REST lets the member read and whether their
    // connections hear the events.
    bool reads;
  };
  const Reader readers[] = {
      {"plain", {}, false},          // the category hides it from everyone...
      {"staffer", {staff}, true},    // ...but shows it to Staff
      {"admin", {admins}, true},     // Administrator is beyond overrides
      {"guest", {}, true},           // the channel's own rule lets this member in
      {"shut-out", {staff}, false},  // and keeps this Staff member out
  };
  for (const Reader& reader : readers) {
    ASSERT_TRUE(community.join(reader.name)) << reader.name;
    if (!reader.roles.isEmpty()) ASSERT_TRUE(community.give(reader.name, reader.roles));
  }
  // Builds one override for ViewChannel. "Everyone" has no target, so its key is null and no id is
  // inserted; side selects the allow or the deny list.
  const auto rule = [](const char* type, const char* key, const QString& id, const char* side) {
    QJsonObject object{{"targetType", type}, {side, QJsonArray{"ViewChannel"}}};
    if (key) object.insert(key, id);
    return object;
  };
  ASSERT_EQ(community
                .call("owner", "PUT", "categories/" + category + "/permissions",
                      {{"overrides",
                        QJsonArray{rule("Everyone", nullptr, {}, "denyPermissions"),
                                   rule("Role", "targetRoleId", staff, "allowPermissions")}}})
                .status,
            204);
  // Rules for single members on the channel itself. They must win over the category's: "guest" is
  // let in although Everyone is denied there, and "shut-out" is kept out although Staff is
  // allowed.
  ASSERT_EQ(
      community
          .call("owner", "PUT", "channels/" + desk + "/permissions",
                {{"overrides", QJsonArray{rule("Member", "targetUserId", community.id("guest"),
                                               "allowPermissions"),
                                          rule("Member", "targetUserId", community.id("shut-out"),
                                               "denyPermissions")}}})
          .status,
      204);

  // Two connections per member, in the server's group only (as a client that shows another
  // channel).
  std::vector<std::pair<const Reader*, std::unique_ptr<HubListener>>> listeners;
  // Connected after all roles and overrides are in place, so delivery is decided by settled access
  // and not by a change along the way.
  for (const Reader& reader : readers) {
    for (int i = 0; i < 2; ++i) {
      auto listener = HubListener::connect(service, community.account(reader.name).access_token);
      ASSERT_TRUE(listener && listener->invoke("JoinServer", community.server_id));
      listeners.emplace_back(&reader, std::move(listener));
    }
  }

  const QString messages = "/api/channels/" + desk + "/messages";
  // One message gives two events, the post and then the edit, so both kinds go through the same
  // selection of readers.
  const HttpReply sent = community.call("owner", "POST", messages, {{"content", "quarterly"}});
  ASSERT_EQ(sent.status, 201);
  const QString id = sent.json()["id"].toString();
  ASSERT_EQ(community.call("owner", "PATCH", messages + "/" + id, {{"content", "annual"}}).status,
            200);
  for (auto& [reader, listener] : listeners) {
    EXPECT_EQ(community.call(reader->name, "GET", messages).status, reader->reads ? 200 : 403)
        << reader->name;
    // take() removes one event of each kind. The checks after this block then mean "no duplicate"
    // for a reader and "nothing at all" for the others.
    if (reader->reads) {
      EXPECT_EQ(listener->take("NewMessage")["id"], id) << reader->name;
      EXPECT_EQ(listener->take("MessageUpdated")["content"], "annual") << reader->name;
    }
    EXPECT_FALSE(listener->received("NewMessage")) << reader->name << ": nothing (more)";
    EXPECT_FALSE(listener->received("MessageUpdated")) << reader->name;
  }
}

}  // namespace
}  // namespace mirvest::service::testing
