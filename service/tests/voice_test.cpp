/*
 * Tests voice rooms through the HTTP API and the hub: who may join, what the signed token grants,
 * who is listed in a room and which events the server's listeners get. The fixture starts a
 * service with a known signing secret and a community where ann and ben are members, so tokens can
 * be checked here independently of the service's own signing code. Tests that follow events
 * connect a listener and join the server group first, then take the events in the order they
 * arrive. The last test starts services without a secret instead.
 */
#include <gtest/gtest.h>

#include <QMessageAuthenticationCode>
#include <QUuid>

#include "common/secrets.h"
#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// Given to the service in the fixture and to verified_claims in the tests; the two must be the
// same for a token to verify.
const QByteArray kSecret = "voice-test-secret-voice-test-secret";

// The token's claims after checking its HS256 signature with `secret`; {} when it fails.
QJsonObject verified_claims(const QString& token, const QByteArray& secret) {
  // A signed token is three Base64url parts joined by dots: header, claims and signature. Any
  // other number of parts is refused before an index is used.
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) return {};
  const auto header = common::base64url_decode(parts[0]);
  const auto claims = common::base64url_decode(parts[1]);
  const auto signature = common::base64url_decode(parts[2]);
  if (!header.ok || !claims.ok || !signature.ok) return {};
  // The header must name the algorithm that is checked below, so a token announcing another one
  // fails even if its bytes would match.
  if (QJsonDocument::fromJson(header.data).object()["alg"] != "HS256") return {};
  // The signature covers the encoded text with its dot, exactly as received. Encoding the parsed
  // JSON again could change spacing or member order and give a different hash.
  const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret,
                                                               QCryptographicHash::Sha256);
  if (expected != signature.data) return {};
  return QJsonDocument::fromJson(claims.data).object();
}

class Voice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    for (const char* name : {"ann", "ben"}) ASSERT_TRUE(community.join(name));
    // Names differ by case only: General is the voice channel, while general, used in the
    // refusals, is a text channel.
    voice = community.channel("General");
    join_path = "/api/channels/" + voice + "/voice/join";
  }

  // The settings are applied through a callback because the service is already started when SetUp
  // runs. It is declared before community, which holds on to it, so it is built first and
  // destroyed last.
  TestService service{[](app::Options& options) {
    options.livekit_url = "wss://media.example.test";
    options.livekit_api_key = "key-1";
    options.livekit_api_secret = kSecret;
  }};
  Community community{service};
  QString voice, join_path;
};

TEST_F(Voice, JoinAnswersAnAddressAndASignedRoomToken) {
  const HttpReply joined = community.call("ann", "POST", join_path);
  ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
  EXPECT_EQ(joined.json()["url"], "wss://media.example.test");
  // The list holds the others in the room, so the first person to join gets an empty array and not
  // an entry for herself.
  EXPECT_EQ(joined.json()["participants"], QJsonArray());
  EXPECT_EQ(joined.json()["canPublishMicrophone"], true);
  EXPECT_EQ(joined.json()["canShareScreen"], true);

  const QString token = joined.json()["token"].toString();
  // Shows that the helper does refuse a wrong secret, which gives the successful check on the next
  // line its meaning.
  EXPECT_TRUE(verified_claims(token, "another-secret-another-secret-xx").isEmpty());
  const QJsonObject claims = verified_claims(token, kSecret);
  ASSERT_FALSE(claims.isEmpty());
  EXPECT_EQ(claims["iss"], "key-1");
  EXPECT_EQ(claims["sub"], community.id("ann"));
  EXPECT_EQ(claims["name"], "ann");
  // Compared exactly and not within a margin, which works because the test clock stands still
  // between the join and this line.
  EXPECT_EQ(claims["nbf"].toInteger(), service.clock().now_seconds());
  EXPECT_GT(claims["exp"].toInteger(), service.clock().now_seconds());
  const QJsonObject grant = claims["video"].toObject();
  EXPECT_EQ(grant["room"], voice);
  EXPECT_EQ(grant["roomJoin"], true);
  EXPECT_EQ(grant["canSubscribe"], true);
  // Array equality includes order and length, so a further source such as a camera would fail
  // here.
  EXPECT_EQ(grant["canPublishSources"],
            (QJsonArray{"microphone", "screen_share", "screen_share_audio"}));
}

TEST_F(Voice, JoinRefusals) {
  const QString text = community.channel("general");
  struct Case {
    const char* name;
    const char* user;
    QString channel;
    int status;
    const char* code;
  } const cases[] = {
      {"a text channel", "ann", text, 400, "voice.channel_type_invalid"},
      {"an unknown channel", "ann", QUuid::createUuid().toString(QUuid::WithoutBraces), 404,
       "voice.channel_not_found"},
      {"not an id", "ann", "lobby", 404, "voice.channel_not_found"},
      {"not a member", "stranger", voice, 403, "messages.operation_forbidden"},
  };
  for (const Case& c : cases) {
    const HttpReply reply =
        community.call(c.user, "POST", "/api/channels/" + c.channel + "/voice/join");
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // A hidden channel is not found; one without Connect is forbidden.
  ASSERT_EQ(community
                .call("owner", "PUT", "channels/" + voice + "/permissions",
                      {{"overrides",
                        QJsonArray{QJsonObject{{"targetType", "Member"},
                                               {"targetUserId", community.id("ann")},
                                               {"denyPermissions", QJsonArray{"ViewChannel"}}},
                                   QJsonObject{{"targetType", "Member"},
                                               {"targetUserId", community.id("ben")},
                                               {"denyPermissions", QJsonArray{"Connect"}}}}}})
                .status,
            204);
  // The hidden channel must give ann the same code as one that does not exist, so the answer does
  // not reveal it. The member ben can see the channel, so a plain 403 tells him nothing new.
  EXPECT_EQ(community.call("ann", "POST", join_path).code(), "voice.channel_not_found");
  EXPECT_EQ(community.call("ben", "POST", join_path).status, 403);
}

TEST_F(Voice, RoomsKeepTheirPeopleAndTellTheServer) {
  // The listener must be connected and in the server's group before ann joins, or her event would
  // be sent with nobody there to receive it.
  auto listener = HubListener::connect(service, community.account("owner").access_token);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));

  ASSERT_EQ(community.call("ann", "POST", join_path).status, 200);
  const QJsonObject joined = listener->take("VoiceStateChanged");
  EXPECT_EQ(joined["action"], "joined");
  EXPECT_EQ(joined["channelId"], voice);
  EXPECT_EQ(joined["userId"], community.id("ann"));
  EXPECT_EQ(joined["displayName"], "ann");

  const HttpReply second = community.call("ben", "POST", join_path);
  // Asserted before the first entry is read. Only ann is listed, as ben's own entry is left out of
  // his answer.
  ASSERT_EQ(second.json()["participants"].toArray().size(), 1);
  EXPECT_EQ(second.json()["participants"][0]["userId"], community.id("ann"));

  // The owner's view is per room and complete: one room with both people in it, unlike the join
  // answer, which leaves out the one who asks.
  const QJsonArray state = array_of(community.call("owner", "GET", "voice-state"));
  ASSERT_EQ(state.size(), 1);
  EXPECT_EQ(state[0]["channelId"], voice);
  EXPECT_EQ(state[0]["participants"].toArray().size(), 2);

  // A server mute reaches the room and the next token.
  ASSERT_EQ(
      community
          .call("owner", "PUT", "members/" + community.id("ben") + "/mute", {{"isMuted", true}})
          .status,
      204);
  const QJsonArray muted = array_of(community.call("owner", "GET", "voice-state"));
  // Index 1 is ben because people are listed in the order they joined, ann first.
  EXPECT_EQ(muted[0]["participants"][1]["isMuted"], true);
  // A mute cannot alter a token already handed out, so ben joins again to get a new one, now
  // without the microphone.
  EXPECT_EQ(community.call("ben", "POST", join_path).json()["canPublishMicrophone"], false);

  ASSERT_EQ(community.call("ann", "POST", "/api/channels/" + voice + "/voice/leave").status, 204);
  // Events wait in order, so ben's join has to be taken before ann's leave can be seen. The next
  // one must already be her leave, which means that neither the mute nor ben's repeated join sent
  // a VoiceStateChanged.
  listener->take("VoiceStateChanged");  // ben's join
  const QJsonObject left = listener->take("VoiceStateChanged");
  EXPECT_EQ(left["action"], "left");
  EXPECT_EQ(left["userId"], community.id("ann"));
  EXPECT_EQ(array_of(community.call("owner", "GET", "voice-state"))
                .at(0)["participants"]
                .toArray()
                .size(),
            1);

  // Kicked members leave their room; leaving twice is harmless.
  ASSERT_EQ(community.call("owner", "DELETE", "members/" + community.id("ben")).status, 204);
  // Once the last person is gone the room itself drops out of the list, so the whole answer is
  // empty and not a room with no participants.
  EXPECT_EQ(array_of(community.call("owner", "GET", "voice-state")), QJsonArray());
  EXPECT_EQ(community.call("ann", "POST", "/api/channels/" + voice + "/voice/leave").status, 204);
}

TEST_F(Voice, ClosingTheLastHubConnectionLeavesTheRoom) {
  auto listener = HubListener::connect(service, community.account("owner").access_token);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));
  // Two connections for one account, like two open windows. The join goes over HTTP and belongs to
  // the person, not to either connection.
  auto first = HubListener::connect(service, community.account("ann").access_token);
  auto second = HubListener::connect(service, community.account("ann").access_token);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(community.call("ann", "POST", join_path).status, 200);
  // Takes the join event out of the queue, so the check after the first close can only find an
  // event caused by that close.
  ASSERT_EQ(listener->take("VoiceStateChanged")["action"], "joined");

  // Destroying the listener closes its connection. With the second still open ann must stay in the
  // room, and the state is read as well because a missing event alone could mean a late one.
  first.reset();
  EXPECT_FALSE(listener->received("VoiceStateChanged")) << "another connection is still open";
  EXPECT_EQ(array_of(community.call("owner", "GET", "voice-state")).size(), 1);

  // No leave request is sent; closing the last connection alone must empty the room and tell the
  // server, just as an explicit leave does.
  second.reset();
  const QJsonObject left = listener->take("VoiceStateChanged");
  EXPECT_EQ(left["action"], "left");
  EXPECT_EQ(left["userId"], community.id("ann"));
  EXPECT_EQ(left["channelId"], voice);
  EXPECT_EQ(array_of(community.call("owner", "GET", "voice-state")), QJsonArray());
}

TEST(VoiceSecret, WithoutASecretEachRunSignsWithItsOwnRandomKey) {
  QStringList tokens;
  // Each pass builds and tears down its own service, which stands for a restart with the same
  // settings.
  for (int run = 0; run < 2; ++run) {
    TestService service;
    ASSERT_TRUE(service.started());
    Community community(service);
    ASSERT_TRUE(community.create());
    const HttpReply joined = community.call(
        "owner", "POST", "/api/channels/" + community.channel("General") + "/voice/join");
    ASSERT_EQ(joined.status, 200);
    // Sections count from 0, so this keeps the third part, the signature, for the comparison after
    // the loop.
    tokens.append(joined.json()["token"].toString().section('.', 2));
    EXPECT_TRUE(verified_claims(joined.json()["token"].toString(), "").isEmpty());
  }
  EXPECT_NE(tokens[0], tokens[1]);
}

}  // namespace
}  // namespace mirvest::service::testing
