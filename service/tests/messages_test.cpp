/*
 * Exercises the message and read-state routes of the API as three users with different rights,
 * judging the service by its replies alone. The fixture keeps a map from channel name to id, and
 * its helpers turn a user name, a channel name and a JSON body into a request, so a test reads as
 * a conversation between users. Ids returned by earlier requests feed the later ones as page
 * cursors, reply targets and read marks, which makes the order of calls inside a test part of what
 * it checks. Refusals are held in tables of cases, each compared by status and by error code.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <vector>

#include "support/call_case.h"
#include "support/demo_lounge.h"

namespace mirvest::service::testing {
namespace {

// A body that is not a JSON array parses to an empty one, so a refused request makes the loops
// over it run zero times rather than fail here.
QJsonArray array_of(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).array(); }

// The demo lounge: ada owns it, bora moderates (ManageMessages), cem is a plain member who
// cannot see "moderators" nor write in "announcements".
class ChannelMessages : public DemoLoungeTest {
 protected:
  void SetUp() override {
    DemoLoungeTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this check keeps the
    // rest from running on a half-built lounge.
    if (HasFatalFailure()) return;
    server = base;
    // The list has to be read before channels are created: it supplies the ids of the channels
    // used as they are, and the category the new ones go into.
    for (const QJsonValue& c : array_of(service.client().get(server + "channels", auth["ada"]))) {
      channels.insert(c["name"].toString(), c["id"].toString());
      // The comparison is case-sensitive, and "General" is a different channel, the voice one that
      // the refusal cases use.
      if (c["name"] == "general") text_category = c["categoryId"].toString();
    }
    // The demo channels carry seeded history; these tests count messages from none.
    for (const char* name : {"general", "off-topic"}) {
      const HttpReply created = service.client().post(
          server + "channels", {{"name", name}, {"type", "text"}, {"categoryId", text_category}},
          auth["ada"]);
      ASSERT_EQ(created.status, 201);
      // Inserting under an existing key replaces its value, so from here "general" and "off-topic"
      // lead to the new empty channels.
      channels.insert(name, created.json()["id"].toString());
    }
  }

  // Takes the path after /api/channels/. GET and DELETE go out without a body, while the other
  // methods always carry an object, so a POST with the default body sends {} and reaches the check
  // for missing content.
  HttpReply call(const char* user, const QByteArray& method, const QString& path,
                 const QJsonObject& body = {}) {
    const QByteArray bytes = method == "GET" || method == "DELETE"
                                 ? QByteArray()
                                 : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return service.client().send(method, "/api/channels/" + path, bytes, auth[user]);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // send the test goes on with an empty id.
  QString send(const char* user, const QString& channel, const QString& content) {
    const HttpReply reply =
        call(user, "POST", channels[channel] + "/messages", {{"content", content}});
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.json()["id"].toString();
  }
  // The query brings its own question mark. The status is not looked at, so a refusal shows up as
  // missing keys in the returned object.
  QJsonObject page(const char* user, const QString& channel, const QString& query = {}) {
    return call(user, "GET", channels[channel] + "/messages" + query).json();
  }
  // Looks the channel up in the list for the whole server and gives an empty object when it is not
  // there. A comparison with 0 therefore also proves that the entry exists, since a missing key is
  // undefined and not 0.
  QJsonObject read_state(const char* user, const QString& channel) {
    for (const QJsonValue& state :
         array_of(service.client().get(server + "read-states", auth[user]))) {
      if (state["channelId"] == channels[channel]) return state.toObject();
    }
    return {};
  }

  // Keys are case-sensitive, and operator[] gives an empty id for a name that was never inserted.
  QHash<QString, QString> channels;
  QString server;
  QString text_category;
};

TEST_F(ChannelMessages, PagesBackwardsInOrderUntilNothingIsLeft) {
  // Comparing whole objects fixes the set of keys too: an empty channel still answers with
  // oldestId, as null.
  EXPECT_EQ(
      page("cem", "general"),
      (QJsonObject{{"messages", QJsonArray()}, {"hasMore", false}, {"oldestId", QJsonValue()}}));
  QStringList sent;
  for (int i = 1; i <= 5; ++i)
    sent.append(send(i % 2 ? "ada" : "cem", "general", QString::number(i)));

  QStringList seen;
  QString query = "?limit=2";
  std::vector<bool> more;
  // Three requests are enough for five messages in pages of two; the bound ends the loop if
  // hasMore never turns false.
  for (int guard = 0; guard < 5; ++guard) {
    const QJsonObject answer = page("bora", "general", query);
    QStringList ids_here;
    for (const QJsonValue& m : answer["messages"].toArray()) ids_here.append(m["id"].toString());
    EXPECT_EQ(answer["oldestId"], ids_here.first());
    // Pages arrive newest first but each is ordered oldest first inside, so a page goes in front
    // of those before it: 4 5, then 2 3 4 5, then 1 2 3 4 5.
    seen = ids_here + seen;
    more.push_back(answer["hasMore"].toBool());
    if (!answer["hasMore"].toBool()) break;
    // The cursor is exclusive: with message 4 as the oldest, the next page is 2 and 3.
    query = "?limit=2&before=" + answer["oldestId"].toString();
  }
  EXPECT_EQ(seen, sent) << "oldest first, nothing twice, nothing missing";
  // The pages hold 2, 2 and 1 messages, and hasMore is false only on the one that reaches the
  // start of the channel.
  EXPECT_EQ(more, (std::vector<bool>{true, true, false}));

  const QJsonObject newest = page("cem", "general")["messages"].toArray().last().toObject();
  EXPECT_EQ(newest["content"], "5");
  EXPECT_EQ(newest["authorId"], ids["ada"]);
  EXPECT_EQ(newest["authorUsername"], "ada");
  EXPECT_EQ(newest["channelId"], channels["general"]);
  EXPECT_TRUE(newest["editedAt"].isNull());
  EXPECT_EQ(newest["isDeleted"], false);
  EXPECT_TRUE(newest["createdAt"].toString().endsWith(u'Z'));
}

TEST_F(ChannelMessages, SendKeepsMentionTokensAndReplies) {
  const QString token = "<@" + ids["bora"] + ">";
  const QString first = send("ada", "general", "  hello " + token + "  ");
  const HttpReply reply = call("cem", "POST", channels["general"] + "/messages",
                               {{"content", "answer"}, {"replyToMessageId", first}});
  ASSERT_EQ(reply.status, 201);
  // Oldest first, so index 0 is the message replied to and index 1 the reply.
  const QJsonArray messages = page("ada", "general")["messages"].toArray();
  EXPECT_EQ(messages[0]["content"], "hello " + token) << "trimmed, the token kept";
  EXPECT_EQ(messages[1]["replyTo"]["authorId"], ids["ada"]);
  EXPECT_EQ(messages[1]["replyTo"]["content"], "hello " + token);
  EXPECT_TRUE(messages[0]["replyTo"].isNull());
}

TEST_F(ChannelMessages, RefusalsOfReadingAndSending) {
  const QString message = send("ada", "general", "first");
  // Well formed but naming nothing, so the answer is that of a failed lookup. The braces are left
  // off because the id becomes part of a path.
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  using Case = CallCase;
  const QString general = channels["general"] + "/messages";
  // A hidden channel answers 403 and an unknown one 404. Content of white space alone gets the
  // same code as absent content, while a number or an overlong text gets a different one.
  const std::vector<Case> cases{
      {"read a hidden channel",
       "cem",
       "GET",
       channels["moderators"] + "/messages",
       {},
       403,
       "messages.operation_forbidden"},
      {"send to a hidden channel",
       "cem",
       "POST",
       channels["moderators"] + "/messages",
       {{"content", "x"}},
       403,
       "messages.operation_forbidden"},
      {"send without SendMessages",
       "cem",
       "POST",
       channels["announcements"] + "/messages",
       {{"content", "x"}},
       403,
       "messages.operation_forbidden"},
      {"unknown channel", "ada", "GET", unknown + "/messages", {}, 404, "channels.not_found"},
      {"voice channel",
       "ada",
       "GET",
       channels["General"] + "/messages",
       {},
       400,
       "request.invalid"},
      {"unknown before",
       "ada",
       "GET",
       general + "?before=" + unknown,
       {},
       404,
       "messages.message_not_found"},
      {"zero limit", "ada", "GET", general + "?limit=0", {}, 400, "request.invalid"},
      {"no content", "ada", "POST", general, {}, 400, "messages.content_required"},
      {"blank content",
       "ada",
       "POST",
       general,
       {{"content", " \n "}},
       400,
       "messages.content_required"},
      {"content too long",
       "ada",
       "POST",
       general,
       {{"content", QString(4001, u'x')}},
       400,
       "messages.content_invalid"},
      {"content a number",
       "ada",
       "POST",
       general,
       {{"content", 5}},
       400,
       "messages.content_invalid"},
      {"unknown reply target",
       "ada",
       "POST",
       general,
       {{"content", "x"}, {"replyToMessageId", unknown}},
       404,
       "messages.reply_target_not_found"},
      {"reply target in another channel",
       "ada",
       "POST",
       channels["off-topic"] + "/messages",
       {{"content", "x"}, {"replyToMessageId", message}},
       404,
       "messages.reply_target_not_found"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = call(c.user, c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << " " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
  // The one message is the reply target sent at the start; together with the empty "off-topic"
  // this shows that a refused request leaves no row behind.
  EXPECT_EQ(page("ada", "general")["messages"].toArray().size(), 1) << "nothing else was stored";
  EXPECT_EQ(page("ada", "off-topic")["messages"].toArray().size(), 0);
  // Moderators may write where the default role may not.
  EXPECT_EQ(
      call("bora", "POST", channels["announcements"] + "/messages", {{"content", "news"}}).status,
      201);
}

TEST_F(ChannelMessages, EditAndDeleteOwnOrWithManageMessages) {
  const QString of_ada = send("ada", "general", "draft");
  const QString of_cem = send("cem", "general", "oops");
  const QString path_ada = channels["general"] + "/messages/" + of_ada;
  const QString path_cem = channels["general"] + "/messages/" + of_cem;

  EXPECT_EQ(call("cem", "PATCH", path_ada, {{"content", "mine now"}}).code(),
            "messages.operation_forbidden");
  EXPECT_EQ(call("ada", "PATCH", path_ada, {{"content", " "}}).code(), "messages.content_required");
  const HttpReply edited = call("ada", "PATCH", path_ada, {{"content", "final"}});
  ASSERT_EQ(edited.status, 200);
  EXPECT_EQ(edited.json()["content"], "final");
  EXPECT_FALSE(edited.json()["editedAt"].isNull());

  // The reply must be sent while its target still exists; the last checks need a reply whose
  // target was deleted afterwards.
  const HttpReply reply = call("bora", "POST", channels["general"] + "/messages",
                               {{"content", "re"}, {"replyToMessageId", of_cem}});
  ASSERT_EQ(reply.status, 201);
  EXPECT_EQ(call("cem", "DELETE", path_ada).code(), "messages.operation_forbidden");
  EXPECT_EQ(call("bora", "DELETE", path_cem).status, 204) << "a moderator";
  // A deleted message is gone for these routes, to a moderator as well as to its own author, whose
  // edit below gets the same code.
  EXPECT_EQ(call("bora", "DELETE", path_cem).code(), "messages.message_not_found");
  EXPECT_EQ(call("cem", "PATCH", path_cem, {{"content", "back"}}).code(),
            "messages.message_not_found");
  EXPECT_EQ(call("ada", "DELETE", path_ada).status, 204) << "the author";

  const QJsonArray left = page("cem", "general")["messages"].toArray();
  ASSERT_EQ(left.size(), 1) << "deleted messages leave the timeline";
  // The reply outlives its target and still says that there was one, but the deleted text is no
  // longer handed out.
  EXPECT_EQ(left[0]["replyTo"]["isDeleted"], true);
  EXPECT_EQ(left[0]["replyTo"]["content"], "");
}

TEST_F(ChannelMessages, ReadStateCountsOthersMessagesAfterTheMark) {
  EXPECT_EQ(read_state("cem", "general")["unreadCount"], 0);
  const QString one = send("ada", "general", "one");
  const QString two = send("bora", "general", "two");
  send("cem", "general", "own messages never count");
  const QString three = send("ada", "general", "three");

  QJsonObject state = read_state("cem", "general");
  // Four messages were sent and cem's own is skipped, leaving one, two and three.
  EXPECT_EQ(state["unreadCount"], 3);
  EXPECT_EQ(state["firstUnreadMessageId"], one);
  EXPECT_TRUE(state["lastReadMessageId"].isNull());
  EXPECT_TRUE(read_state("cem", "moderators").isEmpty()) << "hidden channels have no state";

  const QString path = channels["general"] + "/read-state";
  const HttpReply marked = call("cem", "PUT", path, {{"lastReadMessageId", two}});
  ASSERT_EQ(marked.status, 200) << marked.body.toStdString();
  // After the mark at "two" come cem's own message and "three", so one is left to count.
  EXPECT_EQ(marked.json()["unreadCount"], 1);
  EXPECT_EQ(marked.json()["firstUnreadMessageId"], three);
  EXPECT_EQ(marked.json()["lastReadMessageId"], two);
  EXPECT_EQ(read_state("cem", "general"), marked.json());
  const HttpReply own = call("cem", "GET", path);
  ASSERT_EQ(own.status, 200) << own.body.toStdString();
  EXPECT_EQ(own.json(), marked.json()) << "one channel's state reads as in the server's list";
  // A null value differs from a missing key, so the field must be present for a reader who has
  // marked nothing.
  EXPECT_EQ(call("ada", "GET", path).json()["lastReadMessageId"], QJsonValue())
      << "each reader has their own mark";

  // An older mark does not move it back.
  EXPECT_EQ(call("cem", "PUT", path, {{"lastReadMessageId", one}}).json()["lastReadMessageId"],
            two);
  EXPECT_EQ(read_state("ada", "general")["unreadCount"], 2) << "bora's and cem's, not her own";

  // Has no user, since cem makes all these calls, and puts the method last with a default so that
  // the PUT rows can leave it out.
  struct Case {
    const char* name;
    QString path;
    QJsonObject body;
    int status;
    const char* code;
    QByteArray method = "PUT";
  };
  const std::vector<Case> cases{
      {"hidden channel, reading",
       channels["moderators"] + "/read-state",
       {},
       403,
       "messages.operation_forbidden",
       "GET"},
      {"voice channel, reading",
       channels["General"] + "/read-state",
       {},
       400,
       "request.invalid",
       "GET"},
      {"unknown channel, reading",
       QUuid::createUuid().toString(QUuid::WithoutBraces) + "/read-state",
       {},
       404,
       "channels.not_found",
       "GET"},
      {"unknown message",
       path,
       {{"lastReadMessageId", QUuid::createUuid().toString()}},
       404,
       "messages.message_not_found"},
      {"no message", path, {}, 400, "request.invalid"},
      {"hidden channel",
       channels["moderators"] + "/read-state",
       {{"lastReadMessageId", one}},
       403,
       "messages.operation_forbidden"},
  };
  // In the last row the message belongs to "general", not to the hidden channel, yet the answer is
  // 403: the refusal of access wins over the message not being found there.
  for (const Case& c : cases) {
    const HttpReply reply = call("cem", c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
}

}  // namespace
}  // namespace mirvest::service::testing
