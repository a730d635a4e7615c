/*
 * Checks that the ways of working out a member's channel permissions agree, against a real schema
 * in an in-memory database. SetUp creates one server with its members and roles, and channel_with
 * then adds a category and a channel for each case's rules. The main test walks over the users,
 * takes the single-member answer as the reference and compares the others with it. The names in a
 * case are keys into the fixture's maps, so a new name has to be added in SetUp first.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <memory>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "servers/permission_reads.h"
#include "servers/server_store.h"
#include "support/manual_clock.h"
#include "support/qt_printers.h"

namespace mirvest::service::servers {
namespace {

// The same question asked through each path the service has: one member's check (routes and
// hub joins), the audience of a channel's events (many members at once) and the channel list
// (the walk over a whole server). A rule written differently in any of them shows here.
struct Rule {
  // True puts the rule on the category, false on the channel inside it.
  bool on_category;
  OverrideTarget target;
  // Case matters: "Admin" is a role and "admin" a member, and they are looked up in separate maps.
  // It is empty for everyone rules, where channel_with does not read it.
  const char* who;  // role or member name, for role and member rules
  PermissionSet allow;
  PermissionSet deny;
};

struct Case {
  const char* name;
  std::vector<Rule> rules;
  // May be written in any order, since the test sorts a copy before comparing.
  QStringList viewers;  // who may view the channel
};

constexpr PermissionSet kView = bit(Permission::ViewChannel);
constexpr PermissionSet kSend = bit(Permission::SendMessages);

class PermissionPaths : public ::testing::Test {
 protected:
  // Ends with four members besides the owner: admin with an administrator role, alpha with Alpha,
  // both with Alpha and Beta, and plain with no role. The stranger has an account but is never
  // added to the server.
  void SetUp() override {
    auto opened = db::Database::open(":memory:");
    ASSERT_TRUE(opened) << opened.error().text.toStdString();
    database = std::move(*opened);
    ASSERT_TRUE(db::migrate(*database));
    store = std::make_unique<ServerStore>(*database, clock);
    for (const char* name : {"owner", "admin", "alpha", "both", "plain", "stranger"}) {
      // The number of users so far, padded to twelve digits, makes the id unique: owner gets
      // 000000000000 at the end, admin 000000000001 and stranger 000000000005. This relies on the
      // insert at the end of each pass.
      const QString id =
          QStringLiteral("00000000-0000-4000-8000-%1").arg(users.size(), 12, 10, QLatin1Char('0'));
      ASSERT_TRUE(database->exec(
          "INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
          "VALUES (?, ?, ?, ?, '!', 0)",
          {id, name, QString(name) + "@x.test", name}));
      users.insert(name, id);
    }
    auto server = store->create_server(users["owner"], "Paths");
    ASSERT_TRUE(server);
    server_id = server->id;
    for (const char* name : {"admin", "alpha", "both", "plain"}) {
      ASSERT_TRUE(store->add_member(server_id, users[name]));
    }
    roles.insert("Admin",
                 *store->create_role(server_id, {"Admin", {}, bit(Permission::Administrator)}));
    // Alpha and Beta carry no permissions of their own, so holding them changes nothing until a
    // rule names them.
    roles.insert("Alpha", *store->create_role(server_id, {"Alpha", {}, 0}));
    roles.insert("Beta", *store->create_role(server_id, {"Beta", {}, 0}));
    ASSERT_TRUE(store->assign_role(server_id, users["admin"], roles["Admin"]));
    ASSERT_TRUE(store->assign_role(server_id, users["alpha"], roles["Alpha"]));
    ASSERT_TRUE(store->assign_role(server_id, users["both"], roles["Alpha"]));
    ASSERT_TRUE(store->assign_role(server_id, users["both"], roles["Beta"]));
  }

  // A fresh category and channel under test, carrying the case's rules.
  QString channel_with(const std::vector<Rule>& rules) {
    // The server, members and roles are shared by all cases, so the rules must hang on a new
    // category and channel or they would add up from case to case.
    const QString category = *store->create_category(server_id, "c");
    const QString channel = *store->create_channel(server_id, category, "ch", "text");
    for (const Rule& rule : rules) {
      Override made{rule.target, {}, {}, rule.allow, rule.deny};
      // The name must be one that SetUp inserted, because operator[] yields an empty id for any
      // other. Only the id that fits the target is set, and for an everyone rule both stay empty.
      if (rule.target == OverrideTarget::role) made.role_id = roles[rule.who];
      if (rule.target == OverrideTarget::member) made.user_id = users[rule.who];
      // Exactly one of the two ids is set, which tells the store where the rule belongs.
      const Surface surface =
          rule.on_category ? Surface{category, std::nullopt} : Surface{std::nullopt, channel};
      EXPECT_TRUE(store->add_override(server_id, surface, made));
    }
    return channel;
  }

  testing::ManualClock clock;
  // Declared before store, which is built on it, so that the store is destroyed first.
  std::unique_ptr<db::Database> database;
  std::unique_ptr<ServerStore> store;
  QHash<QString, QString> users;
  QHash<QString, QString> roles;
  QString server_id;
};

TEST_F(PermissionPaths, EveryPathAnswersAlike) {
  using T = OverrideTarget;
  // Each case names the viewers it expects. In "one role's allow beats another's deny", both holds
  // Beta with a deny and Alpha with an allow, and may view; plain holds neither role and stays
  // shut out by the everyone rule.
  const std::vector<Case> cases{
      {"no rules", {}, {"owner", "admin", "alpha", "both", "plain"}},
      {"everyone denied on the channel", {{false, T::everyone, "", 0, kView}}, {"owner", "admin"}},
      {"everyone denied on the category, a role allowed on the channel",
       {{true, T::everyone, "", 0, kView}, {false, T::role, "Alpha", kView, 0}},
       {"owner", "admin", "alpha", "both"}},
      {"one role's allow beats another's deny",
       {{false, T::everyone, "", 0, kView},
        {false, T::role, "Beta", 0, kView},
        {false, T::role, "Alpha", kView, 0}},
       {"owner", "admin", "alpha", "both"}},
      {"the member's own rule wins over the roles",
       {{false, T::role, "Alpha", kView, 0}, {false, T::member, "both", 0, kView}},
       {"owner", "admin", "alpha", "plain"}},
      {"the channel's rules win over the category's",
       {{true, T::role, "Alpha", 0, kView | kSend}, {false, T::everyone, "", kView, 0}},
       {"owner", "admin", "alpha", "both", "plain"}},
      {"a category deny stands when the channel says nothing of it",
       {{true, T::role, "Beta", 0, kView}, {false, T::role, "Beta", kSend, 0}},
       {"owner", "admin", "alpha", "plain"}},
      {"an override cannot take the administrator's view",
       {{false, T::role, "Admin", 0, kView}, {false, T::member, "admin", 0, kView}},
       {"owner", "admin", "alpha", "both", "plain"}},
  };
  // Holds the ids, not the names, and includes the stranger on purpose, so the batched paths must
  // leave out someone who is no member.
  const QSet<QString> everybody(users.cbegin(), users.cend());
  // The first star unwraps the result of the query, the second the optional record inside it.
  const ServerRecord server = **store->find(server_id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString channel = channel_with(c.rules);
    auto batched =
        permissions_in_channel(*database, server_id, server.owner_id, channel, everybody);
    ASSERT_TRUE(batched);
    auto audience = store->viewers(server, channel, everybody);
    ASSERT_TRUE(audience);
    QStringList viewers;
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
      const QString& name = it.key();
      SCOPED_TRACE(name.toStdString());
      auto grants = store->grants(server, it.value());
      ASSERT_TRUE(grants);
      // An empty optional means that the user is no member. The batched answer must then have no
      // entry at all, not an entry with an empty set.
      if (!grants->has_value()) {
        EXPECT_FALSE(batched->contains(it.value())) << "not a member";
        continue;
      }
      auto one = store->permissions_in(server_id, channel, **grants);
      ASSERT_TRUE(one);
      // Compares the whole sets, so a difference in a permission other than ViewChannel shows too.
      // Going through names makes a failure readable.
      EXPECT_EQ(names_of(*one), names_of(batched->value(it.value()))) << "one member vs batched";
      EXPECT_EQ(holds(*one, Permission::ViewChannel), audience->contains(it.value()))
          << "one member vs the audience";
      auto listed = store->channel_json(server_id, channel, **grants);
      ASSERT_TRUE(listed);
      // The arrays are compared element by element, so the order of the names has to match as
      // well.
      EXPECT_EQ(QJsonArray::fromStringList(names_of(*one)), (*listed)["currentUserPermissions"])
          << "one member vs the server walk";
      if (holds(*one, Permission::ViewChannel)) viewers.append(name);
    }
    // A QHash is walked in no fixed order, so both lists are sorted before they are compared.
    viewers.sort();
    QStringList expected = c.viewers;
    expected.sort();
    EXPECT_EQ(viewers, expected);
  }
}

TEST_F(PermissionPaths, AnUnknownChannelHasNoAudience) {
  const ServerRecord server = **store->find(server_id);
  const QSet<QString> everybody(users.cbegin(), users.cend());
  // The id is well formed but belongs to no channel here. The query must succeed with an empty
  // result and not report an error.
  auto audience = store->viewers(server, "00000000-0000-4000-8000-999999999999", everybody);
  ASSERT_TRUE(audience);
  EXPECT_TRUE(audience->isEmpty());
  // plain is a real member, so the empty set below comes from the unknown channel and not from
  // missing membership.
  auto grants = store->grants(server, users["plain"]);
  ASSERT_TRUE(grants && grants->has_value());
  auto one = store->permissions_in(server_id, "00000000-0000-4000-8000-999999999999", **grants);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, PermissionSet{0});
}

}  // namespace
}  // namespace mirvest::service::servers
