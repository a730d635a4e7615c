/*
 * Tests the life of a server invite over HTTP: creating, listing, previewing, joining by code and
 * revoking. The fixture splits the two invite permissions between two members, so that each test
 * can show which one an action needs. Time comes from the service's own clock, which the tests
 * move forward by hand to reach an expiry without waiting.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include "support/community.h"
#include "support/hub_listener.h"

namespace mirvest::service::testing {
namespace {

// "creator" may only create invites, "manager" may only manage them.
class Invites : public ::testing::Test {
 protected:
  // The default role is cut down to ViewChannel, so that "creator" and "manager" hold an invite
  // permission only through the role given to them. Otherwise a permission of the default role
  // could let a call through and hide a missing check.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    for (const char* name : {"creator", "manager"}) ASSERT_TRUE(community.join(name));
    ASSERT_EQ(community
                  .call("owner", "PATCH", "roles/" + community.default_role_id(),
                        {{"permissions", QJsonArray{"ViewChannel"}}})
                  .status,
              200);
    ASSERT_TRUE(community.give("creator", {community.role("Creators", {"CreateInvites"})}));
    ASSERT_TRUE(community.give("manager", {community.role("Managers", {"ManageInvites"})}));
  }

  // For invites that must succeed. A failed status is recorded but does not stop the test, and the
  // reply's body is returned either way.
  QJsonObject create(const QJsonObject& body, const char* as = "owner") {
    const HttpReply reply = community.call(as, "POST", "invites", body);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.json();
  }
  HttpReply join(const QString& who, const QJsonObject& invite) {
    return community.call(who, "POST", "/api/invites/" + invite["code"].toString() + "/join");
  }
  // Reads the service's clock, not the system's, so a time can be compared exactly, down to the
  // millisecond. iso_in(24 * 3600) is 86,400,000 ms from the service's present.
  QString iso_in(qint64 seconds) {
    return QDateTime::fromMSecsSinceEpoch(service.clock().now_millis() + seconds * 1000, Qt::UTC)
        .toString(Qt::ISODateWithMs);
  }

  // The tests move the clock by nearly two days (86,399 + 86,400 seconds), and access tokens must
  // outlast that. Seven days is 604,800 seconds.
  TestService service{[](app::Options& options) { options.access_token_ttl = 7 * 24 * 3600; }};
  Community community{service};
};

TEST_F(Invites, CreationRules) {
  const QJsonObject day = create({{"expiresInHours", 24}, {"isUnlimited", false}}, "creator");
  EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{8}$").match(day["code"].toString()).hasMatch());
  EXPECT_EQ(day["expiresAt"], iso_in(24 * 3600));
  // The key must be there with a null value: a missing key reads as undefined, which is not equal
  // to null.
  EXPECT_EQ(day["maxUses"], QJsonValue());
  EXPECT_EQ(day["useCount"], 0);
  EXPECT_EQ(day["creatorDisplayName"], "creator");
  // A null lifetime is accepted for a permanent invite, while a real one next to isUnlimited is
  // refused below.
  EXPECT_EQ(
      create({{"isUnlimited", true}, {"expiresInHours", QJsonValue()}, {"maxUses", 5}})["maxUses"],
      5);
  EXPECT_EQ(create({{"isUnlimited", true}})["expiresAt"], QJsonValue());

  // Each row breaks one rule. The rows on use limits are sent by the owner, so permissions cannot
  // be the reason for the refusal.
  struct Case {
    const char* name;
    const char* user;
    QJsonObject body;
    int status;
    const char* code;
  } const cases[] = {
      {"permanent without ManageInvites",
       "creator",
       {{"isUnlimited", true}},
       403,
       "messages.operation_forbidden"},
      {"creating without CreateInvites",
       "manager",
       {{"expiresInHours", 24}},
       403,
       "messages.operation_forbidden"},
      {"another lifetime", "owner", {{"expiresInHours", 12}}, 400, "invites.expiry_invalid"},
      {"permanent with a lifetime",
       "owner",
       {{"isUnlimited", true}, {"expiresInHours", 24}},
       400,
       "invites.expiry_invalid"},
      {"negative use limit", "owner", {{"maxUses", -1}}, 400, "invites.max_uses_invalid"},
      {"fractional use limit", "owner", {{"maxUses", 1.5}}, 400, "invites.max_uses_invalid"},
      {"use limit as text", "owner", {{"maxUses", "3"}}, 400, "invites.max_uses_invalid"},
      {"use limit too high", "owner", {{"maxUses", 1001}}, 400, "invites.max_uses_invalid"},
      {"not a member", "stranger", {{"expiresInHours", 24}}, 403, "messages.operation_forbidden"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = community.call(c.user, "POST", "invites", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
}

TEST_F(Invites, ListingAndRevokingNeedManageInvites) {
  const QJsonObject first = create({{"expiresInHours", 24}});
  // Sets the two creation times apart, so that the order of the list is certain: newest first.
  service.clock().advance(5);
  const QJsonObject second = create({{"isUnlimited", true}});
  EXPECT_EQ(community.call("creator", "GET", "invites").status, 403);
  const QJsonArray listed = array_of(community.call("manager", "GET", "invites"));
  // The join helper's invite came first of all.
  ASSERT_EQ(listed.size(), 3);
  EXPECT_EQ(listed[0]["id"], second["id"]);
  EXPECT_EQ(listed[1]["id"], first["id"]);

  // CreateInvites does not allow revoking, not even together with membership.
  EXPECT_EQ(community.call("creator", "DELETE", "invites/" + first["id"].toString()).status, 403);
  EXPECT_EQ(community.call("manager", "DELETE", "invites/" + first["id"].toString()).status, 204);
  // Revoking is not repeatable: the second call finds nothing. The code is then as unknown to
  // someone joining as one that never existed.
  const HttpReply again = community.call("manager", "DELETE", "invites/" + first["id"].toString());
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.code(), "invites.not_found");
  EXPECT_EQ(join("newcomer", first).code(), "invites.not_found");
}

TEST_F(Invites, PreviewAndJoinFollowExpiryAndLimits) {
  const QJsonObject day = create({{"expiresInHours", 24}, {"maxUses", 2}});
  // Sent by someone outside the server, who may see the preview before joining. The three members
  // are the owner, "creator" and "manager".
  const HttpReply preview =
      community.call("newcomer", "GET", "/api/invites/" + day["code"].toString());
  ASSERT_EQ(preview.status, 200);
  EXPECT_EQ(preview.json(), (QJsonObject{{"serverId", community.server_id},
                                         {"serverName", "Workshop"},
                                         {"serverIconUrl", QJsonValue()},
                                         {"memberCount", 3},
                                         {"expiresAt", day["expiresAt"]},
                                         {"maxUses", 2},
                                         {"useCount", 0}}));
  EXPECT_EQ(community.call("newcomer", "GET", "/api/invites/nope").code(), "invites.not_found");

  // The owner listens in the server's group before anyone joins, so that the change of members
  // reaches this connection.
  auto listener = HubListener::connect(service, community.account("owner").access_token);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));
  // One second before the expiry, when the invite must still work.
  service.clock().advance(24 * 3600 - 1);
  const HttpReply joined = join("newcomer", day);
  ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
  EXPECT_EQ(joined.json()["id"], community.server_id);
  EXPECT_EQ(joined.json()["memberCount"], 4);
  EXPECT_EQ(listener->take("ServerMembersChanged")["serverId"], community.server_id);
  // The refused second join must not use up a place. With a limit of 2, "newcomer" takes the first
  // and "second" the other; had the repeat counted, "second" would be turned away.
  EXPECT_EQ(join("newcomer", day).code(), "invites.already_member");

  EXPECT_EQ(join("second", day).status, 200);
  EXPECT_EQ(join("third", day).code(), "invites.max_uses_exceeded");

  const QJsonObject other = create({{"expiresInHours", 24}});
  // Exactly the invite's lifetime: it has expired at the moment of expiresAt itself, not only
  // after it.
  service.clock().advance(24 * 3600);
  EXPECT_EQ(join("third", other).code(), "invites.expired");
  EXPECT_EQ(join("third", other).status, 410);
  // An expired invite can still be previewed; only joining is refused.
  EXPECT_EQ(community.call("third", "GET", "/api/invites/" + other["code"].toString()).status, 200);
}

}  // namespace
}  // namespace mirvest::service::testing
