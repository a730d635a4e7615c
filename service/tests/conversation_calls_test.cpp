/*
 * Checks voice calls in direct and group conversations: joining, leaving, listing who is in a call
 * and ringing the others. SetUp signs up four users and creates one conversation of each kind. The
 * tests act through voice, read the state of a call with people and watch hub connections for the
 * events each user gets. A hub has to be open before the action whose event it should see, and an
 * event taken with next_payload is gone from a later drain.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUuid>

#include "common/secrets.h"
#include "social_support.h"

namespace mirvest::service::testing {
namespace {

// The claims of a room token (its signature is checked by the channel voice tests).
QJsonObject claims_of(const QString& token) {
  // A token has the form header.payload.signature, and section 1 to 1 is the middle part: "h.p.s"
  // gives "p". If it does not decode, the empty object makes the checks on the claims fail.
  const auto claims = common::base64url_decode(token.section('.', 1, 1).toLatin1());
  return claims.ok ? QJsonDocument::fromJson(claims.data).object() : QJsonObject();
}

// ana, can and ece are friends with each other; dua is a stranger to all of them.
class ConversationCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ana = service.sign_up("ana");
    can = service.sign_up("can");
    ece = service.sign_up("ece");
    dua = service.sign_up("dua");
    befriend(service, ana, can);
    befriend(service, ana, ece);
    befriend(service, can, ece);
    direct = post("/api/conversations/direct/" + id_of(can), {}, ana).json()["id"].toString();
    // The list names only can and ece. As the creator, ana is a member without being listed, and
    // the tests rely on that when ana joins the group's call.
    group = post("/api/conversations/group",
                 {{"memberUserIds", QJsonArray{id_of(can), id_of(ece)}}, {"name", "Band"}}, ana)
                .json()["id"]
                .toString();
    // A refused creation leaves an empty id, which would turn every later path into a different
    // one, so the test stops here.
    ASSERT_FALSE(direct.isEmpty());
    ASSERT_FALSE(group.isEmpty());
  }

  HttpReply post(const QString& path, const QJsonObject& body, const Session& who) {
    return service.client().post(path, body, bearer(who.access_token));
  }
  HttpReply voice(const QString& conversation, const char* action, const Session& who) {
    const QString path = "/api/conversations/" + conversation + "/voice/" + action;
    // The action is wrapped in a QByteArray so that the text is compared. Comparing two const
    // char* with == would compare addresses.
    return QByteArray(action) == "participants"
               ? service.client().get(path, bearer(who.access_token))
               : post(path, {}, who);
  }
  // Ids come in the order the service lists them, and the tests compare that order too. The status
  // is checked with EXPECT because an ASSERT cannot be used in a function that returns a value.
  QStringList people(const QString& conversation, const Session& who) {
    QStringList ids;
    const HttpReply reply = voice(conversation, "participants", who);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    for (const QJsonValue& person : QJsonDocument::fromJson(reply.body).array()) {
      ids.append(person["userId"].toString());
    }
    return ids;
  }

  // The join reply has to return this url unchanged. Both values are set before the service
  // starts.
  TestService service{[](app::Options& options) {
    options.livekit_url = "wss://media.example.test";
    options.livekit_api_secret = "calls-test-secret-calls-test-secret";
  }};
  Session ana, can, ece, dua;
  QString direct, group;
};

TEST_F(ConversationCalls, JoiningGivesARoomOfTheConversationAndTellsEveryMember) {
  // Two listeners are opened before the first join: can as a member who should hear of it, and dua
  // as an outsider who should hear nothing.
  auto can_hub = open_hub(service, can.access_token);
  auto dua_hub = open_hub(service, dua.access_token);
  ASSERT_TRUE(can_hub && dua_hub);

  const HttpReply joined = voice(group, "join", ana);
  ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
  EXPECT_EQ(joined.json()["url"], "wss://media.example.test");
  // The list holds those who were in the call before. It is empty for ana as the first, and can,
  // joining second, finds only ana in it.
  EXPECT_EQ(joined.json()["participants"], QJsonArray());
  EXPECT_EQ(joined.json()["canPublishMicrophone"], true);
  EXPECT_EQ(joined.json()["canShareScreen"], false);
  // The token has to agree with the reply: it names the user and uses the conversation's id as the
  // room, and the microphone is the only source it lets the user publish.
  const QJsonObject claims = claims_of(joined.json()["token"].toString());
  EXPECT_EQ(claims["sub"], id_of(ana));
  EXPECT_EQ(claims["video"]["room"], group);
  EXPECT_EQ(claims["video"]["canPublishSources"], QJsonArray{"microphone"});

  // Members hear of it without having the conversation open.
  const QJsonObject event = can_hub->next_payload("ConversationVoiceStateChanged");
  EXPECT_EQ(event["action"], "joined");
  EXPECT_EQ(event["conversationId"], group);
  EXPECT_EQ(event["userId"], id_of(ana));
  EXPECT_EQ(event["displayName"], "ana");
  EXPECT_TRUE(event.contains("avatarUrl"));

  const HttpReply second = voice(group, "join", can);
  ASSERT_EQ(second.status, 200);
  ASSERT_EQ(second.json()["participants"].toArray().size(), 1);
  EXPECT_EQ(second.json()["participants"][0],
            (QJsonObject{{"userId", id_of(ana)}, {"displayName", "ana"}, {"avatarUrl", {}}}));
  EXPECT_EQ(people(group, ece), (QStringList{id_of(ana), id_of(can)}));
  EXPECT_EQ(people(direct, ana), QStringList());

  // Joining again (a reconnect) changes nothing; joining another call leaves this one.
  ASSERT_EQ(voice(group, "join", can).status, 200);
  // A user has one place at a time, so joining the direct call takes can out of the group without
  // a leave request.
  ASSERT_EQ(voice(direct, "join", can).status, 200);
  EXPECT_EQ(people(group, ana), QStringList{id_of(ana)});
  EXPECT_EQ(people(direct, ana), QStringList{id_of(can)});
  ASSERT_EQ(voice(group, "leave", ana).status, 204);
  EXPECT_EQ(people(group, ece), QStringList());

  const QList<QJsonObject> seen = can_hub->drain("ConversationVoiceStateChanged");
  QStringList story;
  for (const QJsonObject& record : seen) {
    const QJsonObject payload = record["arguments"][0].toObject();
    story.append(payload["action"].toString() + " " + payload["displayName"].toString() + " " +
                 (payload["conversationId"] == group ? "group" : "direct"));
  }
  // The first event, ana joining, was already taken above. The repeated join adds no entry, the
  // switch gives "left" before "joined", and can is told of can's own moves too.
  EXPECT_EQ(story, (QStringList{"joined can group", "left can group", "joined can direct",
                                "left ana group"}));
  EXPECT_TRUE(dua_hub->drain("ConversationVoiceStateChanged").isEmpty());
}

TEST_F(ConversationCalls, OnlyMembersWithoutABlockTakePart) {
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  struct Case {
    const char* name;
    QString conversation;
    const char* action;
    const Session* who;
    int status;
    // A stranger gets the same 404 for a real conversation as ana does for an unknown one, so the
    // reply does not reveal that it exists.
    const char* code;
  } const cases[] = {
      {"unknown", unknown, "join", &ana, 404, "voice.conversation_not_found"},
      {"not an id", "lobby", "join", &ana, 404, "voice.conversation_not_found"},
      {"stranger joins", group, "join", &dua, 404, "voice.conversation_not_found"},
      {"stranger reads", group, "participants", &dua, 404, "voice.conversation_not_found"},
      {"stranger rings", direct, "ping", &dua, 404, "voice.conversation_not_found"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = voice(c.conversation, c.action, *c.who);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // Leaving a call one is not in is harmless, whatever the path.
  EXPECT_EQ(voice(group, "leave", dua).status, 204);
  EXPECT_EQ(voice("lobby", "leave", dua).status, 204);

  // A block on either side stops the direct call; the group call goes on.
  ASSERT_EQ(voice(direct, "join", ana).status, 200);
  ASSERT_EQ(post("/api/friends/blocks", {{"targetUserId", id_of(ana)}}, can).status, 204);
  // Runs all four pairs of action and caller, since the block made by can has to stop both sides.
  // That ana was already in the call makes no difference to the refusal.
  for (const char* action : {"join", "ping"}) {
    for (const Session* who : {&ana, &can}) {
      const HttpReply reply = voice(direct, action, *who);
      EXPECT_EQ(reply.status, 403) << action;
      EXPECT_EQ(reply.code(), "voice.conversation_call_blocked") << action;
    }
  }
  EXPECT_EQ(voice(group, "join", can).status, 200);
}

TEST_F(ConversationCalls, RingingReachesTheMembersNotYetInTheCall) {
  auto ana_hub = open_hub(service, ana.access_token);
  auto can_hub = open_hub(service, can.access_token);
  auto ece_hub = open_hub(service, ece.access_token);
  ASSERT_TRUE(ana_hub && can_hub && ece_hub);
  // With ana and can in the call, ece is the only member left to ring.
  ASSERT_EQ(voice(group, "join", ana).status, 200);
  ASSERT_EQ(voice(group, "join", can).status, 200);

  ASSERT_EQ(voice(group, "ping", ana).status, 204);
  EXPECT_EQ(ece_hub->next_payload("ConversationVoicePingReceived"),
            (QJsonObject{{"conversationId", group},
                         {"conversationName", "Band"},
                         {"actorUserId", id_of(ana)},
                         {"actorDisplayName", "ana"}}));
  // A ring reaches the member twice, as a live ping and as a stored kind of notice with its own
  // type. Both name the conversation.
  const QJsonObject notice = ece_hub->next_payload("NotificationCreated");
  EXPECT_EQ(notice["type"], "conversation_voice_ping");
  EXPECT_EQ(notice["conversationId"], group);
  EXPECT_EQ(notice["conversationName"], "Band");
  EXPECT_EQ(notice["actor"]["userId"], id_of(ana));
  EXPECT_TRUE(can_hub->drain("ConversationVoicePingReceived").isEmpty()) << "already in the call";
  EXPECT_TRUE(ana_hub->drain("ConversationVoicePingReceived").isEmpty()) << "the caller";

  // A direct conversation has no name of its own; its notification names the caller.
  ASSERT_EQ(voice(direct, "ping", can).status, 204);
  EXPECT_EQ(ana_hub->next_payload("ConversationVoicePingReceived")["conversationName"], "");
  EXPECT_EQ(ana_hub->next_payload("NotificationCreated")["conversationName"], "can");

  // Someone who blocked the caller is not rung.
  ASSERT_EQ(voice(group, "leave", ana).status, 204);
  // Both leave first, so being in the call cannot be the reason why can is not rung. The ring from
  // ece also shows that a caller need not have joined.
  ASSERT_EQ(voice(group, "leave", can).status, 204);
  ASSERT_EQ(post("/api/friends/blocks", {{"targetUserId", id_of(ece)}}, can).status, 204);
  ASSERT_EQ(voice(group, "ping", ece).status, 204);
  // Waiting for ana's ring first makes sure this ring has gone out before can's hub is checked for
  // silence.
  EXPECT_EQ(ana_hub->next_payload("ConversationVoicePingReceived")["actorUserId"], id_of(ece));
  EXPECT_TRUE(can_hub->drain("ConversationVoicePingReceived").isEmpty());
}

// The next voice event of that action, skipping others.
QJsonObject next_voice(SocialHubClient& hub, const QString& action) {
  for (;;) {
    const QJsonObject payload = hub.next_payload("ConversationVoiceStateChanged");
    // An empty payload ends the search, so a missing event fails the caller's checks and does not
    // loop for ever. Events that are skipped are used up.
    if (payload.isEmpty() || payload["action"] == action) return payload;
  }
}

TEST_F(ConversationCalls, DisconnectingOrLeavingTheGroupEndsTheUsersPlace) {
  auto can_hub = open_hub(service, can.access_token);
  auto ece_hub = open_hub(service, ece.access_token);
  ASSERT_TRUE(can_hub && ece_hub);
  ASSERT_EQ(voice(group, "join", can).status, 200);
  ASSERT_EQ(voice(group, "join", ece).status, 200);

  // No leave request is sent: closing the hub connection alone has to end ece's place. Waiting for
  // the "left" event comes before reading the list, because the service learns of the closing on
  // its own time.
  ece_hub->close();
  const QJsonObject left = next_voice(*can_hub, "left");
  EXPECT_EQ(left["userId"], id_of(ece));
  EXPECT_EQ(left["conversationId"], group);
  EXPECT_EQ(people(group, ana), QStringList{id_of(can)});

  // Leaving the group takes can out of its call, and can still hears of it.
  ASSERT_EQ(service.client()
                .send("DELETE", "/api/conversations/" + group + "/members/me", {},
                      bearer(can.access_token))
                .status,
            204);
  // The "left" event of ece was taken above, so the next one has to be can's.
  EXPECT_EQ(next_voice(*can_hub, "left")["userId"], id_of(can));
  EXPECT_EQ(people(group, ana), QStringList());
}

}  // namespace
}  // namespace mirvest::service::testing
