/*
 * Checks that notifications are created for the right people and that their counts stay in step
 * with the list. Some are made by real actions over HTTP, others by calling the notification
 * center inside the running service directly. Their effect is then read through the HTTP endpoints
 * or from hub events, always from the recipient's side. Two accounts serve throughout: alex acts
 * and bora receives, apart from the cases where alex acts on alex.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUuid>

#include "notifications/notification_center.h"
#include "social_support.h"

namespace mirvest::service::testing {
namespace {

namespace types = notifications::types;

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    alex = service.sign_up("alex");
    bora = service.sign_up("bora");
  }

  // Holds three readings of one state. listed_unread is counted here from the isRead flags in the
  // list, so it can expose an unread count that has drifted from the notifications themselves.
  struct Counts {
    int unread;
    QJsonArray tags;
    int listed_unread;
  };
  Counts counts(const Session& who) {
    const int unread = service.client()
                           .get("/api/notifications/unread-count", bearer(who.access_token))
                           .json()["unreadCount"]
                           .toInt();
    const QJsonArray tags =
        QJsonDocument::fromJson(
            service.client()
                .get("/api/notifications/channel-tag-counts", bearer(who.access_token))
                .body)
            .array();
    int listed = 0;
    for (const QJsonValue& n :
         QJsonDocument::fromJson(
             service.client().get("/api/notifications", bearer(who.access_token)).body)
             .array()) {
      if (!n["isRead"].toBool()) ++listed;
    }
    return {unread, tags, listed};
  }
  // Takes the body as it stands, so the tests can send malformed selectors as well as good ones.
  HttpReply mark(const Session& who, const QJsonObject& body) {
    return service.client().post("/api/notifications/read", body, bearer(who.access_token));
  }
  // A mention of `who` by alex in a channel, straight through the module's own API.
  QString tag(const Session& who, const QString& channel) {
    // The server and message ids are random and belong to nothing real; only the channel is chosen
    // by the caller, because the tag counts are grouped by it.
    notifications::NewNotification made;
    made.user_id = id_of(who);
    made.type = QString::fromLatin1(types::user_tagged);
    made.actor_id = id_of(alex);
    made.server_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.server_name = "Den";
    made.channel_id = channel;
    made.channel_name = "general";
    made.message_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.body = "hey <@" + id_of(who) + ">";
    // The result has two layers: the outer one tells whether the call worked, the inner one holds
    // the id if a notification was made.
    auto id = service.service().notifications().notify(made);
    EXPECT_TRUE(id && id->has_value());
    // Falls back to an empty id after the failed expectation, so a missing value is not
    // dereferenced.
    return id && id->has_value() ? **id : QString();
  }

  TestService service;
  Session alex, bora;
};

// Starts bora with six unread notifications: three tags, two direct messages and one friend
// request. The markings then bring the count down from 6 to 5, 4, 2 and 0.
TEST_F(Notifications, CountsFollowEveryFormOfReadMarking) {
  const QString general = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString random = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString first_tag = tag(bora, general);
  tag(bora, general);
  tag(bora, random);
  const QString pair =
      service.client()
          .post("/api/conversations/direct/" + id_of(bora), {}, bearer(alex.access_token))
          .json()["id"]
          .toString();
  for (const char* text : {"one", "two"}) {
    ASSERT_EQ(service.client()
                  .post("/api/conversations/" + pair + "/messages", {{"content", text}},
                        bearer(alex.access_token))
                  .status,
              201);
  }
  ASSERT_EQ(
      service.client()
          .post("/api/friends/requests", {{"targetUserId", id_of(bora)}}, bearer(alex.access_token))
          .status,
      201);

  Counts now = counts(bora);
  EXPECT_EQ(now.unread, 6);
  EXPECT_EQ(now.listed_unread, 6);
  // The tag counts come sorted by channel id. The ids are random, so min and max put the rows in
  // order, and the count of 2 goes with general wherever it lands.
  EXPECT_EQ(now.tags, (QJsonArray{QJsonObject{{"channelId", std::min(general, random)},
                                              {"count", general < random ? 2 : 1}},
                                  QJsonObject{{"channelId", std::max(general, random)},
                                              {"count", general < random ? 1 : 2}}}));
  EXPECT_EQ(counts(alex).unread, 0);  // nobody is told of their own doing

  // One id: the unread count and that channel's tag count drop by one; repeating changes nothing.
  ASSERT_EQ(mark(bora, {{"notificationIds", QJsonArray{first_tag}}}).status, 204);
  ASSERT_EQ(mark(bora, {{"notificationIds", QJsonArray{first_tag}}}).status, 204);
  now = counts(bora);
  EXPECT_EQ(now.unread, 5);
  // general fell from 2 to 1 and random already stood at 1, so one value fits both rows in either
  // order.
  for (const QJsonValue& entry : now.tags) EXPECT_EQ(entry["count"], 1);

  // A channel: its tag count goes.
  ASSERT_EQ(mark(bora, {{"channelId", general}}).status, 204);
  now = counts(bora);
  // One tag was left in general, so 5 becomes 4.
  EXPECT_EQ(now.unread, 4);
  EXPECT_EQ(now.tags, (QJsonArray{QJsonObject{{"channelId", random}, {"count", 1}}}));

  // A conversation: both of its messages, tag counts untouched.
  ASSERT_EQ(mark(bora, {{"conversationId", pair}}).status, 204);
  now = counts(bora);
  // The two messages go, 4 - 2 = 2, which leaves the tag in random and the friend request.
  EXPECT_EQ(now.unread, 2);
  EXPECT_EQ(now.tags.size(), 1);

  // Another user's ids change nothing.
  ASSERT_EQ(mark(alex, {{"markAll", true}}).status, 204);
  // markAll reaches only the caller's own notifications, so alex's request leaves bora's 2 as they
  // were.
  EXPECT_EQ(counts(bora).unread, 2);

  // Also clears the friend request, which none of the narrower markings had touched.
  ASSERT_EQ(mark(bora, {{"markAll", true}}).status, 204);
  now = counts(bora);
  EXPECT_EQ(now.unread, 0);
  EXPECT_EQ(now.listed_unread, 0);
  EXPECT_TRUE(now.tags.isEmpty());
}

// The bodies fail in different ways: no selector, two at once, markAll set to false, an empty
// list, a malformed id in the list, a bare string in place of a list, and ids of the wrong form or
// type. All get 400 and the same code.
TEST_F(Notifications, AReadMarkingNamesExactlyOneSelector) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  for (const QJsonObject& body : {
           QJsonObject{},
           QJsonObject{{"markAll", true}, {"channelId", id}},
           QJsonObject{{"markAll", false}},
           QJsonObject{{"notificationIds", QJsonArray{}}},
           QJsonObject{{"notificationIds", QJsonArray{"nope"}}},
           QJsonObject{{"notificationIds", id}},
           QJsonObject{{"channelId", "nope"}},
           QJsonObject{{"conversationId", 7}},
       }) {
    const HttpReply reply = mark(bora, body);
    EXPECT_EQ(reply.status, 400) << QJsonDocument(body).toJson().toStdString();
    EXPECT_EQ(reply.code(), "request.invalid");
  }
  // These two send no token. The body is a valid one, so the 401 comes from the missing login
  // alone.
  EXPECT_EQ(service.client().post("/api/notifications/read", {{"markAll", true}}).status, 401);
  EXPECT_EQ(service.client().get("/api/notifications").status, 401);
}

TEST_F(Notifications, TheRecipientsConnectionsHearOfNewNotificationsAndCounts) {
  // Two connections of the same account, opened before the tag is made, show that events go to all
  // of a user's connections and not just one.
  auto bora_hub = open_hub(service, bora.access_token);
  auto second = open_hub(service, bora.access_token);
  ASSERT_TRUE(bora_hub && second);
  const QString channel = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString id = tag(bora, channel);
  const QJsonObject created = bora_hub->next_payload("NotificationCreated");
  EXPECT_EQ(created["id"], id);
  EXPECT_EQ(created["type"], "user_tagged");
  EXPECT_EQ(created["channelId"], channel);
  EXPECT_EQ(created["channelName"], "general");
  EXPECT_EQ(created["serverName"], "Den");
  EXPECT_EQ(created["actor"]["userId"], id_of(alex));
  EXPECT_EQ(created["actor"]["displayName"], "alex");
  EXPECT_FALSE(created["isRead"].toBool());
  EXPECT_TRUE(created["readAt"].isNull());
  EXPECT_TRUE(created["conversationId"].isNull());
  EXPECT_EQ(second->next_payload("NotificationCreated")["id"], id);
  // The new tag raises the counts at once, on every connection.
  const QJsonObject raised = second->next_payload("NotificationCountsUpdated");
  EXPECT_EQ(raised["unreadCount"], 1);
  EXPECT_EQ(raised["channelTagCounts"],
            (QJsonArray{QJsonObject{{"channelId", channel}, {"count", 1}}}));

  ASSERT_EQ(mark(bora, {{"notificationIds", QJsonArray{id}}}).status, 204);
  const QJsonObject counts = second->next_payload("NotificationCountsUpdated");
  EXPECT_EQ(counts["unreadCount"], 0);
  // A channel whose tags are all read drops out of the array; it is not listed with a count of 0.
  EXPECT_EQ(counts["channelTagCounts"], QJsonArray());
}

// Calls notify_channel directly and tells "nothing to send" from an error: a skipped notification
// is a successful result with an empty id inside.
TEST_F(Notifications, ChannelProducersSkipSelfBlocksAndMutedMentions) {
  // A real server: alex owns it and is its only member.
  const QJsonObject server =
      service.client().post("/api/servers", {{"name", "Den"}}, bearer(alex.access_token)).json();
  notifications::ChannelPlace place{server["id"].toString(), "Den",
                                    QUuid::createUuid().toString(QUuid::WithoutBraces), "general",
                                    QUuid::createUuid().toString(QUuid::WithoutBraces)};
  auto& center = service.service().notifications();
  using notifications::ChannelEvent;

  // A mention needs the recipient in the server; a reply does not check membership.
  auto tagged =
      center.notify_channel(ChannelEvent::user_tagged, id_of(bora), id_of(alex), place, "x");
  ASSERT_TRUE(tagged);
  EXPECT_FALSE(tagged->has_value());
  // alex is both recipient and actor, and nobody is notified of their own reply.
  auto own =
      center.notify_channel(ChannelEvent::reply_received, id_of(alex), id_of(alex), place, "x");
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->has_value());
  auto reply = center.notify_channel(ChannelEvent::reply_received, id_of(bora), id_of(alex), place,
                                     QString(300, u'a'));
  ASSERT_TRUE(reply && reply->has_value());
  const QJsonArray list =
      QJsonDocument::fromJson(
          service.client().get("/api/notifications", bearer(bora.access_token)).body)
          .array();
  // Exactly one entry: the reply came through, and the dropped mention left nothing in the list.
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0]["type"], "reply_received");
  // The 300 characters are cut to 180 with the ellipsis included, so 179 of the original remain.
  EXPECT_EQ(list[0]["body"].toString().size(), 180);
  EXPECT_TRUE(list[0]["body"].toString().endsWith(u'…'));

  // The recipient blocks the actor. The reply made before this went through for the same pair, so
  // the block is what stops the reaction below.
  ASSERT_EQ(
      service.client()
          .post("/api/friends/blocks", {{"targetUserId", id_of(alex)}}, bearer(bora.access_token))
          .status,
      204);
  auto blocked =
      center.notify_channel(ChannelEvent::message_reacted, id_of(bora), id_of(alex), place, "👍");
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(blocked->has_value());
}

}  // namespace
}  // namespace mirvest::service::testing
