/*
 * Drives the friends API of a running service over HTTP as three users, and checks how one
 * relationship looks from each side. The fixture signs up alex, bora and cem afresh for each test;
 * small helpers send a call as one of them and return the reply or its JSON. The tests walk a pair
 * through request, acceptance, rejection, removal and block, with each step building on the state
 * the one before it left, so their order matters. Refusals are checked by status and error code,
 * and the last test listens on two hub connections for the events that the same calls raise.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUuid>

#include "social_support.h"

namespace mirvest::service::testing {
namespace {

class Friends : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs against a service that
  // did not start.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    alex = service.sign_up("alex");
    bora = service.sign_up("bora");
    cem = service.sign_up("cem");
  }

  QJsonObject overview(const Session& who) {
    return service.client().get("/api/friends", bearer(who.access_token)).json();
  }
  // The body is left to the caller, so tests can name the target by targetUserId, by username or
  // not at all.
  HttpReply request(const Session& from, const QJsonObject& body) {
    return service.client().post("/api/friends/requests", body, bearer(from.access_token));
  }
  HttpReply act(const QByteArray& method, const QString& path, const Session& who) {
    return service.client().send(method, path, {}, bearer(who.access_token));
  }
  // Returns the caller's view of one user, or an empty object when the search does not list that
  // user. The query goes into the URL as it is, so it must already be percent-encoded.
  QJsonObject search_entry(const Session& who, const QString& query, const QString& user_id) {
    const HttpReply reply =
        service.client().get("/api/friends/search?q=" + query, bearer(who.access_token));
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    for (const QJsonValue& entry : QJsonDocument::fromJson(reply.body).array()) {
      if (entry["userId"].toString() == user_id) return entry.toObject();
    }
    return {};
  }

  TestService service;
  Session alex, bora, cem;
};

TEST_F(Friends, RequestAcceptRemoveWithTheRelationshipAtEachStep) {
  const HttpReply sent = request(alex, {{"targetUserId", id_of(bora)}});
  ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
  // This id names the request when it is accepted, rejected or withdrawn. Ending a friendship
  // takes the other user's id instead.
  const QString friendship = sent.json()["friendshipId"].toString();

  QJsonObject mine = overview(alex);
  ASSERT_EQ(mine["outgoingRequests"].toArray().size(), 1);
  EXPECT_EQ(mine["outgoingRequests"][0]["friendshipId"], friendship);
  EXPECT_EQ(mine["outgoingRequests"][0]["user"]["username"], "bora");
  QJsonObject theirs = overview(bora);
  ASSERT_EQ(theirs["incomingRequests"].toArray().size(), 1);
  EXPECT_EQ(theirs["incomingRequests"][0]["user"]["userId"], id_of(alex));
  // One pending request reads "incoming" to its addressee and "outgoing" to its sender, and part
  // of a username is enough to find someone.
  EXPECT_EQ(search_entry(bora, "ale", id_of(alex))["relationshipState"], "incoming");
  EXPECT_EQ(search_entry(alex, "bor", id_of(bora))["relationshipState"], "outgoing");
  EXPECT_EQ(search_entry(alex, "bor", id_of(bora))["friendshipId"], friendship);

  struct Refusal {
    const char* what;
    HttpReply reply;
    int status;
    const char* code;
  };
  // A fresh random id stands for both a user and a request that do not exist.
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The list is built before the loop starts, so all eight calls run in written order first and
  // their replies are checked afterwards. None may change the pending request, which is accepted
  // right after. Someone on the wrong side of the request gets 403, while a stranger gets the same
  // 404 as for an unknown id and so does not learn that it exists.
  for (const Refusal& refusal : {
           Refusal{"to oneself", request(alex, {{"targetUserId", id_of(alex)}}), 400,
                   "friends.self_request"},
           Refusal{"twice", request(alex, {{"username", "bora"}}), 409, "friends.request_exists"},
           Refusal{"unknown user", request(alex, {{"targetUserId", unknown}}), 404,
                   "users.not_found"},
           Refusal{"no target", request(alex, {}), 400, "request.invalid"},
           Refusal{"requester accepts",
                   act("POST", "/api/friends/requests/" + friendship + "/accept", alex), 403,
                   "messages.operation_forbidden"},
           Refusal{"stranger accepts",
                   act("POST", "/api/friends/requests/" + friendship + "/accept", cem), 404,
                   "friends.request_not_found"},
           Refusal{"addressee withdraws",
                   act("DELETE", "/api/friends/requests/" + friendship, bora), 403,
                   "messages.operation_forbidden"},
           Refusal{"unknown request",
                   act("POST", "/api/friends/requests/" + unknown + "/accept", bora), 404,
                   "friends.request_not_found"},
       }) {
    EXPECT_EQ(refusal.reply.status, refusal.status) << refusal.what;
    EXPECT_EQ(refusal.reply.code(), refusal.code) << refusal.what;
  }

  ASSERT_EQ(act("POST", "/api/friends/requests/" + friendship + "/accept", bora).status, 200);
  mine = overview(alex);
  ASSERT_EQ(mine["friends"].toArray().size(), 1);
  EXPECT_EQ(mine["friends"][0]["userId"], id_of(bora));
  EXPECT_TRUE(mine["friends"][0]["friendsSince"].isString());
  // isNull() is false for a missing key, so the field must be present and null while the two have
  // no conversation.
  EXPECT_TRUE(mine["friends"][0]["directConversationId"].isNull());
  EXPECT_TRUE(mine["outgoingRequests"].toArray().isEmpty());
  EXPECT_TRUE(overview(bora)["incomingRequests"].toArray().isEmpty());
  EXPECT_EQ(search_entry(bora, "alex", id_of(alex))["relationshipState"], "friends");
  // Once accepted, a new request is refused even from the side that was asked the first time.
  EXPECT_EQ(request(bora, {{"targetUserId", id_of(alex)}}).code(), "friends.already_friends");

  // The former addressee ends the friendship here, so this is not reserved for the one who sent
  // the request.
  EXPECT_EQ(act("DELETE", "/api/friends/" + id_of(alex), bora).status, 204);
  EXPECT_TRUE(overview(alex)["friends"].toArray().isEmpty());
  const HttpReply again = act("DELETE", "/api/friends/" + id_of(alex), bora);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.code(), "friends.not_friends");
}

TEST_F(Friends, RejectedRequestsCanBeSentAgainAndCrossedRequestsAccept) {
  const QString first =
      request(alex, {{"targetUserId", id_of(bora)}}).json()["friendshipId"].toString();
  ASSERT_EQ(act("POST", "/api/friends/requests/" + first + "/reject", bora).status, 204);
  // Only the one who asked sees the refusal.
  EXPECT_EQ(search_entry(alex, "bora", id_of(bora))["relationshipState"], "rejected");
  // The addressee sees "none", as if nothing had been asked, and the rejected id can no longer be
  // accepted.
  EXPECT_EQ(search_entry(bora, "alex", id_of(alex))["relationshipState"], "none");
  EXPECT_EQ(act("POST", "/api/friends/requests/" + first + "/accept", bora).code(),
            "friends.request_not_found");

  // The username is matched after trimming and without regard to case. Sending again makes a new
  // request with its own id instead of reviving the rejected one.
  const HttpReply resent = request(alex, {{"username", " BORA "}});
  ASSERT_EQ(resent.status, 201);
  EXPECT_NE(resent.json()["friendshipId"], first);

  // Asking someone who already asked accepts their request.
  const HttpReply crossed = request(bora, {{"targetUserId", id_of(alex)}});
  // 200 instead of 201 tells that no new request was created: the pending one from alex became the
  // friendship.
  EXPECT_EQ(crossed.status, 200);
  EXPECT_EQ(crossed.json()["state"], "accepted");
  EXPECT_EQ(overview(alex)["friends"].toArray().size(), 1);

  // A withdrawn request leaves nothing behind.
  const QString withdrawn =
      request(cem, {{"targetUserId", id_of(alex)}}).json()["friendshipId"].toString();
  EXPECT_EQ(act("DELETE", "/api/friends/requests/" + withdrawn, cem).status, 204);
  EXPECT_TRUE(overview(alex)["incomingRequests"].toArray().isEmpty());
  EXPECT_EQ(search_entry(cem, "alex", id_of(alex))["relationshipState"], "none");
}

TEST_F(Friends, BlocksEndTheFriendshipAndStopRequests) {
  befriend(service, alex, bora);
  ASSERT_EQ(
      service.client()
          .post("/api/friends/blocks", {{"targetUserId", id_of(bora)}}, bearer(alex.access_token))
          .status,
      204);
  const QJsonObject mine = overview(alex);
  // The block alone ended the friendship; no separate removal was sent.
  EXPECT_TRUE(mine["friends"].toArray().isEmpty());
  ASSERT_EQ(mine["blockedUsers"].toArray().size(), 1);
  EXPECT_EQ(mine["blockedUsers"][0]["userId"], id_of(bora));
  EXPECT_TRUE(mine["blockedUsers"][0]["blockedAt"].isString());
  ASSERT_EQ(overview(bora)["blockedByUsers"].toArray().size(), 1);
  EXPECT_EQ(overview(bora)["blockedByUsers"][0]["username"], "alex");

  // The block works both ways: alex, who set it, cannot send a request either until it is lifted.
  for (const auto& [from, to] : {std::pair{&alex, &bora}, std::pair{&bora, &alex}}) {
    const HttpReply refused = request(*from, {{"targetUserId", id_of(*to)}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.code(), "friends.request_blocked");
  }
  EXPECT_EQ(search_entry(bora, "alex", id_of(alex))["relationshipState"], "blocked");
  EXPECT_EQ(
      service.client()
          .post("/api/friends/blocks", {{"targetUserId", id_of(alex)}}, bearer(alex.access_token))
          .code(),
      "friends.block_self");

  EXPECT_EQ(act("DELETE", "/api/friends/blocks/" + id_of(bora), alex).status, 204);
  EXPECT_TRUE(overview(alex)["blockedUsers"].toArray().isEmpty());
  const HttpReply again = act("DELETE", "/api/friends/blocks/" + id_of(bora), alex);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.code(), "friends.block_not_found");
  // A plain 201 shows two things: requests work again, and lifting the block did not bring the old
  // friendship back, as that would answer "friends.already_friends".
  EXPECT_EQ(request(bora, {{"targetUserId", id_of(alex)}}).status, 201);
}

TEST_F(Friends, SearchMatchesNamesWithoutCaseAndNeedsTwoCharacters) {
  ASSERT_EQ(
      service.client()
          .patch("/api/users/me", {{"displayName", "Cemile Yıldız"}}, bearer(cem.access_token))
          .status,
      200);
  // "%20c%20" decodes to " c ", three characters but only one after trimming, so the minimum of
  // two applies to the trimmed text.
  const HttpReply short_query =
      service.client().get("/api/friends/search?q=%20c%20", bearer(alex.access_token));
  EXPECT_EQ(short_query.status, 400);
  EXPECT_EQ(short_query.code(), "friends.search_query_too_short");

  // The username "cem" does not contain "cemile", so this hit can only come from the display name.
  const HttpReply by_display =
      service.client().get("/api/friends/search?q=CEMILE", bearer(alex.access_token));
  ASSERT_EQ(by_display.status, 200);
  const QJsonArray found = QJsonDocument::fromJson(by_display.body).array();
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0]["username"], "cem");
  EXPECT_EQ(found[0]["relationshipState"], "none");
  EXPECT_TRUE(found[0]["friendshipId"].isNull());

  // The caller is never a result; wildcard characters are taken literally.
  EXPECT_TRUE(search_entry(alex, "alex", id_of(alex)).isEmpty());
  // "%25%25" decodes to "%%", which is long enough to be searched. Read as wildcards it would
  // match bora and cem too; taken literally it matches no one.
  EXPECT_EQ(
      QJsonDocument::fromJson(
          service.client().get("/api/friends/search?q=%25%25", bearer(alex.access_token)).body)
          .array()
          .size(),
      0);
}

TEST_F(Friends, BothSidesHearOfRequestsAndBlocks) {
  // Both hubs are open before the first request, so that its events have a listener.
  auto alex_hub = open_hub(service, alex.access_token);
  auto bora_hub = open_hub(service, bora.access_token);
  ASSERT_TRUE(alex_hub && bora_hub);

  const QString friendship =
      request(alex, {{"targetUserId", id_of(bora)}}).json()["friendshipId"].toString();
  EXPECT_FALSE(alex_hub->next_event("FriendshipUpdated").isEmpty());
  const QJsonObject notice = bora_hub->next_payload("NotificationCreated");
  EXPECT_EQ(notice["type"], "friend_request_received");
  EXPECT_EQ(notice["friendshipId"], friendship);
  EXPECT_EQ(notice["actor"]["userId"], id_of(alex));
  EXPECT_FALSE(bora_hub->next_event("FriendshipUpdated").isEmpty());

  ASSERT_EQ(act("POST", "/api/friends/requests/" + friendship + "/accept", bora).status, 200);
  // Acceptance is announced to the sender, while bora, who acted, gets a lower unread count.
  EXPECT_EQ(alex_hub->next_payload("NotificationCreated")["type"], "friend_request_accepted");
  // The request's own notification is settled for bora.
  EXPECT_EQ(bora_hub->next_payload("NotificationCountsUpdated")["unreadCount"], 0);

  ASSERT_EQ(
      service.client()
          .post("/api/friends/blocks", {{"targetUserId", id_of(alex)}}, bearer(bora.access_token))
          .status,
      204);
  // Blocking a friend raises two events on each side: the end of the friendship, carrying the
  // other user's id, and the change of the block.
  EXPECT_EQ(alex_hub->next_payload("FriendshipRemoved")["userId"], id_of(bora));
  EXPECT_FALSE(alex_hub->next_event("UserBlockUpdated").isEmpty());
  EXPECT_EQ(bora_hub->next_payload("FriendshipRemoved")["userId"], id_of(alex));
  EXPECT_FALSE(bora_hub->next_event("UserBlockUpdated").isEmpty());
}

}  // namespace
}  // namespace mirvest::service::testing
