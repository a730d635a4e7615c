/*
 * Drives the conversation endpoints of a running service over HTTP, and in the last test over hub
 * connections too, checking statuses, error codes and JSON bodies. Every test starts from four
 * newly signed-up users, opens a direct conversation or a group between some of them and builds
 * later paths from the returned id. State piles up inside a test: friendships, blocks, messages
 * and reactions left by earlier steps decide what later requests answer, so the steps can't be
 * reordered freely. Expected sizes and positions follow from that running history.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QUuid>

#include "social_support.h"

namespace mirvest::service::testing {
namespace {

// Each TEST_F gets a new fixture object, and with it its own TestService and sessions, so ids and
// tokens can't be carried from one test to the next.
class Conversations : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so a service that didn't start is
  // reported once, with its own error text, instead of as a string of failed requests.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    alex = service.sign_up("alex");
    bora = service.sign_up("bora");
    cem = service.sign_up("cem");
    deniz = service.sign_up("deniz");
  }

  // The token decides who is acting, so a test changes user by changing the last argument. PATCH
  // and DELETE have no such helper and pass bearer(...) to the client themselves.
  HttpReply post(const QString& path, const QJsonObject& body, const Session& who) {
    return service.client().post(path, body, bearer(who.access_token));
  }
  HttpReply get(const QString& path, const Session& who) {
    return service.client().get(path, bearer(who.access_token));
  }
  // Drops the status, so it serves both to create the pair's conversation (201) and to find an
  // existing one (200). A reply without an id gives an empty string here rather than a failure,
  // and later paths would then be built from that.
  QString direct(const Session& from, const Session& to) {
    return post("/api/conversations/direct/" + id_of(to), {}, from).json()["id"].toString();
  }
  // Passes the content on untrimmed, which lets tests check what the service does with surrounding
  // spaces.
  HttpReply say(const QString& conversation, const Session& who, const QString& content) {
    return post("/api/conversations/" + conversation + "/messages", {{"content", content}}, who);
  }

  TestService service;
  Session alex, bora, cem, deniz;
};

TEST_F(Conversations, ADirectConversationIsMadeOncePerPairAndRespectsBlocksAndSettings) {
  const HttpReply made = post("/api/conversations/direct/" + id_of(bora), {}, alex);
  ASSERT_EQ(made.status, 201) << made.body.toStdString();
  const QJsonObject summary = made.json();
  EXPECT_EQ(summary["type"], "direct");
  // The object is const, so a missing key would read as undefined, for which isNull() is false.
  // Both checks therefore also require that the fields are present and hold null.
  EXPECT_TRUE(summary["name"].isNull());
  EXPECT_TRUE(summary["lastMessage"].isNull());
  ASSERT_EQ(summary["members"].toArray().size(), 2);
  // The person who asked is listed first, yet isn't marked as owner: making a direct conversation
  // gives alex no special standing in it.
  EXPECT_EQ(summary["members"][0]["userId"], id_of(alex));
  EXPECT_FALSE(summary["members"][0]["isOwner"].toBool());

  // The same pair from the other side. A 200 in place of 201, with the same id, shows that the
  // pair has no direction, so alex to bora and bora to alex can't end up as two conversations.
  const HttpReply again = post("/api/conversations/direct/" + id_of(alex), {}, bora);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json()["id"], summary["id"]);

  // cem takes direct messages from friends only; deniz blocks alex.
  ASSERT_EQ(service.client()
                .patch("/api/users/me", {{"allowDirectMessagesFromNonFriends", false}},
                       bearer(cem.access_token))
                .status,
            200);
  ASSERT_EQ(post("/api/friends/blocks", {{"targetUserId", id_of(alex)}}, deniz).status, 204);
  // All rows run through the same two checks, so the text in `what` is what tells a reader of the
  // failure output which row broke.
  struct Refusal {
    const char* what;
    QString target;
    int status;
    const char* code;
  };
  // Alex asks in every row. A well-formed id that nobody has and a string that is no id at all get
  // the same 404, and the friends-only setting and the block share one 403 code, so the reply
  // doesn't tell alex which of the two applies.
  for (const Refusal& refusal :
       {Refusal{"oneself", id_of(alex), 400, "conversations.direct_self"},
        Refusal{"unknown", QUuid::createUuid().toString(QUuid::WithoutBraces), 404,
                "users.not_found"},
        Refusal{"not an id", "nope", 404, "users.not_found"},
        Refusal{"friends only", id_of(cem), 403, "messages.direct_message_blocked"},
        Refusal{"blocked", id_of(deniz), 403, "messages.direct_message_blocked"}}) {
    const HttpReply reply = post("/api/conversations/direct/" + refusal.target, {}, alex);
    EXPECT_EQ(reply.status, refusal.status) << refusal.what;
    EXPECT_EQ(reply.code(), refusal.code) << refusal.what;
  }
  // The same request that gave 403 in the "friends only" row now gives 201. The friendship is the
  // one thing that changed, so the setting is checked at the time of the request.
  befriend(service, alex, cem);
  EXPECT_EQ(post("/api/conversations/direct/" + id_of(cem), {}, alex).status, 201);

  // A block after the conversation exists stops messages both ways; it still opens.
  const QString with_bora = summary["id"].toString();
  // This send must succeed first: it proves that bora could write here, so the 403s in the loop
  // below come from the block and not from membership.
  ASSERT_EQ(say(with_bora, bora, "hi").status, 201);
  ASSERT_EQ(post("/api/friends/blocks", {{"targetUserId", id_of(bora)}}, alex).status, 204);
  for (const Session* who : {&alex, &bora}) {
    const HttpReply refused = say(with_bora, *who, "still there?");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.code(), "messages.direct_message_blocked");
  }
  EXPECT_EQ(get("/api/conversations/" + with_bora, bora).status, 200);
}

TEST_F(Conversations, GroupsAreMadeWithFriendsAndOnlyTheOwnerRenamesOrAdds) {
  // Alex is the hub of all three friendships; bora, cem and deniz aren't friends with one another.
  // Group creation looks at the creator's friends, so these must exist before the first valid
  // request.
  befriend(service, alex, bora);
  befriend(service, alex, cem);
  befriend(service, alex, deniz);
  const QString group_path = "/api/conversations/group";
  struct Refusal {
    const char* what;
    QJsonObject body;
    int status;
    const char* code;
  };
  // Signed up but befriended by nobody. Listed next to bora, who is a friend, this user shows that
  // a single non-friend refuses the whole list.
  const QString stranger = service.sign_up("elif").user["id"].toString();
  // Naming just the creator counts as naming nobody. The 65-character name is refused as too long.
  // A malformed id in the body gives 400 with request.invalid, unlike a malformed id in the path
  // of a direct conversation, which gives 404.
  for (const Refusal& refusal : {
           Refusal{"nobody",
                   {{"memberUserIds", QJsonArray{id_of(alex)}}},
                   400,
                   "conversations.members_required"},
           Refusal{"not a friend",
                   {{"memberUserIds", QJsonArray{id_of(bora), stranger}}},
                   403,
                   "conversations.member_not_friend"},
           Refusal{"bad id", {{"memberUserIds", QJsonArray{"x"}}}, 400, "request.invalid"},
           Refusal{"long name",
                   {{"memberUserIds", QJsonArray{id_of(bora)}}, {"name", QString(65, u'n')}},
                   400,
                   "conversations.name_invalid"},
       }) {
    const HttpReply reply = post(group_path, refusal.body, alex);
    EXPECT_EQ(reply.status, refusal.status) << refusal.what;
    EXPECT_EQ(reply.code(), refusal.code) << refusal.what;
  }

  // The list and the name are untidy on purpose. Bora appears twice but becomes one member, and
  // alex is added without being listed, so the size is 2; " Crew " is stored as "Crew". Alex, as
  // creator, is both the owner and the first member.
  const HttpReply made =
      post(group_path,
           {{"memberUserIds", QJsonArray{id_of(bora), id_of(bora)}}, {"name", " Crew "}}, alex);
  ASSERT_EQ(made.status, 201) << made.body.toStdString();
  const QString group = made.json()["id"].toString();
  EXPECT_EQ(made.json()["type"], "group");
  EXPECT_EQ(made.json()["name"], "Crew");
  EXPECT_EQ(made.json()["ownerId"], id_of(alex));
  ASSERT_EQ(made.json()["members"].toArray().size(), 2);
  EXPECT_TRUE(made.json().value("members")[0]["isOwner"].toBool());

  const QString path = "/api/conversations/" + group;
  // Bora is in the group but doesn't own it, so membership alone allows neither renaming nor
  // adding. Cem's refused read comes after bora's attempt to add cem, so it also shows that the
  // refused request changed nothing.
  EXPECT_EQ(service.client().patch(path, {{"name", "Mine"}}, bearer(bora.access_token)).status,
            403);
  EXPECT_EQ(post(path + "/members", {{"userIds", QJsonArray{id_of(cem)}}}, bora).status, 403);
  EXPECT_EQ(get(path, cem).code(), "messages.operation_forbidden");
  const HttpReply renamed =
      service.client().patch(path, {{"name", "Night owls"}}, bearer(alex.access_token));
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.json()["name"], "Night owls");
  // Bora is already in and is passed over, so naming cem and bora takes the group from 2 members
  // to 3. Naming cem again leaves nobody new to add, which is an error of its own and not a silent
  // success.
  const HttpReply added =
      post(path + "/members", {{"userIds", QJsonArray{id_of(cem), id_of(bora)}}}, alex);
  ASSERT_EQ(added.status, 200);
  EXPECT_EQ(added.json()["id"], group);
  EXPECT_EQ(added.json()["members"].toArray().size(), 3);
  EXPECT_EQ(post(path + "/members", {{"userIds", QJsonArray{id_of(cem)}}}, alex).code(),
            "conversations.members_required");

  // Adding to a direct conversation makes a new group; the direct one stays.
  const QString pair = direct(alex, bora);
  // Gives the direct conversation a last message to recognise it by. It is read back after the new
  // group is made, to show that the history stayed where it was.
  ASSERT_EQ(say(pair, bora, "before the group").status, 201);
  EXPECT_EQ(service.client()
                .patch("/api/conversations/" + pair, {{"name", "x"}}, bearer(alex.access_token))
                .code(),
            "conversations.not_group");
  // The answer is 201, where adding to an existing group gave 200, because another conversation
  // comes into being. Just deniz is named; alex and bora are carried over from the pair, which
  // makes 3 members.
  const HttpReply upgraded = post("/api/conversations/" + pair + "/members",
                                  {{"userIds", QJsonArray{id_of(deniz)}}}, alex);
  ASSERT_EQ(upgraded.status, 201) << upgraded.body.toStdString();
  EXPECT_NE(upgraded.json()["id"], pair);
  EXPECT_EQ(upgraded.json()["type"], "group");
  EXPECT_EQ(upgraded.json()["members"].toArray().size(), 3);
  EXPECT_EQ(get("/api/conversations/" + pair, bora).json().value("lastMessage")["content"],
            "before the group");

  // Leaving hands the group to the longest-standing member.
  const HttpReply left =
      service.client().send("DELETE", path + "/members/me", {}, bearer(alex.access_token));
  // Bora has been in since the group was made and cem was added later, so bora is next in line.
  // Alex is now an outsider and gets the same 403 that cem got before joining.
  EXPECT_EQ(left.status, 204);
  EXPECT_EQ(get(path, bora).json()["ownerId"], id_of(bora));
  EXPECT_EQ(get(path, alex).status, 403);
  // A direct conversation can't be left any more than it can be renamed; both attempts get the
  // same not_group code.
  EXPECT_EQ(service.client()
                .send("DELETE", "/api/conversations/" + pair + "/members/me", {},
                      bearer(alex.access_token))
                .code(),
            "conversations.not_group");

  // The list is newest activity first.
  const QJsonArray list = QJsonDocument::fromJson(get("/api/conversations", bora).body).array();
  // Bora is in three by now: the first group, the pair and the group made from the pair. The pair
  // leads because it holds the one message sent in this test; making the later group and alex
  // leaving the first one afterwards didn't lift either above it.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0]["id"], pair);
}

TEST_F(Conversations, MessagesPageEditDeleteReplyAndReport) {
  const QString pair = direct(alex, bora);
  QStringList ids;
  for (int i = 1; i <= 5; ++i) {
    // Odd numbers come from alex and even ones from bora. So ids[0], ids[2] and ids[4] are alex's
    // and ids[1] and ids[3] are bora's, and the edit, delete and report checks below rely on that.
    // The padding must be gone from the stored text.
    const HttpReply sent = say(pair, i % 2 ? alex : bora, QStringLiteral("  message %1  ").arg(i));
    ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
    ids.append(sent.json()["id"].toString());
    EXPECT_EQ(sent.json()["content"], QStringLiteral("message %1").arg(i));
    EXPECT_EQ(sent.json()["conversationId"], pair);
  }
  const QString base = "/api/conversations/" + pair + "/messages";
  // Of five messages, a limit of 2 gives the newest two, ids[3] and ids[4], older one first.
  // ids[0] to ids[2] remain, hence hasMore, and oldestId is the value to send as the next
  // `before`.
  QJsonObject page = get(base + "?limit=2", bora).json();
  EXPECT_EQ(page["messages"].toArray().size(), 2);
  EXPECT_EQ(page["messages"][0]["id"], ids[3]);
  EXPECT_EQ(page["messages"][1]["id"], ids[4]);
  EXPECT_TRUE(page["hasMore"].toBool());
  EXPECT_EQ(page["oldestId"], ids[3]);
  // `before` leaves out the message it names, so ids[0], ids[1] and ids[2] are left. They fill the
  // limit of 3 exactly and hasMore is still false: a full page alone doesn't mean that there is
  // more.
  page = get(base + "?limit=3&before=" + ids[3], bora).json();
  EXPECT_EQ(page["messages"].toArray().size(), 3);
  EXPECT_EQ(page["messages"][0]["id"], ids[0]);
  EXPECT_FALSE(page["hasMore"].toBool());

  // Bora quotes alex's first message, and replyTo carries the quoted author and text. This is the
  // sixth message in the conversation, which the count after the deletion below depends on.
  const HttpReply reply = post(base, {{"content", "answer"}, {"replyToMessageId", ids[0]}}, bora);
  ASSERT_EQ(reply.status, 201);
  EXPECT_EQ(reply.json().value("replyTo")["authorId"], id_of(alex));
  EXPECT_EQ(reply.json().value("replyTo")["content"], "message 1");

  // A well-formed id that belongs to nothing, so the 404s it leads to come from the lookup and not
  // from parsing.
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Holds a finished reply, not a request. All the calls are made in order while the list is being
  // built, before the loop checks its first row, so a row can't depend on the checks of the one
  // above it.
  struct Case {
    const char* what;
    HttpReply reply;
    int status;
    const char* code;
  };
  // Spaces alone count as no content and have their own code, while a text of 4001 characters and
  // a number share content_invalid. A conversation that exists but isn't the caller's gives 403;
  // one that doesn't exist gives 404. Alex may not edit ids[1] because bora wrote it.
  for (const Case& c : {
           Case{"blank", post(base, {{"content", "   "}}, alex), 400, "messages.content_required"},
           Case{"too long", post(base, {{"content", QString(4001, u'a')}}, alex), 400,
                "messages.content_invalid"},
           Case{"not text", post(base, {{"content", 5}}, alex), 400, "messages.content_invalid"},
           Case{"reply elsewhere",
                post(base, {{"content", "x"}, {"replyToMessageId", unknown}}, alex), 404,
                "messages.reply_target_not_found"},
           Case{"stranger reads", get(base, cem), 403, "messages.operation_forbidden"},
           Case{"stranger sends", say(pair, cem, "hey"), 403, "messages.operation_forbidden"},
           Case{"unknown conversation", get("/api/conversations/" + unknown + "/messages", alex),
                404, "conversations.not_found"},
           Case{"unknown before", get(base + "?before=" + unknown, alex), 404,
                "messages.message_not_found"},
           Case{"bad limit", get(base + "?limit=0", alex), 400, "request.invalid"},
           Case{"edit another's",
                service.client().patch(base + "/" + ids[1], {{"content", "mine now"}},
                                       bearer(alex.access_token)),
                403, "messages.operation_forbidden"},
           Case{"script preview",
                post(base,
                     {{"content", "see"},
                      {"linkPreview", QJsonObject{{"url", "javascript:alert(1)"}}}},
                     alex),
                400, "request.invalid"},
       }) {
    EXPECT_EQ(c.reply.status, c.status) << c.what;
    EXPECT_EQ(c.reply.code(), c.code) << c.what;
  }

  // Alex wrote ids[0], so the edit is accepted. The new text is trimmed just as on sending, and
  // editedAt becomes a string.
  const HttpReply edited = service.client().patch(base + "/" + ids[0], {{"content", " edited "}},
                                                  bearer(alex.access_token));
  ASSERT_EQ(edited.status, 200);
  EXPECT_EQ(edited.json()["content"], "edited");
  EXPECT_TRUE(edited.json()["editedAt"].isString());

  // Bora wrote ids[1]. Being in the conversation isn't enough for alex to delete it, and the
  // refused attempt leaves the message there for bora's own request to remove.
  EXPECT_EQ(
      service.client().send("DELETE", base + "/" + ids[1], {}, bearer(alex.access_token)).status,
      403);
  EXPECT_EQ(
      service.client().send("DELETE", base + "/" + ids[1], {}, bearer(bora.access_token)).status,
      204);
  // Five messages and the reply make six, and the deletion leaves 5. The count also shows that
  // none of the refused sends in the table was stored.
  page = get(base, alex).json();
  EXPECT_EQ(page["messages"].toArray().size(), 5);
  for (const QJsonValue& message : page["messages"].toArray()) EXPECT_NE(message["id"], ids[1]);

  // Reports: once per person, never one's own, with a bounded reason.
  const QString report = base + "/" + ids[0] + "/report";
  // The overlong attempt has to come first: it is turned down without being recorded, so the "
  // spam " report after it is still bora's first and gets 204. The repeat is refused for being a
  // repeat, not for its null reason. Alex wrote ids[0], which makes the last one a self-report.
  EXPECT_EQ(post(report, {{"reason", QString(501, u'r')}}, bora).code(),
            "messages.report_reason_too_long");
  EXPECT_EQ(post(report, {{"reason", " spam "}}, bora).status, 204);
  const HttpReply repeated = post(report, {{"reason", QJsonValue()}}, bora);
  EXPECT_EQ(repeated.status, 409);
  EXPECT_EQ(repeated.code(), "messages.report_already_exists");
  EXPECT_EQ(post(report, {}, alex).code(), "messages.self_report_forbidden");

  // One message is asked for on either side of ids[2]. ids[1] is deleted, so the neighbour before
  // it is ids[0], with nothing earlier. After it comes ids[3], with ids[4] and the reply still to
  // follow, hence hasMoreAfter.
  const QJsonObject context = get(base + "/" + ids[2] + "/context?before=1&after=1", alex).json();
  ASSERT_EQ(context["messages"].toArray().size(), 3);
  EXPECT_EQ(context["messages"][0]["id"], ids[0]);
  EXPECT_EQ(context["messages"][1]["id"], ids[2]);
  EXPECT_FALSE(context["hasMoreBefore"].toBool());
  EXPECT_TRUE(context["hasMoreAfter"].toBool());
}

TEST_F(Conversations, ReactionsAreCountedPerEmojiAndSeenPerViewer) {
  const QString pair = direct(alex, bora);
  const QString message = say(pair, alex, "react to me").json()["id"].toString();
  // Names no user: "me" is whoever's token goes with the request, so the same path serves bora,
  // alex and cem below. Which reaction is meant travels in the body, for DELETE as well as PUT.
  const QString mine = "/api/conversations/" + pair + "/messages/" + message + "/reactions/me";
  const QJsonObject thumbs{{"unicodeEmoji", "👍"}};

  const HttpReply first = send_json(service, "PUT", mine, thumbs, bora);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  ASSERT_EQ(first.json()["reactions"].toArray().size(), 1);
  EXPECT_EQ(first.json().value("reactions")[0]["kind"], "unicode");
  EXPECT_EQ(first.json().value("reactions")[0]["unicodeEmoji"], "👍");
  EXPECT_EQ(first.json().value("reactions")[0]["count"], 1);
  EXPECT_TRUE(first.json().value("reactions")[0]["reactedByCurrentUser"].toBool());
  // Putting the same emoji again changes nothing for the same person, so bora's count stays at 1.
  // Alex's is a second person's and makes it 2.
  EXPECT_EQ(send_json(service, "PUT", mine, thumbs, bora).json().value("reactions")[0]["count"], 1);
  EXPECT_EQ(send_json(service, "PUT", mine, thumbs, alex).json().value("reactions")[0]["count"], 2);

  const QJsonObject page = get("/api/conversations/" + pair + "/messages", bora).json();
  EXPECT_EQ(page["messages"][0]["reactions"][0]["count"], 2);
  // The query holds the same thumbs-up as above, written as its percent-encoded UTF-8 bytes. Bora
  // is listed first, having reacted before alex, and isCurrentUser is true because bora is the one
  // asking.
  const QJsonObject details = get("/api/conversations/" + pair + "/messages/" + message +
                                      "/reactions/details?unicodeEmoji=%F0%9F%91%8D",
                                  bora)
                                  .json();
  ASSERT_EQ(details["reactions"][0]["users"].toArray().size(), 2);
  EXPECT_EQ(details["reactions"][0]["users"][0]["userId"], id_of(bora));
  EXPECT_TRUE(details["reactions"][0]["users"][0]["isCurrentUser"].toBool());

  // A reaction names exactly one emoji. Naming none is refused, and so is naming two kinds at
  // once, even though the unicode half would be valid alone.
  for (const QJsonObject& bad :
       {QJsonObject{}, QJsonObject{{"unicodeEmoji", "👍"}, {"customEmojiId", "x"}}}) {
    EXPECT_EQ(send_json(service, "PUT", mine, bad, bora).code(), "request.invalid");
  }
  EXPECT_EQ(send_json(service, "PUT", mine,
                      {{"customEmojiId", QUuid::createUuid().toString(QUuid::WithoutBraces)}}, bora)
                .code(),
            "emojis.not_found");
  EXPECT_EQ(send_json(service, "PUT", mine, thumbs, cem).status, 403);

  // Takes away bora's reaction and leaves alex's, so the count goes from 2 to 1 and the flag turns
  // false for bora.
  const HttpReply removed = send_json(service, "DELETE", mine, thumbs, bora);
  ASSERT_EQ(removed.status, 200);
  EXPECT_EQ(removed.json().value("reactions")[0]["count"], 1);
  EXPECT_FALSE(removed.json().value("reactions")[0]["reactedByCurrentUser"].toBool());
  // Without the closing "me" the path stands for everybody's reactions. Bora is refused, while
  // alex, who wrote the message, may clear them, and the final read must find none.
  const QString all = "/api/conversations/" + pair + "/messages/" + message + "/reactions";
  EXPECT_EQ(service.client().send("DELETE", all, {}, bearer(bora.access_token)).status, 403);
  EXPECT_EQ(service.client().send("DELETE", all, {}, bearer(alex.access_token)).status, 204);
  EXPECT_TRUE(get("/api/conversations/" + pair + "/messages", bora)
                  .json()
                  .value("messages")[0]["reactions"]
                  .toArray()
                  .isEmpty());
}

TEST_F(Conversations, PagesWalkTheWholeHistoryOnceWithEachMessagesOwnReactions) {
  const QString pair = direct(alex, bora);
  const QString base = "/api/conversations/" + pair + "/messages";
  // The index starts at 0 here, so even ones are alex's and odd ones bora's. That is why bora may
  // delete ids[3] below.
  QStringList ids;
  for (int i = 0; i < 7; ++i)
    ids.append(say(pair, i % 2 ? bora : alex, "m").json()["id"].toString());
  // A failed ASSERT leaves just this lambda, not the test: the failure is recorded and the test
  // body goes on. The lambda must return nothing, since ASSERT can't be used in a function with a
  // result.
  const auto react = [&](int index, const QJsonObject& emoji, const Session& who) {
    ASSERT_EQ(
        send_json(service, "PUT", base + "/" + ids[index] + "/reactions/me", emoji, who).status,
        200);
  };
  // The order of the calls matters. On ids[6] the heart is used first, then the thumbs, and bora's
  // heart joins the existing group, giving heart 2 and thumbs 1 in that order. ids[1] gets one
  // reaction, from alex.
  const QJsonObject thumbs{{"unicodeEmoji", "👍"}}, heart{{"unicodeEmoji", "❤️"}};
  react(6, heart, alex);
  react(6, thumbs, bora);
  react(6, heart, bora);
  react(1, thumbs, alex);
  ASSERT_EQ(
      service.client().send("DELETE", base + "/" + ids[3], {}, bearer(bora.access_token)).status,
      204);

  // Two at a time from the newest: every live message once, oldest first within a page.
  QStringList walked;
  // Collects the reactions from all pages by message id, to be checked after the walk. A message
  // seen twice would just overwrite its entry, so repeats are caught by `walked` instead.
  QHash<QString, QJsonArray> reactions;
  QString query = "?limit=2";
  // Six live messages at two a page take three rounds: ids[5] and ids[6], then ids[2] and ids[4],
  // then ids[0] and ids[1]. The limit of ten ends the walk even if hasMore stayed true.
  for (int pages = 0; pages < 10; ++pages) {
    const QJsonObject page = get(base + query, bora).json();
    QStringList ids_of_page;
    for (const QJsonValue& message : page["messages"].toArray()) {
      ids_of_page.append(message["id"].toString());
      reactions.insert(message["id"].toString(), message["reactions"].toArray());
    }
    // Pages come newest first but run oldest first inside, so each goes in front of what is
    // already there: [2, 4] before [5, 6] gives [2, 4, 5, 6].
    walked = ids_of_page + walked;
    if (!page["hasMore"].toBool()) break;
    query = "?limit=2&before=" + page["oldestId"].toString();
  }
  // Comparing the whole lists catches a skipped, repeated or misplaced message, as well as a
  // deleted one that still shows up.
  QStringList live = ids;
  live.removeAt(3);
  EXPECT_EQ(walked, live);

  // Each message carries its own groups, in the order their emojis were first used.
  const QJsonArray last = reactions.value(ids[6]);
  ASSERT_EQ(last.size(), 2);
  EXPECT_EQ(last[0]["unicodeEmoji"], "❤️");
  EXPECT_EQ(last[0]["count"], 2);
  EXPECT_TRUE(last[0]["reactedByCurrentUser"].toBool());
  EXPECT_EQ(last[1]["unicodeEmoji"], "👍");
  EXPECT_EQ(last[1]["count"], 1);
  EXPECT_TRUE(last[1]["reactedByCurrentUser"].toBool());
  // Bora did the walking, so alex's lone reaction counts as 1 but isn't marked as the viewer's
  // own.
  const QJsonArray second = reactions.value(ids[1]);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second[0]["count"], 1);
  EXPECT_FALSE(second[0]["reactedByCurrentUser"].toBool());
  // Index 3 is left out because that message was deleted. An id that was never collected would
  // give an empty array too; the comparison of `walked` above is what proves that these four were
  // seen.
  for (int index : {0, 2, 4, 5}) EXPECT_TRUE(reactions.value(ids[index]).isEmpty()) << index;
}

TEST_F(Conversations, AttachmentsComeFromTheSendersUploadsForThisConversation) {
  const QString pair = direct(alex, bora);
  // Alex is in both conversations, so when the upload is refused here later, the cause is the
  // conversation it was made for and not membership.
  const QString other = direct(alex, cem);
  // The size of 5 announced here is the length of "hello", the file posted below.
  const auto session_for = [&](const QString& conversation, const Session& who) {
    return post("/api/conversations/" + conversation + "/attachments/upload-session",
                {{"fileName", "notes.txt"}, {"contentType", "text/plain"}, {"size", 5}}, who);
  };
  EXPECT_EQ(session_for(pair, cem).status, 403);
  const HttpReply session = session_for(pair, alex);
  ASSERT_EQ(session.status, 200) << session.body.toStdString();
  const QString key = session.json()["objectKey"].toString();
  const QString base = "/api/conversations/" + pair + "/messages";
  const QJsonArray attached{QJsonObject{{"objectKey", key}}};
  // The key is known at this point but no file has been posted under it. The identical request is
  // accepted further down, once the upload is done.
  EXPECT_EQ(post(base, {{"attachments", attached}}, alex).code(),
            "messages.attachment_upload_invalid");
  ASSERT_EQ(upload_file(service, session.json(), "hello").status, 204);

  struct Refusal {
    const char* what;
    HttpReply reply;
    const char* code;
  };
  // These replies are gathered after the file has arrived, so each refusal has a cause of its own:
  // the sender, the conversation or the repeated key. None of them uses up the upload, as the same
  // key is accepted right after.
  for (const Refusal& refusal : {
           Refusal{"another sender", post(base, {{"attachments", attached}}, bora),
                   "messages.attachment_upload_invalid"},
           Refusal{
               "another conversation",
               post("/api/conversations/" + other + "/messages", {{"attachments", attached}}, alex),
               "messages.attachment_upload_invalid"},
           Refusal{"twice",
                   post(base, {{"attachments", QJsonArray{attached[0], attached[0]}}}, alex),
                   "messages.attachment_duplicate"},
       }) {
    EXPECT_EQ(refusal.reply.status, 400) << refusal.what;
    EXPECT_EQ(refusal.reply.code(), refusal.code) << refusal.what;
  }

  // No text is needed when a file goes with the message.
  const HttpReply sent = post(base, {{"attachments", attached}}, alex);
  ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
  // Name and size match what the upload session was given. The object key stays out of the reply;
  // a reader reaches the file through the url instead.
  const QJsonObject attachment = sent.json().value("attachments")[0].toObject();
  EXPECT_EQ(attachment["fileName"], "notes.txt");
  EXPECT_EQ(attachment["sizeBytes"], 5);
  EXPECT_FALSE(attachment["isImage"].toBool());
  EXPECT_FALSE(attachment.contains("objectKey"));
  const QJsonObject read =
      get(base, bora).json().value("messages")[0].toObject().value("attachments")[0].toObject();
  // The test client takes a path, so the host is dropped, and the query is kept fully encoded so
  // that its values arrive unchanged. No token is sent: the url is enough to fetch the file.
  const QUrl url(read["url"].toString());
  EXPECT_EQ(service.client().get(url.path() + "?" + url.query(QUrl::FullyEncoded)).body, "hello");
}

TEST_F(Conversations, OnlyMembersJoinTheGroupWhichCarriesMessagesAndTyping) {
  const QString pair = direct(alex, bora);
  // All three connections are open before the first message, so the events below have listeners
  // waiting. Cem's is there to show what an outsider doesn't receive.
  auto alex_hub = open_hub(service, alex.access_token);
  auto bora_hub = open_hub(service, bora.access_token);
  auto cem_hub = open_hub(service, cem.access_token);
  ASSERT_TRUE(alex_hub && bora_hub && cem_hub);

  // A refused call answers with an error and no result, an accepted one with a result key. The
  // later checks look for the key alone, whatever its value.
  const QJsonObject refused = cem_hub->invoke("JoinConversation", {pair});
  EXPECT_TRUE(refused["error"].isString());
  EXPECT_FALSE(refused.contains("result"));
  EXPECT_TRUE(cem_hub->invoke("StartConversationTyping", {pair})["error"].isString());
  EXPECT_TRUE(cem_hub->invoke("JoinConversation", {"nope"})["error"].isString());
  // Both members join before anything is sent, because the events that follow are delivered to
  // those in the group.
  EXPECT_TRUE(alex_hub->invoke("JoinConversation", {pair}).contains("result"));
  EXPECT_TRUE(bora_hub->invoke("JoinConversation", {pair}).contains("result"));

  const QString message = say(pair, alex, "hello").json()["id"].toString();
  // One message reaches bora as three events: the message, the change to the conversation and a
  // notification. Cem is checked last, when the message is known to have gone out, so an empty
  // result isn't just a matter of looking too early.
  EXPECT_EQ(bora_hub->next_payload("ConversationMessageCreated")["id"], message);
  EXPECT_EQ(bora_hub->next_payload("ConversationUpdated")["conversationId"], pair);
  EXPECT_EQ(bora_hub->next_payload("NotificationCreated")["type"], "conversation_message_received");
  EXPECT_TRUE(cem_hub->drain("ConversationMessageCreated").isEmpty());

  ASSERT_EQ(send_json(service, "PUT",
                      "/api/conversations/" + pair + "/messages/" + message + "/reactions/me",
                      {{"unicodeEmoji", "🎉"}}, bora)
                .status,
            200);
  // Each member sees whether the reaction is their own.
  EXPECT_TRUE(bora_hub
                  ->next_payload(
                      "ConversationMessageReactionUpdated")["reactions"][0]["reactedByCurrentUser"]
                  .toBool());
  // Alex gets the same event with the flag false, so one payload can't be built once and sent to
  // both.
  EXPECT_FALSE(alex_hub
                   ->next_payload(
                       "ConversationMessageReactionUpdated")["reactions"][0]["reactedByCurrentUser"]
                   .toBool());

  // Typing goes through the hub with no HTTP request. Cem was refused this same call above; bora,
  // a member, is accepted, and alex's event names the conversation and who is typing.
  EXPECT_TRUE(bora_hub->invoke("StartConversationTyping", {pair}).contains("result"));
  const QJsonObject typing = alex_hub->next_payload("ConversationTypingStarted");
  EXPECT_EQ(typing["conversationId"], pair);
  EXPECT_EQ(typing["userId"], id_of(bora));
  EXPECT_EQ(typing["username"], "bora");
}

}  // namespace
}  // namespace mirvest::service::testing
