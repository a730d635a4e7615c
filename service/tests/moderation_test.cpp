/*
 * Drives the moderation endpoints of a running service over HTTP and checks what each action
 * changes for others to see. The fixture builds one community with two moderators and two plain
 * members, and the tests then send requests under an account's name. Results are read back from
 * the reply code, the member list, the ban list, the moderation log or the events that reach a
 * member's hub connection. Time comes from the service's own clock, which the tests move forward
 * to let a timeout end or to tell two moments apart.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// "mod" and "peer" hold Mods (every moderation permission); "member" and "other" hold nothing.
class Moderation : public ::testing::Test {
 protected:
  // The steps build on one another: accounts join an existing community, and the role is given to
  // accounts that have joined. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    for (const char* name : {"mod", "peer", "member", "other"}) ASSERT_TRUE(community.join(name));
    mods = community.role(
        "Mods", {"KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers", "MoveMembers"});
    ASSERT_TRUE(community.give("mod", {mods}));
    ASSERT_TRUE(community.give("peer", {mods}));
  }

  // Gives a path without a leading slash, the short form for resources of this community's server.
  // Paths such as those of channels are written in full from /api/.
  QString member_path(const char* name, const QString& rest = {}) {
    return "members/" + community.id(name) + rest;
  }
  // Fetches the member list anew on each call, so it shows the state after the last request. The
  // ban and kick tests rely on an empty object for someone who is no longer listed.
  QJsonObject member(const char* name) {
    return community.find("members", "userId", community.id(name));
  }
  // Counts from the service's clock, not the system's, so the result can be compared with times
  // the service stores. iso_in(3600) adds 3,600,000 ms, iso_in(0) is the present and a negative
  // value lies in the past. Comparisons are exact to the millisecond, so they need a clock that
  // stands still between request and check.
  QString iso_in(qint64 seconds) {
    return QDateTime::fromMSecsSinceEpoch(service.clock().now_millis() + seconds * 1000, Qt::UTC)
        .toString(Qt::ISODateWithMs);
  }

  // Tokens outlive the hours the tests move the clock by.
  TestService service{[](app::Options& options) { options.access_token_ttl = 7 * 24 * 3600; }};
  // Must stay declared after service: members are built in order of declaration, and this one is
  // built from the service and is destroyed before it.
  Community community{service};
  QString mods;
};

// The requests go out as "mod", who may act on "member", so the refusals come from the input or
// the missing target and not from rank. The move cases tell three failures apart: 404 for a
// channel that does not exist, 400 for one of the wrong kind and 409 for a member who is not in
// voice.
TEST_F(Moderation, CodesForBadInputAndMissingTargets) {
  // A well-formed id that belongs to nothing, so the 404 cases exercise the lookup and not the
  // id's format.
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The two names differ only in their first letter's case: "general" is the text channel and
  // "General" the voice channel.
  const QString text = community.channel("general");
  const QString voice = community.channel("General");
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    const char* code;
  } const cases[] = {
      {"timeout of zero minutes",
       "PUT",
       member_path("member", "/timeout"),
       {{"durationMinutes", 0}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout of a fraction",
       "PUT",
       member_path("member", "/timeout"),
       {{"durationMinutes", 1.5}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout with both",
       "PUT",
       member_path("member", "/timeout"),
       {{"durationMinutes", 30}, {"untilUtc", iso_in(3600)}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout with neither",
       "PUT",
       member_path("member", "/timeout"),
       {{"reason", "x"}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout ending in the past",
       "PUT",
       member_path("member", "/timeout"),
       {{"untilUtc", iso_in(-60)}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout with a bad time",
       "PUT",
       member_path("member", "/timeout"),
       {{"untilUtc", "tomorrow"}},
       400,
       "moderation.timeout_duration_invalid"},
      {"mute without the flag", "PUT", member_path("member", "/mute"), {}, 400, "request.invalid"},
      {"kick of a stranger",
       "DELETE",
       "members/" + unknown,
       {},
       404,
       "moderation.member_not_found"},
      {"ban of nobody",
       "PUT",
       "members/" + unknown + "/ban",
       {},
       404,
       "moderation.member_not_found"},
      {"lifting a ban that is not there",
       "DELETE",
       member_path("member", "/ban"),
       {},
       404,
       "moderation.ban_not_found"},
      {"reason too long",
       "PUT",
       member_path("member", "/ban"),
       {{"reason", QString(501, 'r')}},
       400,
       "request.invalid"},
      {"move to an unknown channel",
       "PUT",
       member_path("member", "/voice-channel"),
       {{"channelId", unknown}},
       404,
       "moderation.move_target_channel_not_found"},
      {"move to a text channel",
       "PUT",
       member_path("member", "/voice-channel"),
       {{"channelId", text}},
       400,
       "moderation.move_target_channel_invalid"},
      {"move someone not in voice",
       "PUT",
       member_path("member", "/voice-channel"),
       {{"channelId", voice}},
       409,
       "moderation.move_target_member_not_in_voice"},
  };
  // Expectations do not stop the loop, so one run reports all failing rows, each under its name.
  // No row is meant to succeed, which keeps "member" unchanged from one to the next.
  for (const Case& c : cases) {
    const HttpReply reply = community.call("mod", c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
}

// A 403 covers both a missing permission ("member" on "other") and a rank that is not higher
// ("mod" on "peer", who holds the same role). The owner cannot be muted even by the owner.
TEST_F(Moderation, OnlyAHigherRankActsAndNobodyButTheOwnerOnTheOwner) {
  struct Case {
    const char* name;
    const char* actor;
    const char* target;
    int status;
  } const cases[] = {
      {"plain member mutes", "member", "other", 403}, {"mod on an equal", "mod", "peer", 403},
      {"mod on itself", "mod", "mod", 403},           {"mod on the owner", "mod", "owner", 403},
      {"owner on itself", "owner", "owner", 403},     {"mod on a member", "mod", "member", 204},
      {"owner on a mod", "owner", "peer", 204},
  };
  for (const Case& c : cases) {
    const HttpReply reply =
        community.call(c.actor, "PUT", member_path(c.target, "/mute"), {{"isMuted", true}});
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
  }
  // The last two rows muted "member" and "peer". "other" was the target of a refused request only,
  // so its flag shows that a refusal changes nothing.
  EXPECT_EQ(member("member")["isMuted"], true);
  EXPECT_EQ(member("peer")["isMuted"], true);
  EXPECT_EQ(member("other")["isMuted"], false);
}

TEST_F(Moderation, MutesReachTheMemberAndTextMuteStopsMessages) {
  // The connection has to be open before the mute is sent, or the event would have nowhere to
  // arrive.
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  ASSERT_EQ(
      community.call("mod", "PUT", member_path("member", "/mute"), {{"isMuted", true}}).status,
      204);
  // The whole payload is compared, so a field added to this event must be added here too.
  EXPECT_EQ(listener->take("ServerMuteStateChanged"),
            (QJsonObject{{"serverId", community.server_id},
                         {"userId", community.id("member")},
                         {"isMuted", true}}));
  ASSERT_EQ(
      community.call("mod", "PUT", member_path("member", "/text-mute"), {{"isTextMuted", true}})
          .status,
      204);
  EXPECT_EQ(listener->take("ServerTextMuteStateChanged")["isTextMuted"], true);
  EXPECT_EQ(member("member")["isTextMuted"], true);
  const HttpReply sent = community.call(
      "member", "POST", "/api/channels/" + community.channel("general") + "/messages",
      {{"content", "hello"}});
  EXPECT_EQ(sent.code(), "messages.send_blocked");
}

// Covers the two ways to set a timeout, a length in minutes and an end time, and the two ways it
// ends, by the clock and by a moderator. While it lasts, it blocks both sending messages and
// joining voice.
TEST_F(Moderation, TimeoutsRunOutOnTheirOwnAndCanBeCleared) {
  ASSERT_EQ(community
                .call("mod", "PUT", member_path("member", "/timeout"),
                      {{"durationMinutes", 60}, {"reason", "  cool down  "}})
                .status,
            204);
  // 60 minutes are 3600 seconds from the present, and the clock has not been moved since the
  // request.
  EXPECT_EQ(member("member")["timedOutUntil"], iso_in(3600));
  const QString general = "/api/channels/" + community.channel("general") + "/messages";
  EXPECT_EQ(community.call("member", "POST", general, {{"content", "hi"}}).code(),
            "messages.send_blocked");
  EXPECT_EQ(
      community
          .call("member", "POST", "/api/channels/" + community.channel("General") + "/voice/join")
          .code(),
      "voice.join_blocked_by_timeout");
  // Brings the clock to the stored end. The timeout counts as over at that moment, with no request
  // to clear it.
  service.clock().advance(3600);
  // QJsonValue() is JSON null, the value for a member without a timeout.
  EXPECT_EQ(member("member")["timedOutUntil"], QJsonValue());
  EXPECT_EQ(community.call("member", "POST", general, {{"content", "back"}}).status, 201);

  // iso_in is evaluated after the clock was moved, so the end lies 600 seconds after the new
  // present.
  ASSERT_EQ(
      community.call("mod", "PUT", member_path("other", "/timeout"), {{"untilUtc", iso_in(600)}})
          .status,
      204);
  EXPECT_EQ(member("other")["timedOutUntil"], iso_in(600));
  ASSERT_EQ(community.call("mod", "DELETE", member_path("other", "/timeout")).status, 204);
  EXPECT_EQ(member("other")["timedOutUntil"], QJsonValue());

  QStringList actions;
  for (const QJsonValue& entry : array_of(community.call("mod", "GET", "moderation/logs"))) {
    actions.append(entry["actionType"].toString());
  }
  // The log runs from newest to oldest: the clearing for "other", the timeout for "other", then
  // the one for "member". The timeout that ran out by itself left no entry.
  EXPECT_EQ(actions, (QStringList{"timeout_cleared", "timeout", "timeout"}));
  // With the newest entry at the front, last() is the earliest, the one given to "member" with a
  // reason.
  const QJsonObject first =
      array_of(community.call("mod", "GET", "moderation/logs")).last().toObject();
  // The reason was sent as "  cool down  " and is stored without the outer spaces.
  EXPECT_EQ(first["reason"], "cool down");
  EXPECT_EQ(first["actorDisplayName"], "mod");
  EXPECT_EQ(first["targetDisplayName"], "member");
}

TEST_F(Moderation, BannedMembersLeaveAndCannotComeBackUntilLifted) {
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  // Made before the ban and used again after it is lifted, so the same link is tried in both
  // states.
  const HttpReply invite = community.call("owner", "POST", "invites", {{"expiresInHours", 24}});
  const QString join = "/api/invites/" + invite.json()["code"].toString() + "/join";

  ASSERT_EQ(community
                .call("mod", "PUT", member_path("member", "/ban"),
                      {{"reason", "spam"}, {"isActive", true}})
                .status,
            204);
  EXPECT_EQ(listener->take("ServerBanStateChanged"),
            (QJsonObject{{"serverId", community.server_id},
                         {"userId", community.id("member")},
                         {"isActive", true}}));
  // A ban also ends the membership: the member list no longer holds the account, and its own
  // request for that list gets 403.
  EXPECT_TRUE(member("member").isEmpty());
  EXPECT_EQ(community.call("member", "POST", join).code(), "invites.server_banned");
  EXPECT_EQ(community.call("member", "GET", "members").status, 403);

  const QJsonArray bans = array_of(community.call("mod", "GET", "bans"));
  ASSERT_EQ(bans.size(), 1);
  EXPECT_EQ(bans[0]["userId"], community.id("member"));
  EXPECT_EQ(bans[0]["username"], "member");
  EXPECT_EQ(bans[0]["actorDisplayName"], "mod");
  EXPECT_EQ(bans[0]["reason"], "spam");
  EXPECT_EQ(bans[0]["isActive"], true);
  EXPECT_EQ(bans[0]["liftedAt"], QJsonValue());
  // Two different callers are refused the ban list: the banned account, which is now outside the
  // server, and "other", a member without moderation rights.
  EXPECT_EQ(community.call("member", "GET", "/api/servers/" + community.server_id + "/bans").status,
            403);
  EXPECT_EQ(community.call("other", "GET", "bans").status, 403);

  // Sets the lifting apart from the ban by 10 seconds, so liftedAt cannot match by holding the
  // time of the ban.
  service.clock().advance(10);
  ASSERT_EQ(community.call("mod", "DELETE", member_path("member", "/ban")).status, 204);
  // Lifting keeps the entry in the list and marks it inactive, which preserves who was banned and
  // when it ended.
  const QJsonObject lifted = array_of(community.call("mod", "GET", "bans"))[0].toObject();
  EXPECT_EQ(lifted["isActive"], false);
  EXPECT_EQ(lifted["liftedAt"], iso_in(0));
  // The same link now works, which shows that the earlier refusal came from the ban and not from
  // the invite.
  EXPECT_EQ(community.call("member", "POST", join).status, 200);
}

// Unlike a ban, a kick leaves nothing behind that blocks a return: an ordinary new invite lets the
// account in at once.
TEST_F(Moderation, KickedMembersAreToldAndMayRejoin) {
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  ASSERT_EQ(community.call("mod", "DELETE", member_path("member")).status, 204);
  EXPECT_EQ(listener->take("ServerRemoved")["serverId"], community.server_id);
  EXPECT_TRUE(member("member").isEmpty());
  // Index 0 is the newest log entry, here the kick.
  EXPECT_EQ(array_of(community.call("mod", "GET", "moderation/logs"))[0].toObject()["actionType"],
            "kick");
  const HttpReply invite = community.call("owner", "POST", "invites", {{"expiresInHours", 24}});
  EXPECT_EQ(
      community.call("member", "POST", "/api/invites/" + invite.json()["code"].toString() + "/join")
          .status,
      200);
}

// The service answers a move with an event that names both rooms, and that request to the member's
// client is what the test checks.
TEST_F(Moderation, MovingAskTheMembersClientToSwitchRooms) {
  const QString general = community.channel("General");
  const QString second =
      community
          .call("owner", "POST", "channels",
                {{"name", "Second"}, {"type", "voice"}, {"categoryId", QJsonValue()}})
          .json()["id"]
          .toString();
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  // The member has to be in voice first; otherwise the move is refused with
  // moderation.move_target_member_not_in_voice.
  ASSERT_EQ(community.call("member", "POST", "/api/channels/" + general + "/voice/join").status,
            200);
  // Moving someone to the room they are already in gets the same code as moving them to a text
  // channel.
  EXPECT_EQ(
      community
          .call("mod", "PUT", member_path("member", "/voice-channel"), {{"channelId", general}})
          .code(),
      "moderation.move_target_channel_invalid");
  ASSERT_EQ(
      community.call("mod", "PUT", member_path("member", "/voice-channel"), {{"channelId", second}})
          .status,
      204);
  const QJsonObject move = listener->take("VoiceChannelMoveRequested");
  EXPECT_EQ(move["fromChannelId"], general);
  EXPECT_EQ(move["toChannelId"], second);
}

}  // namespace
}  // namespace mirvest::service::testing
