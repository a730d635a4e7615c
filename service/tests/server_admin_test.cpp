/*
 * Checks the operations on a whole server: renaming, deleting, leaving, the mention setting, the
 * channel layout and the events these send to listeners. The ServerAdmin tests share a fixture
 * with an owner and one member, and mostly act as one account and read the result back as another,
 * so a reply that merely echoes the request is not enough. DemoServers stands apart: it starts a
 * service twice on one database file to see that seeding does not repeat itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "support/call_case.h"
#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// Each test gets its own service and a community of two, the owner and "member", which is where
// the member counts below come from. The service is declared first because the community is built
// from it.
class ServerAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    ASSERT_TRUE(community.join("member"));
  }

  TestService service;
  Community community{service};
};

using Case = CallCase;

TEST_F(ServerAdmin, RenameDeleteLeaveAndMentionsAnswerTheirCodes) {
  // Starts with a slash, which keeps the loop below from putting the community's base path in
  // front.
  const QString unknown = "/api/servers/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const Case cases[] = {
      {"rename without the permission",
       "member",
       "PATCH",
       "",
       {{"name", "Mine"}},
       403,
       "messages.operation_forbidden"},
      {"rename to blank",
       "owner",
       "PATCH",
       "",
       {{"name", "   "}},
       400,
       "moderation.server_name_required"},
      {"rename too long",
       "owner",
       "PATCH",
       "",
       {{"name", QString(101, 'x')}},
       400,
       "request.invalid"},
      {"rename of an unknown server",
       "owner",
       "PATCH",
       unknown,
       {{"name", "x"}},
       404,
       "moderation.server_not_found"},
      {"rename by an outsider",
       "outsider",
       "PATCH",
       "",
       {{"name", "x"}},
       403,
       "messages.operation_forbidden"},
      {"delete by a member", "member", "DELETE", "", {}, 403, "messages.operation_forbidden"},
      {"the owner cannot leave",
       "owner",
       "DELETE",
       "membership",
       {},
       400,
       "moderation.owner_cannot_leave"},
      {"mentions need a boolean",
       "member",
       "PUT",
       "membership/mentions",
       {{"mentionsEnabled", "no"}},
       400,
       "request.invalid"},
      {"mentions need the field",
       "member",
       "PUT",
       "membership/mentions",
       {},
       400,
       "request.invalid"},
  };
  // An empty path means the server itself: it becomes the base path, whose closing slash is then
  // cut off. "membership" is only appended to the base. Every case expects a refusal, the delete
  // included, so the same server is there for all of them.
  for (const Case& c : cases) {
    const QString path = c.path.startsWith('/') ? c.path : community.base + c.path;
    const HttpReply reply =
        community.call(c.user, c.method, path.endsWith('/') ? path.chopped(1) : path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
}

TEST_F(ServerAdmin, RenameAnswersTheServerAndTellsTheGroup) {
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  // Joining comes before the rename, so that the event sent to the group reaches this listener.
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));

  const HttpReply renamed =
      community.call("owner", "PATCH", community.base.chopped(1), {{"name", "  Lab  "}});
  ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
  // The spaces around the name are trimmed before it is stored; the member's own read at the end
  // shows the stored name.
  EXPECT_EQ(renamed.json()["name"], "Lab");
  EXPECT_EQ(renamed.json()["memberCount"], 2);
  EXPECT_EQ(listener->take("ServerUpdated")["serverId"], community.server_id);
  EXPECT_EQ(community.call("member", "GET", community.base.chopped(1)).json()["name"], "Lab");
}

TEST_F(ServerAdmin, StructureWritesTellTheGroupAndReadsDoNot) {
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));
  const HttpReply made = community.call("owner", "POST", "channels/categories", {{"name", "Lab"}});
  ASSERT_EQ(made.status, 201);
  // Taking the event of the create here clears the way for the next check, which must see only
  // what the read of the permissions causes.
  EXPECT_EQ(listener->take("ChannelLayoutChanged")["serverId"], community.server_id);
  const QString path = "categories/" + made.json()["id"].toString() + "/permissions";
  ASSERT_EQ(community.call("owner", "GET", path).status, 200);
  EXPECT_FALSE(listener->received("ChannelLayoutChanged"));
  // Even an empty list of overrides counts as a write and is announced.
  ASSERT_EQ(community.call("owner", "PUT", path, {{"overrides", QJsonArray()}}).status, 204);
  EXPECT_TRUE(listener->received("ChannelLayoutChanged"));
  EXPECT_EQ(community
                .call("member", "PATCH", "channels/categories/" + made.json()["id"].toString(),
                      {{"name", "Mine"}})
                .status,
            403);
}

// A member who may reorder but cannot see every channel saves the layout they see; the hidden
// channels stay in their category, each right after the item it followed before.
TEST_F(ServerAdmin, LayoutFromAMemberWhoCannotSeeEveryChannel) {
  // The sorter needs a role with ManageChannelOrder; membership alone would not let the layout be
  // saved.
  ASSERT_TRUE(community.join("sorter"));
  const QString role = community.role("Sorter", {"ManageChannelOrder"});
  ASSERT_TRUE(community.give("sorter", {role}));
  const QString text =
      community.find("channels/categories", "name", "Text Channels")["id"].toString();
  QHash<QString, QString> ids{{"general", community.channel("general")}};
  // Each new channel goes to the end of its category, so the order of this list sets the starting
  // order: general, secret, after, secret2.
  for (const char* name : {"secret", "after", "secret2"}) {
    const HttpReply made = community.call("owner", "POST", "channels",
                                          {{"name", name}, {"type", "text"}, {"categoryId", text}});
    ASSERT_EQ(made.status, 201);
    ids.insert(name, made.json()["id"].toString());
  }
  // The denial targets the sorter alone. The owner goes on seeing all four channels, which is how
  // the test can look at the places of the hidden ones.
  for (const char* name : {"secret", "secret2"}) {
    ASSERT_EQ(community
                  .call("owner", "PUT", "channels/" + ids[name] + "/permissions",
                        {{"overrides",
                          QJsonArray{QJsonObject{{"targetType", "Member"},
                                                 {"targetUserId", community.id("sorter")},
                                                 {"denyPermissions", QJsonArray{"ViewChannel"}}}}}})
                  .status,
              204);
  }
  // Keeps the order of the reply and does no sorting, so it compares the order the service answers
  // with. Channels of other categories are left out.
  const auto names_in_text = [&](const QString& as) {
    QStringList names;
    for (const QJsonValue& c : array_of(community.call(as, "GET", "channels"))) {
      if (c["categoryId"] == text) names.append(c["name"].toString());
    }
    return names;
  };
  ASSERT_EQ(names_in_text("owner"), (QStringList{"general", "secret", "after", "secret2"}));
  ASSERT_EQ(names_in_text("sorter"), (QStringList{"general", "after"}));

  // The sorter's whole view, with "after" moved above "general".
  QJsonArray categories;
  // The categories are sent back just as they were read; only channels move in this test.
  for (const QJsonValue& c : array_of(community.call("sorter", "GET", "channels/categories"))) {
    categories.append(QJsonObject{{"id", c["id"]}, {"position", c["position"]}});
  }
  QJsonArray channels;
  for (const QJsonValue& c : array_of(community.call("sorter", "GET", "channels"))) {
    const QString name = c["name"].toString();
    // Swaps the two visible text channels, "after" to 0 and "general" to 1. Channels elsewhere
    // keep the position they were read with, since the layout must list everything the sorter
    // sees.
    const int position = name == "after" ? 0 : name == "general" ? 1 : c["position"].toInt();
    channels.append(
        QJsonObject{{"id", c["id"]}, {"categoryId", c["categoryId"]}, {"position", position}});
  }
  const QJsonObject seen{{"categories", categories}, {"channels", channels}};

  // The two refused layouts differ from the valid one by a single channel each: one names a
  // channel that the sorter cannot see, the other drops the last one it can see. The reason in the
  // metadata tells them apart, as both share one error code.
  QJsonArray with_hidden = channels;
  with_hidden.append(QJsonObject{{"id", ids["secret"]}, {"categoryId", text}, {"position", 5}});
  QJsonArray short_one = channels;
  short_one.removeLast();
  struct Refusal {
    const char* name;
    QJsonArray channels;
    QString reason;
  };
  const Refusal refusals[] = {
      {"a hidden channel named", with_hidden, "unknown_channel"},
      {"a visible channel left out", short_one, "missing_channel"},
  };
  for (const Refusal& r : refusals) {
    const HttpReply refused = community.call(
        "sorter", "PUT", "channels/layout", {{"categories", categories}, {"channels", r.channels}});
    EXPECT_EQ(refused.code(), "channels.layout_invalid") << r.name;
    EXPECT_EQ(refused.json()["metadata"].toObject().value("reason"), r.reason) << r.name;
  }
  // A refused layout must leave the stored order untouched; the save below also counts on starting
  // from it.
  EXPECT_EQ(names_in_text("owner"), (QStringList{"general", "secret", "after", "secret2"}));

  const HttpReply saved = community.call("sorter", "PUT", "channels/layout", seen);
  ASSERT_EQ(saved.status, 204) << saved.body.toStdString();
  EXPECT_EQ(names_in_text("sorter"), (QStringList{"after", "general"}));
  // Before the save, secret followed general and secret2 followed after. The sorter sent after,
  // general; each hidden channel goes back behind the one it followed, which gives after, secret2,
  // general, secret.
  EXPECT_EQ(names_in_text("owner"), (QStringList{"after", "secret2", "general", "secret"}));
  // The sorter sent only 0 and 1 for this category. Read as the owner, the four channels must run
  // from 0 to 3 without gaps or repeats, hidden ones included.
  QList<int> positions;
  for (const QJsonValue& c : array_of(community.call("owner", "GET", "channels"))) {
    if (c["categoryId"] == text) positions.append(c["position"].toInt());
  }
  EXPECT_EQ(positions, (QList<int>{0, 1, 2, 3})) << "the category is numbered afresh";
}

TEST_F(ServerAdmin, LeavingDropsTheMembershipAndTheMemberCount) {
  // The setting belongs to the membership, so it is tested before the member leaves.
  const HttpReply mentions =
      community.call("member", "PUT", "membership/mentions", {{"mentionsEnabled", false}});
  ASSERT_EQ(mentions.status, 200);
  EXPECT_EQ(mentions.json(),
            (QJsonObject{{"userId", community.id("member")}, {"mentionsEnabled", false}}));
  EXPECT_EQ(community.find("members", "userId", community.id("member"))["mentionsEnabled"], false);

  ASSERT_EQ(community.call("member", "DELETE", "membership").status, 204);
  // The server still exists, so the former member is refused with 403; the owner's next read
  // answers, with the count down from 2 to 1.
  EXPECT_EQ(community.call("member", "GET", community.base.chopped(1)).status, 403);
  EXPECT_EQ(community.call("owner", "GET", community.base.chopped(1)).json()["memberCount"], 1);
  EXPECT_TRUE(array_of(community.call("member", "GET", "/api/servers")).isEmpty());
}

TEST_F(ServerAdmin, DeletingTellsEveryMemberAndRemovesEverything) {
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);  // the member never opened the server: no group join

  // The listener is connected before the delete, and the event must reach it through its account
  // alone.
  ASSERT_EQ(community.call("owner", "DELETE", community.base.chopped(1)).status, 204);
  EXPECT_EQ(listener->take("ServerRemoved")["serverId"], community.server_id);
  // Even the owner now gets "not found" and not a refusal: the server itself is gone, not just the
  // access to it.
  EXPECT_EQ(community.call("owner", "GET", community.base.chopped(1)).code(),
            "moderation.server_not_found");
  EXPECT_TRUE(array_of(community.call("member", "GET", "/api/servers")).isEmpty());
}

}  // namespace
}  // namespace mirvest::service::testing

namespace mirvest::service::testing {
namespace {

TEST(DemoServers, TheLabIsSeededOnceAndOpenToItsInvite) {
  // A file and not memory, because the data has to outlive the first service. The random part of
  // the name keeps runs from sharing a database.
  const QString db = QDir::temp().filePath(
      "mirvest-seed-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite");
  // Both services get the same options, so the second start asks for the seed again on a database
  // that already has it.
  const auto seeded = [&](app::Options& options) {
    options.seed = "demo";
    options.database_path = db;
  };
  {
    // The inner scope ends the first service before the second opens the same file.
    TestService first(seeded);
    ASSERT_TRUE(first.started()) << first.start_error().toStdString();
  }
  TestService service(seeded);
  ASSERT_TRUE(service.started()) << service.start_error().toStdString();
  const Headers deniz = bearer(session_of(service.login("deniz", "mirvest-demo")).access_token);
  const QJsonArray servers = array_of(service.client().get("/api/servers", deniz));
  // Must be an ASSERT, as the next step reads both entries by index.
  ASSERT_EQ(servers.size(), 2) << "a second run adds nothing";
  // Does not rely on the order of the servers. If neither has the name, the second is picked and
  // the ASSERT on the name stops the test.
  const QJsonObject lab =
      (servers[0]["name"] == "Deep Circuit Lab" ? servers[0] : servers[1]).toObject();
  ASSERT_EQ(lab["name"], "Deep Circuit Lab");
  const QString base = "/api/servers/" + lab["id"].toString() + "/";

  QStringList channels;
  for (const QJsonValue& c : array_of(service.client().get(base + "channels", deniz))) {
    // The type goes in front because the names alone are too close: "text:general" and
    // "voice:General" are different channels.
    channels.append(c["type"].toString() + ":" + c["name"].toString());
  }
  EXPECT_EQ(channels, (QStringList{"text:general", "text:rules", "voice:General", "voice:Lab Bench",
                                   "voice:Quiet Room", "text:hardware", "text:firmware"}));
  QStringList roles;
  for (const QJsonValue& r : array_of(service.client().get(base + "roles", deniz))) {
    roles.append(r["name"].toString());
  }
  // The roles are listed from the top down, with the default role last.
  EXPECT_EQ(roles, (QStringList{"Engineers", "Interns", "@everyone"}));
  QStringList emojis;
  for (const QJsonValue& e : array_of(service.client().get(base + "emojis", deniz))) {
    // A star marks the external emojis, so one list checks the names, the order and the flag
    // together.
    emojis.append(e["name"].toString() + (e["isExternal"].toBool() ? "*" : ""));
    EXPECT_TRUE(e["imageUrl"].toString().startsWith("data:image/png;base64,iVBORw0KGgo"));
  }
  EXPECT_EQ(emojis, (QStringList{"bug", "solder", "mirvest*", "party*", "wave*"}));

  const Headers ada = bearer(session_of(service.login("ada", "mirvest-demo")).access_token);
  // Joins by the invite code in the path, with an empty body. The count in the reply already
  // includes the new member.
  const HttpReply joined = service.client().post("/api/invites/DeepCircuit/join", {}, ada);
  EXPECT_EQ(joined.status, 200) << joined.body.toStdString();
  EXPECT_EQ(joined.json()["memberCount"], 3);
  QFile::remove(db);
  // SQLite in WAL mode keeps these two files beside the database. Every run uses a new name, so
  // files left behind would pile up in the temp directory.
  QFile::remove(db + "-wal");
  QFile::remove(db + "-shm");
  QFile::remove(db + ".jwt-key");
}

}  // namespace
}  // namespace mirvest::service::testing
