/*
 * Checks which HTTP calls the service makes to a media server when members are kicked, muted,
 * moved or leave a group. A fake server records each call together with the claims of its bearer
 * token, and the fixture starts a test service pointed at that fake. The tests act through the
 * service's web API, then run the Qt event loop, because the fake lives in the test's own thread
 * and records nothing until its events are processed. Two tests need no fake: one checks how
 * addresses are derived, the other a server that cannot be reached.
 */
#include "voice/media_room_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <algorithm>

#include "common/secrets.h"
#include "social_support.h"
#include "support/community.h"

namespace mirvest::service::testing {
namespace {

// Shared by both sides: the fixture gives it to the service for signing and claims_of verifies
// with it, so a token signed with another key yields no claims.
const QByteArray kSecret = "media-test-secret-media-test-secret";

// One recorded request. A request whose token does not verify is still recorded, with an empty
// grant and issuer, so the expectations on those fields fail instead of the call going missing.
struct Call {
  QString method;
  QJsonObject body;
  QJsonObject grant;  // the `video` claim of a bearer token that verifies; {} otherwise
  QString issuer;
};

// Splits the token into header, payload and signature, and returns the payload's claims if the
// signature matches. A missing "Bearer " prefix (the 7 characters cut off), a wrong number of
// parts or a bad signature gives {}.
QJsonObject claims_of(const QByteArray& authorization) {
  if (!authorization.startsWith("Bearer ")) return {};
  const QList<QByteArray> parts = authorization.mid(7).split('.');
  if (parts.size() != 3) return {};
  const auto signature = common::base64url_decode(parts[2]);
  // The signature covers the two encoded parts with the dot between them, so it is computed on the
  // received text, not on decoded JSON.
  const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], kSecret,
                                                               QCryptographicHash::Sha256);
  if (!signature.ok || signature.data != expected) return {};
  return QJsonDocument::fromJson(common::base64url_decode(parts[1]).data).object();
}

// Answers the room service calls as the media server does and records them.
class FakeMediaServer {
 public:
  FakeMediaServer() {
    // The last path segment is the method name; <arg> hands it to the handler, so one route serves
    // every method.
    server_.route("/twirp/livekit.RoomService/<arg>",
                  [this](const QString& method, const QHttpServerRequest& request) {
                    const QJsonObject claims = claims_of(request.value("Authorization"));
                    calls.append({method, QJsonDocument::fromJson(request.body()).object(),
                                  claims["video"].toObject(), claims["iss"].toString()});
                    // The participant list is read when the request arrives, so a test can fill it
                    // after the service has started. Other methods get an empty object.
                    const QJsonObject answer = method == u"ListParticipants"
                                                   ? QJsonObject{{"participants", participants}}
                                                   : QJsonObject{};
                    return QHttpServerResponse(answer);
                  });
    // Port 0 lets the system choose a free port, and the chosen one is kept for url().
    port_ = server_.listen(QHostAddress::LocalHost, 0);
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port_); }

  // Spins the event loop until `count` calls arrived (or a generous deadline passed).
  bool wait_for(qsizetype count) {
    // Returns as soon as enough calls are there, so true does not mean that no further call
    // follows. Tests that expect an exact number process events once more and then check the size.
    QElapsedTimer timer;
    timer.start();
    while (calls.size() < count && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return calls.size() >= count;
  }

  QList<Call> calls;
  QJsonArray participants;

 private:
  QHttpServer server_;
  quint16 port_ = 0;
};

// The scheme maps ws to http and wss to https, while https stays. A path prefix such as /lk/ is
// kept, and its trailing slash is not doubled.
TEST(MediaRoomService, MethodAddressesFollowTheMediaServerAddress) {
  const struct {
    const char* media;
    const char* expected;
  } cases[] = {
      {"ws://127.0.0.1:7880", "http://127.0.0.1:7880/twirp/livekit.RoomService/RemoveParticipant"},
      {"wss://media.example/lk/",
       "https://media.example/lk/twirp/livekit.RoomService/RemoveParticipant"},
      {"https://media.example",
       "https://media.example/twirp/livekit.RoomService/RemoveParticipant"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voice::MediaRoomService::method_url(c.media, "RemoveParticipant").toString(),
              c.expected)
        << c.media;
  }
}

// Status 0 stands for "no HTTP answer at all". The variable starts at -1 so that a callback that
// never ran can be told from one that reported 0.
TEST(MediaRoomService, UnreachableServerReportsStatusZero) {
  voice::MediaRoomService media({"ws://127.0.0.1:1", "key", kSecret}, [] { return qint64(1000); });
  int status = -1;
  media.remove_participant("room", "ann", [&](int s, const QJsonObject&) { status = s; });
  QElapsedTimer timer;
  timer.start();
  while (status == -1 && timer.elapsed() < 10000) QCoreApplication::processEvents();
  EXPECT_EQ(status, 0);
}

// The order of the members matters: the fake comes before the service, so its port is known when
// the options callback asks for url(), and it is destroyed after the service that calls it.
class MediaRooms : public ::testing::Test {
 protected:
  // Kept short because the move test has to wait until the grace has surely passed.
  static constexpr int kMoveGraceMs = 100;

  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    for (const char* name : {"ann", "ben"}) ASSERT_TRUE(community.join(name));
    voice = community.channel("General");
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void join_voice(const char* name) {
    ASSERT_EQ(community.call(name, "POST", "/api/channels/" + voice + "/voice/join").status, 200);
  }

  FakeMediaServer fake;
  TestService service{[this](app::Options& options) {
    options.livekit_url = fake.url();
    options.livekit_api_key = "key-1";
    options.livekit_api_secret = kSecret;
    options.voice_move_grace_ms = kMoveGraceMs;
  }};
  Community community{service};
  QString voice;
};

TEST_F(MediaRooms, AKickRemovesTheMemberFromTheMediaRoomWithAnAdminToken) {
  join_voice("ann");
  join_voice("ben");
  // Leaving by oneself needs nothing of the media server: the client has gone already.
  ASSERT_EQ(community.call("ben", "POST", "/api/channels/" + voice + "/voice/leave").status, 204);
  // ann is still in the voice channel here, so the kick has to end her call too.
  ASSERT_EQ(community.call("owner", "DELETE", "members/" + community.id("ann")).status, 204);
  ASSERT_TRUE(fake.wait_for(1));
  // One more round of events, so that a second call right behind the first, such as one for ben,
  // would be counted.
  QCoreApplication::processEvents();
  ASSERT_EQ(fake.calls.size(), 1);
  const Call& call = fake.calls.first();
  EXPECT_EQ(call.method, "RemoveParticipant");
  EXPECT_EQ(call.body, (QJsonObject{{"room", voice}, {"identity", community.id("ann")}}));
  EXPECT_EQ(call.issuer, "key-1");
  // Compares the whole grant, so a token with any right beyond administering this one room fails.
  EXPECT_EQ(call.grant, (QJsonObject{{"room", voice}, {"roomAdmin", true}}));
}

TEST_F(MediaRooms, AServerMuteMutesOnlyTheMicrophoneOfThatMember) {
  join_voice("ann");
  // ann's screen share and ben's microphone are decoys: a mute that ignored the source or the
  // identity would pick a wrong track.
  fake.participants = QJsonArray{
      QJsonObject{
          {"identity", community.id("ann")},
          {"tracks", QJsonArray{QJsonObject{{"sid", "TR_mic"}, {"source", "MICROPHONE"}},
                                QJsonObject{{"sid", "TR_screen"}, {"source", "SCREEN_SHARE"}}}}},
      QJsonObject{{"identity", community.id("ben")},
                  {"tracks", QJsonArray{QJsonObject{{"sid", "TR_ben"}, {"source", "MICROPHONE"}}}}},
  };
  ASSERT_EQ(
      community
          .call("owner", "PUT", "members/" + community.id("ann") + "/mute", {{"isMuted", true}})
          .status,
      204);
  // Two calls, because the track id must first be looked up in the participant list before the
  // track can be muted.
  ASSERT_TRUE(fake.wait_for(2));
  EXPECT_EQ(fake.calls[0].method, "ListParticipants");
  EXPECT_EQ(fake.calls[1].method, "MutePublishedTrack");
  EXPECT_EQ(fake.calls[1].body, (QJsonObject{{"room", voice},
                                             {"identity", community.id("ann")},
                                             {"track_sid", "TR_mic"},
                                             {"muted", true}}));
}

// Someone who leaves a group is taken out of its call's media room as well, since they may no
// longer hear it; hanging up by oneself needs nothing of the media server.
TEST_F(MediaRooms, LeavingAGroupTakesTheMemberOutOfTheCallsMediaRoom) {
  const Session ana = service.sign_up("ana");
  const Session can = service.sign_up("can");
  const Session ece = service.sign_up("ece");
  befriend(service, ana, can);
  befriend(service, ana, ece);
  const QString group =
      service.client()
          .post("/api/conversations/group",
                {{"memberUserIds", QJsonArray{id_of(can), id_of(ece)}}, {"name", "Band"}},
                bearer(ana.access_token))
          .json()["id"]
          .toString();
  ASSERT_FALSE(group.isEmpty());
  const auto call = [&](const char* action, const Session& who) {
    return service.client()
        .post("/api/conversations/" + group + "/voice/" + action, {}, bearer(who.access_token))
        .status;
  };
  for (const Session* who : {&ana, &can, &ece}) ASSERT_EQ(call("join", *who), 200);

  // ece only hangs up, while can leaves the group with the call still open. The single expected
  // removal must therefore be can's.
  ASSERT_EQ(call("leave", ece), 204);
  ASSERT_EQ(service.client()
                .send("DELETE", "/api/conversations/" + group + "/members/me", {},
                      bearer(can.access_token))
                .status,
            204);
  ASSERT_TRUE(fake.wait_for(1));
  QCoreApplication::processEvents();
  ASSERT_EQ(fake.calls.size(), 1);
  EXPECT_EQ(fake.calls.first().method, "RemoveParticipant");
  EXPECT_EQ(fake.calls.first().body, (QJsonObject{{"room", group}, {"identity", id_of(can)}}));
  EXPECT_EQ(fake.calls.first().grant, (QJsonObject{{"room", group}, {"roomAdmin", true}}));
}

// A moderator moves ann out of the channel; what she does within the grace decides whether
// the service takes her out of the old media room.
TEST_F(MediaRooms, AMoveTakesOutOnlyWhoeverStayedBehind) {
  const QString second =
      community
          .call("owner", "POST", "channels",
                {{"name", "Second"}, {"type", "voice"}, {"categoryId", QJsonValue()}})
          .json()["id"]
          .toString();
  const QString join_voice_path = "/api/channels/" + voice + "/voice/join";
  const QString join_second_path = "/api/channels/" + second + "/voice/join";
  struct Case {
    const char* what;
    QStringList after_move;  // the voice calls ann makes within the grace
    bool removed;
  };
  // What counts is where ann ends up. In the third case she goes to the second channel and back,
  // so at the end of the grace she belongs in the old room again.
  const Case cases[] = {
      {"stays in the old room", {}, true},
      {"switches to the new room", {join_second_path}, true},
      {"switches, then comes back on her own", {join_second_path, join_voice_path}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.calls.clear();
    join_voice("ann");
    ASSERT_EQ(community
                  .call("owner", "PUT", "members/" + community.id("ann") + "/voice-channel",
                        {{"channelId", second}})
                  .status,
              204);
    for (const QString& path : c.after_move) {
      ASSERT_EQ(community.call("ann", "POST", path).status, 200);
    }
    // Waits a fixed 5 × 100 = 500 ms instead of using wait_for, since the third case expects that
    // no removal comes.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kMoveGraceMs * 5)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Looks at removals from the old room alone; calls that concern the second room do not count.
    const bool removed = std::any_of(fake.calls.begin(), fake.calls.end(), [&](const Call& call) {
      return call.method == u"RemoveParticipant" && call.body["room"] == voice;
    });
    EXPECT_EQ(removed, c.removed);
    // The service's own voice state must agree with the media room: ann is listed in the old
    // channel exactly when she was not removed.
    bool still_there = false;
    for (const QJsonValue& room : array_of(community.call("ann", "GET", "voice-state"))) {
      if (room["channelId"] != voice) continue;
      for (const QJsonValue& person : room["participants"].toArray()) {
        still_there = still_there || person["userId"] == community.id("ann");
      }
    }
    EXPECT_EQ(still_there, !c.removed);
    // Leaves both channels so that the next case starts afresh. A leave is expected to answer 204
    // even where she is not present, as with the old channel after a switch.
    ASSERT_EQ(community.call("ann", "POST", "/api/channels/" + second + "/voice/leave").status,
              204);
    ASSERT_EQ(community.call("ann", "POST", "/api/channels/" + voice + "/voice/leave").status, 204);
  }
}

}  // namespace
}  // namespace mirvest::service::testing
