/*
 * Tests sending a server invite to one person as a direct message, over HTTP and with hub
 * listeners on both sides. The first test follows an accepted invite from the reply to the stored
 * message, the events and the join by its code. The second runs through the refusals and then
 * checks that permissions bind the sender. Both use a fixture that sets up a fresh server and its
 * accounts for each test.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUuid>

#include "social_support.h"
#include "support/community.h"

namespace mirvest::service::testing {
namespace {

// "owner" runs the server with "member"; "friend" (a friend of the owner) and the other
// accounts are outside it.
class DirectInvites : public ::testing::Test {
 protected:
  // The friendship is made without joining "friend" to the server, as a member could not be
  // invited. Joining "member" leaves an invite of its own in the list, which the counts below
  // include.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create("Lab"));
    ASSERT_TRUE(community.join("member"));
    befriend(service, community.account("owner"), community.account("friend"));
  }

  // Takes the body as it is, so that a test can send a missing or malformed target. The path is
  // relative to the community's server; paths starting with /api/ are used for everything outside
  // it.
  HttpReply send_invite(const char* as, const QJsonObject& body) {
    return community.call(as, "POST", "invites/direct-messages", body);
  }
  HttpReply invite(const char* as, const char* target) {
    return send_invite(as, {{"targetUserId", community.id(target)}});
  }
  // Read as the owner, who may list invites; it counts those of the setup as well.
  qsizetype invite_count() { return array_of(community.call("owner", "GET", "invites")).size(); }

  // Declared before the community, which is built from it: members are constructed in this order
  // and destroyed in reverse.
  TestService service;
  Community community{service};
};

TEST_F(DirectInvites, TheInviteArrivesAsAMessageOfTheDirectConversation) {
  // Both listeners connect before the invite is sent, so that they are there when its events go
  // out.
  auto owner_hub = open_hub(service, community.account("owner").access_token);
  auto friend_hub = open_hub(service, community.account("friend").access_token);
  ASSERT_TRUE(owner_hub && friend_hub);

  const HttpReply sent = invite("owner", "friend");
  ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
  const QJsonObject made = sent.json()["invite"].toObject();
  const QString code = made["code"].toString();
  EXPECT_EQ(made["creatorDisplayName"], "owner");
  EXPECT_FALSE(made["expiresAt"].isNull()) << "a standard 24-hour invite";
  const QString conversation = sent.json()["conversationId"].toString();

  // The conversation is the pair's direct one, and the message carries the marker.
  const HttpReply summary = community.call("friend", "GET", "/api/conversations/" + conversation);
  ASSERT_EQ(summary.status, 200);
  EXPECT_EQ(summary.json()["type"], "direct");
  const QJsonArray messages =
      community.call("friend", "GET", "/api/conversations/" + conversation + "/messages")
          .json()["messages"]
          .toArray();
  // Exactly one message: the conversation is new and the invite is all it holds.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0]["content"], "mirvest-invite:" + code);
  EXPECT_EQ(messages[0]["authorId"], community.id("owner"));

  // Both sides hear of it as of any message.
  EXPECT_EQ(friend_hub->next_payload("ConversationUpdated")["conversationId"], conversation);
  const QJsonObject notice = friend_hub->next_payload("NotificationCreated");
  EXPECT_EQ(notice["type"], "conversation_message_received");
  EXPECT_EQ(notice["conversationId"], conversation);
  EXPECT_EQ(notice["body"], "mirvest-invite:" + code);
  EXPECT_EQ(owner_hub->next_payload("ConversationUpdated")["conversationId"], conversation);
  // The friend joins the conversation's group before a second invite is sent, since the message
  // event is expected from that one. The second invite also goes to the same conversation.
  ASSERT_TRUE(friend_hub->invoke("JoinConversation", {conversation}).contains("result"));
  ASSERT_EQ(invite("owner", "friend").status, 201);
  EXPECT_EQ(friend_hub->next_payload("ConversationMessageCreated")["conversationId"], conversation);

  // The code works; once in, the person cannot be invited again.
  EXPECT_EQ(community.call("friend", "POST", "/api/invites/" + code + "/join").status, 200);
  // The friend came in with the first code, so the second invite is still unused. This third
  // attempt is refused and adds nothing to the count below.
  const HttpReply again = invite("owner", "friend");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.code(), "invites.target_already_member");
  EXPECT_EQ(invite_count(), 3) << "the member's invite and the two sent";
}

TEST_F(DirectInvites, Refusals) {
  // "quiet" takes direct messages from friends only; "wall" blocked the owner.
  ASSERT_EQ(send_json(service, "PATCH", "/api/users/me",
                      {{"allowDirectMessagesFromNonFriends", false}}, community.account("quiet"))
                .status,
            200);
  ASSERT_EQ(send_json(service, "POST", "/api/friends/blocks",
                      {{"targetUserId", community.id("owner")}}, community.account("wall"))
                .status,
            204);
  community.account("loner");
  // Taken after the accounts are prepared and before the cases, so that only an invite made by a
  // refused request could change it.
  const qsizetype before = invite_count();

  // One row for each refusal: who sends, what body, and the status and code expected. A target
  // that is text but no id, such as the name "friend", is answered like an unknown user with 404,
  // while a number or no target at all is a 400.
  struct Case {
    const char* name;
    const char* as;
    QJsonObject body;
    int status;
    const char* code;
  } const cases[] = {
      {"no target", "owner", {}, 400, "request.invalid"},
      {"target not text", "owner", {{"targetUserId", 7}}, 400, "request.invalid"},
      {"unknown target",
       "owner",
       {{"targetUserId", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
       404,
       "invites.target_user_not_found"},
      {"target not an id",
       "owner",
       {{"targetUserId", "friend"}},
       404,
       "invites.target_user_not_found"},
      {"oneself",
       "owner",
       {{"targetUserId", community.id("owner")}},
       400,
       "invites.target_user_invalid"},
      {"a member",
       "owner",
       {{"targetUserId", community.id("member")}},
       409,
       "invites.target_already_member"},
      {"blocked",
       "owner",
       {{"targetUserId", community.id("wall")}},
       403,
       "invites.direct_message_blocked"},
      {"friends only",
       "owner",
       {{"targetUserId", community.id("quiet")}},
       403,
       "invites.direct_message_disabled"},
      {"not a member",
       "loner",
       {{"targetUserId", community.id("friend")}},
       403,
       "messages.operation_forbidden"},
  };
  // The rows share one loop, so the row's name is printed to tell which one failed.
  for (const Case& c : cases) {
    const HttpReply reply = send_invite(c.as, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  EXPECT_EQ(invite_count(), before) << "a refusal makes no invite";

  // Without CreateInvites a member sends none; a stranger who takes anyone's messages gets one.
  ASSERT_EQ(community
                .call("owner", "PATCH", "roles/" + community.default_role_id(),
                      {{"permissions", QJsonArray{"ViewChannel"}}})
                .status,
            200);
  // The owner could invite this same friend, so the refusal comes from the sender's missing
  // permission and not from the target.
  const HttpReply denied = invite("member", "friend");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.code(), "messages.operation_forbidden");
  // The owner is not held back by the reduced default role, and "loner" is no friend of theirs but
  // has not turned off messages from non-friends.
  EXPECT_EQ(invite("owner", "loner").status, 201);
  // A random id stands for a server that does not exist. The full path is given because a relative
  // one would lead to the community's own server.
  EXPECT_EQ(community
                .call("owner", "POST",
                      "/api/servers/" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                          "/invites/direct-messages",
                      {{"targetUserId", community.id("friend")}})
                .status,
            404);
}

}  // namespace
}  // namespace mirvest::service::testing
