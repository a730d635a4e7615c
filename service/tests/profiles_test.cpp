/*
 * Exercises profile cards, private notes, avatars, presence events and the demo data over HTTP and
 * hub connections to a test service. The plain profile tests sign up their own users, while the
 * Presence fixture logs in to seeded accounts and finds their shared server. Tests that expect
 * events open the listening hubs before making the change, read the event with next_payload and
 * use drain to show that nothing more came. The last test starts the service twice on one database
 * file to show that seeding again changes nothing.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include "social_support.h"

namespace mirvest::service::testing {
namespace {

// All three users are friends with each other, while only alex is in the server. That gives the
// card of bora one mutual friend and no mutual server.
TEST(Profiles, ProfileCardsShowWhatTwoPeopleShare) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Session bora = service.sign_up("bora");
  const Session cem = service.sign_up("cem");
  befriend(service, alex, bora);
  befriend(service, alex, cem);
  befriend(service, bora, cem);
  const QJsonObject den =
      service.client().post("/api/servers", {{"name", "Den"}}, bearer(alex.access_token)).json();
  // Opens the conversation with bora first, so that the card has an id to report.
  const QString pair =
      service.client()
          .post("/api/conversations/direct/" + id_of(bora), {}, bearer(alex.access_token))
          .json()["id"]
          .toString();

  const HttpReply other =
      service.client().get("/api/users/" + id_of(bora) + "/profile", bearer(alex.access_token));
  ASSERT_EQ(other.status, 200) << other.body.toStdString();
  QJsonObject card = other.json();
  EXPECT_EQ(card["username"], "bora");
  EXPECT_FALSE(card["isCurrentUser"].toBool());
  EXPECT_FALSE(card["isBot"].toBool());
  EXPECT_TRUE(card["isFriend"].toBool());
  EXPECT_TRUE(card["friendsSince"].isString());
  EXPECT_EQ(card["directConversationId"], pair);
  EXPECT_TRUE(card["mutualServers"].toArray().isEmpty());
  ASSERT_EQ(card["mutualFriends"].toArray().size(), 1);
  EXPECT_EQ(card["mutualFriends"][0]["userId"], id_of(cem));

  // On one's own card the shared lists hold everything one has: the server with its single member,
  // and both friends. There is no conversation with oneself, so that id is null.
  card = service.client().get("/api/users/me/profile", bearer(alex.access_token)).json();
  EXPECT_TRUE(card["isCurrentUser"].toBool());
  EXPECT_TRUE(card["directConversationId"].isNull());
  ASSERT_EQ(card["mutualServers"].toArray().size(), 1);
  EXPECT_EQ(card["mutualServers"][0]["serverId"], den["id"]);
  EXPECT_EQ(card["mutualServers"][0]["memberCount"], 1);
  EXPECT_EQ(card["mutualFriends"].toArray().size(), 2);

  // A well-formed id without a user and a string that is no id at all must get the same answer.
  for (const QString& missing :
       {QUuid::createUuid().toString(QUuid::WithoutBraces), QString("x")}) {
    const HttpReply reply =
        service.client().get("/api/users/" + missing + "/profile", bearer(alex.access_token));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.code(), "users.not_found");
  }
}

// Covers the whole life of a note: absent, saved with the outer spaces cut, refused when too long
// and emptied again.
TEST(Profiles, NotesArePrivateTrimmedAndBounded) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Session bora = service.sign_up("bora");
  const QString path = "/api/users/" + id_of(bora) + "/note";
  // The path is always the note about bora; the second argument chooses whose note it is.
  const auto put = [&](const QJsonObject& body, const Session& who) {
    return send_json(service, "PUT", path, body, who);
  };

  // A note that was never written reads as null with an ordinary reply.
  EXPECT_TRUE(service.client().get(path, bearer(alex.access_token)).json()["content"].isNull());
  const HttpReply saved = put({{"content", "  met at the lounge  "}}, alex);
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(saved.json()["content"], "met at the lounge");
  EXPECT_EQ(service.client().get(path, bearer(alex.access_token)).json()["content"],
            "met at the lounge");
  // Another author has their own note about the same person.
  const Session cem = service.sign_up("cem");
  EXPECT_TRUE(service.client().get(path, bearer(cem.access_token)).json()["content"].isNull());

  // The limit is 512 characters, tested from both sides: 513 are refused here and 512 are saved
  // below.
  const HttpReply too_long = put({{"content", QString(513, u'n')}}, alex);
  EXPECT_EQ(too_long.status, 400);
  EXPECT_EQ(too_long.code(), "users.note_too_long");
  // A number in place of text fails as a malformed request, with a different code from the one for
  // a note that is too long.
  EXPECT_EQ(put({{"content", 5}}, alex).code(), "request.invalid");
  EXPECT_EQ(put({{"content", QString(512, u'n')}}, alex).status, 200);

  // Trimming leaves nothing, and that clears the note. The PUT answers with an empty string, but
  // the next read gives null, although 512 characters were stored just before.
  EXPECT_EQ(put({{"content", "   "}}, alex).json()["content"], "");
  EXPECT_TRUE(service.client().get(path, bearer(alex.access_token)).json()["content"].isNull());
  EXPECT_EQ(send_json(service, "PUT",
                      "/api/users/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "/note",
                      {{"content", "x"}}, alex)
                .status,
            404);
}

// An avatar takes three steps: ask for an upload session, send the bytes, then complete with the
// session's object key. The picture counts only after the last step, and that is when friends hear
// of it.
TEST(Profiles, AvatarsAreUploadedFinishedAndRemoved) {
  TestService service;
  ASSERT_TRUE(service.started());
  const Session alex = service.sign_up("alex");
  const Session bora = service.sign_up("bora");
  befriend(service, alex, bora);
  // Opened before the upload, so that bora, a friend, receives the events caused by alex's
  // changes.
  auto bora_hub = open_hub(service, bora.access_token);
  ASSERT_TRUE(bora_hub);
  // Just 64 letters, not a real PNG. The test depends on the declared type and size, and the size
  // sent in the session request is taken from this array.
  const QByteArray picture(64, 'p');

  struct Refusal {
    const char* what;
    QJsonObject body;
    const char* code;
  };
  // 9 << 20 is 9,437,184 bytes, which is over the limit. A missing size is a malformed request and
  // so has another code than a type or size that was read and turned down.
  for (const Refusal& refusal : {
           Refusal{"not an image",
                   {{"fileName", "a.txt"}, {"contentType", "text/plain"}, {"size", 64}},
                   "users.avatar_invalid"},
           Refusal{"too large",
                   {{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", 9 << 20}},
                   "users.avatar_invalid"},
           Refusal{
               "no size", {{"fileName", "a.png"}, {"contentType", "image/png"}}, "request.invalid"},
       }) {
    const HttpReply reply = service.client().post("/api/users/me/avatar/upload-session",
                                                  refusal.body, bearer(alex.access_token));
    EXPECT_EQ(reply.status, 400) << refusal.what;
    EXPECT_EQ(reply.code(), refusal.code) << refusal.what;
  }

  const HttpReply session = service.client().post(
      "/api/users/me/avatar/upload-session",
      {{"fileName", "me.png"}, {"contentType", "image/png"}, {"size", picture.size()}},
      bearer(alex.access_token));
  ASSERT_EQ(session.status, 200) << session.body.toStdString();
  const QString key = session.json()["objectKey"].toString();
  // Sends the same key whoever calls, so the test can try it as the uploader and as somebody else.
  const auto complete = [&](const Session& who) {
    return service.client().post("/api/users/me/avatar/complete", {{"objectKey", key}},
                                 bearer(who.access_token));
  };
  EXPECT_EQ(complete(alex).code(), "users.avatar_invalid");  // nothing uploaded yet
  ASSERT_EQ(upload_file(service, session.json(), picture).status, 204);
  EXPECT_EQ(complete(bora).code(), "users.avatar_invalid");  // not bora's upload

  // Works after two refused attempts with the same key, so a failed completion must not use up the
  // upload.
  const HttpReply done = complete(alex);
  ASSERT_EQ(done.status, 200) << done.body.toStdString();
  EXPECT_EQ(done.json()["avatarUrl"], session.json()["publicUrl"]);
  EXPECT_EQ(bora_hub->next_payload("UserProfileUpdated")["avatarUrl"], session.json()["publicUrl"]);
  // The avatar is given as a full URL while the client takes a path, hence the detour through
  // QUrl. The bytes served must equal those uploaded.
  EXPECT_EQ(service.client().get(QUrl(done.json()["avatarUrl"].toString()).path()).body, picture);

  const HttpReply removed =
      service.client().send("DELETE", "/api/users/me/avatar", {}, bearer(alex.access_token));
  ASSERT_EQ(removed.status, 200);
  EXPECT_TRUE(removed.json()["avatarUrl"].isNull());
  EXPECT_TRUE(bora_hub->next_payload("UserProfileUpdated")["avatarUrl"].isNull());
}

// The demo community: ada and bora are friends and both in the lounge.
class Presence : public ::testing::Test {
 protected:
  // Needs no sign-up, because the accounts come from the demo seed that the service option turns
  // on.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ada = session_of(service.login("ada", "mirvest-demo"));
    bora = session_of(service.login("bora", "mirvest-demo"));
    elif = session_of(service.login("elif", "mirvest-demo"));
    ASSERT_FALSE(ada.access_token.isEmpty());
    // The server list is a bare JSON array, so the body is parsed here as a document. The first
    // server in bora's list is taken as the lounge.
    lounge = QJsonDocument::fromJson(
                 service.client().get("/api/servers", bearer(bora.access_token)).body)
                 .array()
                 .at(0)["id"]
                 .toString();
  }

  // The lambda changes the options as the service is constructed, so the seed is chosen before
  // SetUp logs anyone in.
  TestService service{[](app::Options& options) { options.seed = "demo"; }};
  Session ada, bora, elif;
  QString lounge;
};

// bora hears of ada as a friend and elif only through the server, and the two ways have different
// event names. Both must follow ada from the first connection to the last disconnect.
TEST_F(Presence, FriendsAndFellowMembersSeeConnectsStatusChangesAndTheLastDisconnect) {
  auto bora_hub = open_hub(service, bora.access_token);
  auto elif_hub = open_hub(service, elif.access_token);
  ASSERT_TRUE(bora_hub && elif_hub);
  // Presence for fellow members goes to the server's group, so elif has to join it before ada
  // connects.
  ASSERT_TRUE(elif_hub->invoke("JoinServer", {lounge}).contains("result"));

  auto ada_hub = open_hub(service, ada.access_token);
  ASSERT_TRUE(ada_hub);
  const QJsonObject online = bora_hub->next_payload("FriendPresenceChanged");
  EXPECT_EQ(online["userId"], id_of(ada));
  EXPECT_EQ(online["status"], "online");
  // elif is no friend of ada's: only the lounge's group tells her.
  EXPECT_EQ(elif_hub->next_payload("PresenceChanged"), online);
  // Drained after the group event has arrived, to show that the friend event did not reach her as
  // well.
  EXPECT_TRUE(elif_hub->drain("FriendPresenceChanged").isEmpty());

  // A second connection is not news; a status change is.
  auto ada_second = open_hub(service, ada.access_token);
  ASSERT_TRUE(ada_second);
  ASSERT_EQ(
      service.client().patch("/api/users/me", {{"status", "dnd"}}, bearer(ada.access_token)).status,
      200);
  EXPECT_EQ(bora_hub->next_payload("FriendPresenceChanged")["status"], "dnd");
  EXPECT_EQ(elif_hub->next_payload("PresenceChanged")["status"], "dnd");

  // Unchanged status: nothing is sent.
  ASSERT_EQ(
      service.client().patch("/api/users/me", {{"status", "dnd"}}, bearer(ada.access_token)).status,
      200);
  // One connection is still open, so ada stays online. The empty drain below covers both this
  // close and the repeated status.
  ada_second->close();
  EXPECT_TRUE(bora_hub->drain("FriendPresenceChanged").isEmpty());

  // This was the last connection, so now the status turns to offline, even though ada had set it
  // to dnd.
  ada_hub->close();
  EXPECT_EQ(bora_hub->next_payload("FriendPresenceChanged")["status"], "offline");
  EXPECT_EQ(elif_hub->next_payload("PresenceChanged")["status"], "offline");
  const QJsonArray friends =
      service.client().get("/api/friends", bearer(bora.access_token)).json()["friends"].toArray();
  for (const QJsonValue& entry : friends) {
    if (entry["userId"] == id_of(ada)) EXPECT_EQ(entry["status"], "offline");
  }
}

// Unlike presence, a changed name reaches elif although she has not called JoinServer here.
TEST_F(Presence, NameChangesReachFriendsPartnersAndFellowMembers) {
  auto bora_hub = open_hub(service, bora.access_token);
  auto elif_hub = open_hub(service, elif.access_token);
  ASSERT_TRUE(bora_hub && elif_hub);
  ASSERT_EQ(service.client()
                .patch("/api/users/me", {{"displayName", "Ada L."}}, bearer(ada.access_token))
                .status,
            200);
  // The payload is compared whole, so avatarUrl must be present as null and no other field may
  // appear.
  const QJsonObject expected{{"userId", id_of(ada)},
                             {"displayName", "Ada L."},
                             {"avatarUrl", QJsonValue()},
                             {"username", "ada"}};
  EXPECT_EQ(bora_hub->next_payload("UserProfileUpdated"), expected);
  EXPECT_EQ(elif_hub->next_payload("UserProfileUpdated"), expected);
  EXPECT_EQ(bora_hub->drain("UserProfileUpdated").size(), 0);  // once per person
}

// Pins the exact contents of the demo seed as ada and deniz see them. A change to the seed data
// has to be matched by these counts and texts.
TEST_F(Presence, TheDemoSeedHasFriendsRequestsABlockConversationsAndNotifications) {
  const QJsonObject overview =
      service.client().get("/api/friends", bearer(ada.access_token)).json();
  EXPECT_EQ(overview["friends"].toArray().size(), 2);
  EXPECT_EQ(overview["incomingRequests"].toArray().size(), 1);
  EXPECT_EQ(overview["outgoingRequests"].toArray().size(), 1);
  const Session deniz = session_of(service.login("deniz", "mirvest-demo"));
  EXPECT_EQ(service.client()
                .get("/api/friends", bearer(deniz.access_token))
                .json()["blockedUsers"]
                .toArray()
                .size(),
            1);

  const QJsonArray conversations =
      QJsonDocument::fromJson(
          service.client().get("/api/conversations", bearer(ada.access_token)).body)
          .array();
  ASSERT_EQ(conversations.size(), 2);
  // The order of the list is part of the check: the group comes first, the direct conversation
  // second.
  EXPECT_EQ(conversations[0]["type"], "group");
  EXPECT_EQ(conversations[0]["name"], "Weekend plans");
  EXPECT_EQ(conversations[1]["type"], "direct");
  EXPECT_EQ(conversations[1]["lastMessage"]["content"],
            "Great, I will share it with the moderators.");
  EXPECT_EQ(service.client()
                .get("/api/notifications/unread-count", bearer(ada.access_token))
                .json()["unreadCount"],
            3);
}

// Seeds a database file, takes a snapshot over HTTP, starts the service again on the same file
// with the same option and expects an equal snapshot.
TEST(DemoSeed, ASecondRunAddsNothing) {
  // Declared first, so the folder outlives both services and is removed only after they are gone.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto on_file = [&](app::Options& options) {
    options.seed = "demo";
    options.database_path = folder.filePath("service.sqlite");
  };
  // Collects friends, conversations and notifications as ada sees them. An added, lost or
  // reordered entry in these lists makes two snapshots differ.
  const auto snapshot = [](TestService& service) {
    const Session ada = session_of(service.login("ada", "mirvest-demo"));
    const Headers as_ada = bearer(ada.access_token);
    return QJsonArray{
        service.client().get("/api/friends", as_ada).json(),
        QJsonDocument::fromJson(service.client().get("/api/conversations", as_ada).body).array(),
        QJsonDocument::fromJson(service.client().get("/api/notifications", as_ada).body).array()};
  };
  QJsonArray first;
  {
    // The inner block destroys this service before the next one opens the same file, which is why
    // first is declared outside it.
    TestService service(on_file);
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    first = snapshot(service);
  }
  TestService again(on_file);
  ASSERT_TRUE(again.started()) << again.start_error().toStdString();
  EXPECT_EQ(snapshot(again), first);
  // Guards against two snapshots that are equal only because both are empty. Index 1 is the list
  // of conversations, of which the seed gives ada two.
  EXPECT_EQ(first[1].toArray().size(), 2);
}

}  // namespace
}  // namespace mirvest::service::testing
