/*
 * Exercises the server endpoints over HTTP against a running service: creating and listing
 * servers, who may read them, which channels a role can see, the paged member directory and the
 * exact text of the list replies. Some tests start a bare TestService and sign up their own
 * accounts, while those on the DemoLounge fixture read a seeded community as several of its users.
 * Replies pass through small helpers that turn a body into an array, a string list or one channel
 * picked by name. The last test starts the service twice on one database file to see that seeding
 * does not repeat itself.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <vector>

#include "support/demo_lounge.h"

namespace mirvest::service::testing {
namespace {

// A body that is not a JSON array, such as an error object, comes out as an empty array, so a
// refused call shows up as a wrong size in the caller.
QJsonArray array_of(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).array(); }

// A missing or non-array value gives an empty list. An item that is not a string stays in the list
// as an empty string, so the size equals the number of items sent.
QStringList strings_of(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& item : value.toArray()) list.append(item.toString());
  return list;
}

// The channel of that name in a channel list, or an empty object.
QJsonObject channel_named(const QJsonArray& channels, const QString& name) {
  for (const QJsonValue& channel : channels) {
    if (channel["name"] == name) return channel.toObject();
  }
  // Any key read from an empty object is undefined, so a missing channel fails the caller's field
  // checks. Tests for hidden channels use isEmpty() on this result instead.
  return {};
}

// The reads a client makes to load a server, besides the server record itself.
const QStringList kSnapshotReads{
    "channels/categories", "channels", "members",    "members/directory", "roles",
    "read-states",         "commands", "voice-state"};

TEST(Servers, CreatedServerHasItsStructureAndOwner) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Headers auth = bearer(alex.access_token);

  // The blanks around the name are there to be trimmed: "  Den  " must come back as "Den" below.
  const HttpReply created = service.client().post("/api/servers", {{"name", "  Den  "}}, auth);
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QJsonObject server = created.json();
  const QString id = server["id"].toString();
  // fromString gives the null UUID for text it can't parse, so this checks the form of the id.
  EXPECT_FALSE(QUuid::fromString(id).isNull());
  EXPECT_EQ(server["name"], "Den");
  EXPECT_EQ(server["ownerId"], alex.user["id"]);
  EXPECT_EQ(server["memberCount"], 1);
  EXPECT_TRUE(server["iconUrl"].isNull());
  EXPECT_TRUE(server["backgroundUrl"].isNull());
  EXPECT_TRUE(server["createdAt"].toString().endsWith(u'Z'));
  // A permission added to or taken from the service changes this number and the same number on the
  // general channel below.
  EXPECT_EQ(strings_of(server["currentUserPermissions"]).size(), 25) << "the owner holds all";

  // Whole objects are compared, so the create reply, the single read and the one-item list must
  // carry the same members and values. A field added to just one of them fails here.
  EXPECT_EQ(service.client().get("/api/servers/" + id, auth).json(), server);
  EXPECT_EQ(array_of(service.client().get("/api/servers", auth)), QJsonArray{server});

  const QString base = "/api/servers/" + id + "/";
  const QJsonArray categories = array_of(service.client().get(base + "channels/categories", auth));
  // The size checks in this test must be ASSERTs: the lines after them index into the arrays,
  // which needs the elements to exist.
  ASSERT_EQ(categories.size(), 2);
  const QJsonArray channels = array_of(service.client().get(base + "channels", auth));
  ASSERT_EQ(channels.size(), 2);
  const QJsonObject general = channel_named(channels, "general");
  EXPECT_EQ(general["type"], "text");
  // The first category holds the text channel and the second the voice channel, so the order of
  // the categories is part of what is tested.
  EXPECT_EQ(general["categoryId"], categories[0]["id"]);
  EXPECT_EQ(general["serverId"], id);
  EXPECT_TRUE(general["topic"].isNull());
  EXPECT_EQ(general["currentUserPermissions"].toArray().size(), 25);
  EXPECT_EQ(channels[1]["type"], "voice");
  EXPECT_EQ(channels[1]["categoryId"], categories[1]["id"]);

  const QJsonArray roles = array_of(service.client().get(base + "roles", auth));
  ASSERT_EQ(roles.size(), 1);
  EXPECT_EQ(roles[0]["isSystemDefault"], true);
  EXPECT_EQ(roles[0]["memberCount"], 1);
  EXPECT_TRUE(strings_of(roles[0]["permissions"]).contains("ViewChannel"));

  const QJsonArray members = array_of(service.client().get(base + "members", auth));
  ASSERT_EQ(members.size(), 1);
  EXPECT_EQ(members[0]["userId"], alex.user["id"]);
  // An undefined value does not equal an empty array, so the key must be present even when a
  // member has no extra role.
  EXPECT_EQ(members[0]["roleIds"], QJsonArray()) << "the default role is not listed";
  EXPECT_EQ(members[0]["isBot"], false);
  EXPECT_EQ(members[0]["mentionsEnabled"], true);

  const QJsonArray read_states = array_of(service.client().get(base + "read-states", auth));
  ASSERT_EQ(read_states.size(), 1) << "text channels only";
  EXPECT_EQ(read_states[0]["channelId"], general["id"]);
  EXPECT_EQ(read_states[0]["unreadCount"], 0);

  EXPECT_EQ(array_of(service.client().get(base + "commands", auth)).size(), 2) << "the demo bot's";
  EXPECT_EQ(array_of(service.client().get(base + "voice-state", auth)), QJsonArray());

  // Somebody else is in no server yet.
  const Session other = service.sign_up("blake");
  EXPECT_EQ(array_of(service.client().get("/api/servers", bearer(other.access_token))),
            QJsonArray());
}

// Joins within one second keep their order: the list never falls back on the random ids.
TEST(Servers, ListKeepsTheOrderTheyWereJoined) {
  TestService service;
  ASSERT_TRUE(service.started()) << service.start_error().toStdString();
  const Headers auth = bearer(service.sign_up("alex").access_token);
  QStringList created;
  // Eight servers make a lucky pass unlikely: random ids would fall into the order of creation
  // once in 8! = 40320 runs.
  for (int i = 0; i < 8; ++i) {
    // A refused post would append an empty id here, which then fails the comparison of the two
    // lists.
    created.append(service.client()
                       .post("/api/servers", {{"name", QString("Den %1").arg(i)}}, auth)
                       .json()["id"]
                       .toString());
  }
  QStringList listed;
  for (const QJsonValue& server : array_of(service.client().get("/api/servers", auth)))
    listed.append(server["id"].toString());
  EXPECT_EQ(listed, created);
}

TEST(Servers, CreateRefusesBadNames) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Headers auth = bearer(service.sign_up("alex").access_token);
  // One request and its expected refusal. A missing or blank name has a code of its own, while a
  // name too long or of the wrong type counts as a malformed request.
  struct Case {
    const char* name;
    QJsonObject body;
    Headers headers;
    int status;
    const char* code;
  };
  const std::vector<Case> cases{
      {"no name", {}, auth, 400, "moderation.server_name_required"},
      {"blank name", {{"name", "   "}}, auth, 400, "moderation.server_name_required"},
      {"101 characters", {{"name", QString(101, u'x')}}, auth, 400, "request.invalid"},
      {"name as a number", {{"name", 7}}, auth, 400, "request.invalid"},
      {"no bearer", {{"name", "Den"}}, {}, 401, "auth.authentication_required"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = service.client().post("/api/servers", c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // Together with the refused 101 characters above, this pins the limit: 100 is the longest name
  // accepted.
  EXPECT_EQ(service.client().post("/api/servers", {{"name", QString(100, u'x')}}, auth).status,
            201);
  // The one server is the 100-character one just made, so none of the refused posts with this
  // bearer left a server behind.
  EXPECT_EQ(array_of(service.client().get("/api/servers", auth)).size(), 1);
}

TEST(Servers, ReadsNeedMembership) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Headers owner = bearer(service.sign_up("alex").access_token);
  const Headers stranger = bearer(service.sign_up("blake").access_token);
  const QString id =
      service.client().post("/api/servers", {{"name", "Den"}}, owner).json()["id"].toString();
  // Well formed but belonging to no server, so the 404 comes from the lookup. The malformed id in
  // the table must get the same answer.
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);

  struct Case {
    const char* name;
    QString server_id;
    Headers headers;
    int status;
    const char* code;
  };
  // The owner, not the stranger, sends the unknown and malformed ids. A stranger gets 403 for a
  // server that exists, and the 404 rows show that an id without a server is told apart from that.
  const std::vector<Case> cases{
      {"not a member", id, stranger, 403, "messages.operation_forbidden"},
      {"unknown server", unknown, owner, 404, "moderation.server_not_found"},
      {"malformed id", "not-a-uuid", owner, 404, "moderation.server_not_found"},
      {"no bearer", id, {}, 401, "auth.authentication_required"},
  };
  // The empty path stands for the server record itself. With the eight snapshot reads that makes
  // nine paths, so the four cases send 36 requests.
  QStringList paths{""};
  for (const QString& read : kSnapshotReads) paths.append("/" + read);
  for (const Case& c : cases) {
    for (const QString& path : paths) {
      const HttpReply reply = service.client().get("/api/servers/" + c.server_id + path, c.headers);
      EXPECT_EQ(reply.status, c.status) << c.name << " " << path.toStdString();
      EXPECT_EQ(reply.code(), c.code) << c.name << " " << path.toStdString();
    }
  }
  // The same paths must work for a member. Without this a mistyped path could not be told from a
  // proper refusal in the loop above.
  for (const QString& path : paths) {
    EXPECT_EQ(service.client().get("/api/servers/" + id + path, owner).status, 200)
        << path.toStdString();
  }
}

// Fixture for the seeded lounge as seen by three of its five members: ada owns it, bora is a
// moderator and cem a plain member.
class DemoLounge : public DemoLoungeTest {
 protected:
  DemoLounge() : DemoLoungeTest({"ada", "bora", "cem"}, "cem") {}
  // An override replaces the base SetUp, so it has to be called by hand, and before lounge is
  // copied, because the copy does not follow later changes.
  void SetUp() override {
    DemoLoungeTest::SetUp();
    server = lounge;
  }

  // Reads a list below the lounge's path with that user's bearer. The status is dropped, so a
  // refusal looks like an empty list; the user must be one of the three names given to the
  // constructor.
  QJsonArray read(const char* user, const QString& path) {
    return array_of(service.client().get(base + path, auth[user]));
  }

  QJsonObject server;
};

TEST_F(DemoLounge, ChannelHiddenByEveryoneDenyShowsOnlyToOwnerAndGrantedRole) {
  EXPECT_EQ(server["name"], "Mirvest Lounge");
  EXPECT_EQ(server["memberCount"], 5);
  EXPECT_FALSE(strings_of(server["currentUserPermissions"]).contains("KickMembers"));

  const QJsonArray for_cem = read("cem", "channels");
  const QJsonArray for_ada = read("ada", "channels");
  const QJsonArray for_bora = read("bora", "channels");
  EXPECT_TRUE(channel_named(for_cem, "moderators").isEmpty()) << "a plain member";
  EXPECT_FALSE(channel_named(for_ada, "moderators").isEmpty()) << "the owner";
  EXPECT_FALSE(channel_named(for_bora, "moderators").isEmpty()) << "a moderator";
  // The owner sees exactly one channel more than the plain member, so "moderators" is the only one
  // hidden from cem.
  EXPECT_EQ(for_cem.size() + 1, for_ada.size());

  // The id has to come from ada's list, since the channel is absent from cem's.
  const QString hidden = channel_named(for_ada, "moderators")["id"].toString();
  for (const QJsonValue& state : read("cem", "read-states")) {
    EXPECT_NE(state["channelId"], hidden) << "no read state of a hidden channel";
  }

  // A read-only channel: the member sees it without SendMessages, the moderators may post.
  EXPECT_FALSE(strings_of(channel_named(for_cem, "announcements")["currentUserPermissions"])
                   .contains("SendMessages"));
  EXPECT_TRUE(strings_of(channel_named(for_cem, "announcements")["effectivePermissions"])
                  .contains("ViewChannel"));
  EXPECT_TRUE(strings_of(channel_named(for_bora, "announcements")["currentUserPermissions"])
                  .contains("SendMessages"));

  // The permissions in a server record are those of the caller, so the same server is fetched
  // again as bora: cem's copy lacks KickMembers, this one must have it.
  const QJsonObject bora_server =
      service.client().get("/api/servers/" + server["id"].toString(), auth["bora"]).json();
  EXPECT_TRUE(strings_of(bora_server["currentUserPermissions"]).contains("KickMembers"));
}

TEST_F(DemoLounge, RolesAndMembersDescribeTheCommunity) {
  const QJsonArray roles = read("cem", "roles");
  ASSERT_EQ(roles.size(), 2);
  EXPECT_EQ(roles[0]["name"], "Moderators") << "most senior first";
  EXPECT_EQ(roles[0]["memberCount"], 2);
  EXPECT_EQ(roles[0]["colorHex"], "#E67E22");
  EXPECT_EQ(roles[1]["isSystemDefault"], true);
  EXPECT_EQ(roles[1]["memberCount"], 5);

  const QJsonArray members = read("cem", "members");
  QStringList usernames;
  for (const QJsonValue& member : members) {
    usernames.append(member["username"].toString());
    // The default role is not listed, so a moderator's list is exactly this one id and a plain
    // member's is empty. Comparing two booleans checks both ways: bora and deniz must hold the
    // role, and ada, cem and elif must not.
    const bool moderator = member["roleIds"] == QJsonArray{roles[0]["id"]};
    EXPECT_EQ(moderator, member["username"] == "bora" || member["username"] == "deniz")
        << member["username"].toString().toStdString();
  }
  EXPECT_EQ(usernames, (QStringList{"ada", "bora", "cem", "deniz", "elif"}));
}

TEST_F(DemoLounge, MemberDirectoryPagesThroughEveryMember) {
  QStringList seen;
  QString cursor;
  int pages = 0;
  // Five members at two a page arrive as 2, 2 and 1, hence the three pages expected below. The
  // first request carries no cursor, so the loop tests it at the end.
  do {
    QString path = base + "members/directory?limit=2";
    if (!cursor.isEmpty()) path += "&cursor=" + cursor;
    const HttpReply reply = service.client().get(path, auth["cem"]);
    ASSERT_EQ(reply.status, 200);
    const QJsonObject page = reply.json();
    EXPECT_LE(page["members"].toArray().size(), 2);
    for (const QJsonValue& member : page["members"].toArray()) {
      seen.append(member["username"].toString());
    }
    // A null nextCursor turns into an empty string, which ends the loop.
    cursor = page["nextCursor"].toString();
    // Stops a cursor that never runs out: the test fails on the tenth page instead of looping for
    // good.
    ASSERT_LT(++pages, 10);
  } while (!cursor.isEmpty());
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(seen, (QStringList{"ada", "bora", "cem", "deniz", "elif"}));

  const QJsonObject all = service.client().get(base + "members/directory", auth["cem"]).json();
  EXPECT_EQ(all["members"].toArray().size(), 5) << "the default page holds them all";
  // isNull() is false for a missing key, so the last page must send nextCursor as an explicit
  // null.
  EXPECT_TRUE(all["nextCursor"].isNull());

  struct Case {
    const char* query;
    const char* code;
  };
  // An empty cursor is refused although leaving the parameter out is fine, so a client must drop
  // it for the first page. Bad limits fail as malformed requests, not with the cursor's code.
  for (const Case& c : std::vector<Case>{
           {"cursor=%25%25", "moderation.member_list_cursor_invalid"},
           {"cursor=LTE", "moderation.member_list_cursor_invalid"},  // "-1"
           {"cursor=", "moderation.member_list_cursor_invalid"},
           {"limit=0", "request.invalid"},
           {"limit=ten", "request.invalid"},
       }) {
    const HttpReply reply =
        service.client().get(base + "members/directory?" + c.query, auth["cem"]);
    EXPECT_EQ(reply.status, 400) << c.query;
    EXPECT_EQ(reply.code(), c.code) << c.query;
  }
}

// The channel, member and read state lists are written as text without a document: they must
// read exactly as the document writer would write them (keys in its order, its escapes), with
// nicknames, roles, a timeout, a read mark and both kinds of directory page among them.
TEST_F(DemoLounge, ListsReadAsTheDocumentWriterWritesThem) {
  QString elif;
  for (const QJsonValue& member : read("ada", "members")) {
    if (member["username"] == "elif") elif = member["userId"].toString();
  }
  // An empty id would leave a hole in the timeout path below, and the failure would then point at
  // the wrong place.
  ASSERT_FALSE(elif.isEmpty());
  const HttpReply timed_out = service.client().send(
      "PUT", base + "members/" + elif + "/timeout",
      QJsonDocument(QJsonObject{{"durationMinutes", 10}}).toJson(), auth["ada"]);
  ASSERT_LT(timed_out.status, 300) << timed_out.body.toStdString();
  // The quote and the backslash need escapes, while the accented letter and the emoji, a surrogate
  // pair in a QString, are written as plain UTF-8. A hand-written escaper can go wrong on each.
  const HttpReply renamed = service.client().send(
      "PATCH", "/api/users/me",
      QJsonDocument(QJsonObject{{"displayName", QString::fromUtf8("Cem \"\\\u00e7\U0001F600")}})
          .toJson(),
      auth["cem"]);
  EXPECT_LT(renamed.status, 300) << renamed.body.toStdString();
  // A read mark and messages after it, so that the read states carry times and ids.
  const QString general =
      "/api/channels/" + channel_named(read("cem", "channels"), "general")["id"].toString();
  QStringList sent;
  for (const char* content : {"one", "two", "three"}) {
    const HttpReply posted = service.client().send(
        "POST", general + "/messages",
        QJsonDocument(QJsonObject{{"content", content}, {"replyToMessageId", QJsonValue()}})
            .toJson(),
        auth["ada"]);
    ASSERT_EQ(posted.status, 201) << posted.body.toStdString();
    sent.append(posted.json()["id"].toString());
  }
  // Marking "one" as read leaves "two" and "three" unread, which is the count of 2 and the first
  // unread id looked for at the end.
  const HttpReply marked = service.client().send(
      "PUT", general + "/read-state",
      QJsonDocument(QJsonObject{{"lastReadMessageId", sent[0]}}).toJson(), auth["cem"]);
  ASSERT_EQ(marked.status, 200) << marked.body.toStdString();

  for (const char* user : {"ada", "cem"}) {
    for (const char* path :
         {"channels", "members", "members/directory?limit=2", "members/directory?limit=2&cursor=NA",
          "members/directory", "read-states"}) {
      const HttpReply reply = service.client().get(base + path, auth[user]);
      ASSERT_EQ(reply.status, 200) << path;
      EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8") << path;
      const QJsonDocument parsed = QJsonDocument::fromJson(reply.body);
      EXPECT_FALSE(parsed.isNull()) << path;
      // Parsing and writing back gives the text the document writer would produce, with object
      // keys sorted and no spaces. Any difference in key order, spacing or escapes shows up as a
      // byte difference.
      EXPECT_EQ(reply.body, parsed.toJson(QJsonDocument::Compact)) << user << " " << path;
    }
  }
  // Makes sure the timeout really reached the member list. Otherwise the byte comparison could
  // pass without having covered such an entry.
  bool seen_timeout = false;
  for (const QJsonValue& member : read("ada", "members")) {
    seen_timeout |= member["userId"] == elif && member["timedOutUntil"].isString();
  }
  EXPECT_TRUE(seen_timeout);
  bool seen_mark = false;
  for (const QJsonValue& state : read("cem", "read-states")) {
    seen_mark |= state["lastReadMessageId"] == sent[0] &&
                 state["firstUnreadMessageId"] == sent[1] && state["unreadCount"] == 2;
  }
  EXPECT_TRUE(seen_mark);
}

TEST(DemoSeed, SeedingAgainAddsNoSecondLounge) {
  // Declared outside the loop so that the database file outlives the first service and is there
  // for the second.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto seeded = [&folder](app::Options& options) {
    options.seed = "demo";
    options.database_path = folder.filePath("service.sqlite");
  };
  // Run 0 seeds an empty database and run 1 seeds the one it left. Each service is destroyed at
  // the end of its pass, before the next one opens the file.
  for (int run = 0; run < 2; ++run) {
    TestService service(seeded);
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    const Headers ada = bearer(session_of(service.login("ada", "mirvest-demo")).access_token);
    const QJsonArray servers = array_of(service.client().get("/api/servers", ada));
    ASSERT_EQ(servers.size(), 1) << "run " << run;
    EXPECT_EQ(servers[0]["memberCount"], 5) << "run " << run;
  }
}

}  // namespace
}  // namespace mirvest::service::testing
