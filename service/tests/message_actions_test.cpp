/*
 * Exercises what members can do with channel messages: attachments, replies, link previews,
 * reactions, pins, reports, search, live events and notifications. The fixture signs in several
 * demo members with different rights and maps channel names to ids; its helpers send requests as a
 * chosen member. Most tests set up a message, then run a table of requests against it and compare
 * status and error code. Tables often share state from row to row, so their order can matter. Live
 * events are read through hub connections, which are emptied each time they are read.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <vector>

#include "support/call_case.h"
#include "support/demo_lounge.h"
#include "support/hub_client.h"
#include "support/page_server.h"
#include "support/uploads.h"

namespace mirvest::service::testing {
namespace {

// Gives an empty array when the body is not a JSON array, so a refused request looks like an empty
// list here.
QJsonArray array_of(const HttpReply& reply) { return QJsonDocument::fromJson(reply.body).array(); }

// The events a client received up to now, leaving out presence (the test's own connections)
// and the user's own notifications.
QList<QJsonObject> events_of(HubClient& client) {
  QList<QJsonObject> events;
  // Reading takes the events away, so each call returns what came since the last one. Tests rely
  // on this to look at one action at a time.
  for (const QJsonObject& event : client.drain_events()) {
    const QString target = event["target"].toString();
    if (!target.contains("Presence") && !target.startsWith("Notification")) events.append(event);
  }
  return events;
}

// Keeps the order of arrival, so a comparison checks both which events came and their sequence.
QStringList targets_of(const QList<QJsonObject>& events) {
  QStringList targets;
  for (const QJsonObject& event : events) targets.append(event["target"].toString());
  return targets;
}

// The demo lounge: ada owns it, bora moderates (ManageMessages, ManageReactions), cem is a plain
// member who cannot see "moderators".
class MessageActions : public DemoLoungeTest {
 protected:
  MessageActions() : DemoLoungeTest({"ada", "bora", "cem", "elif"}) {}
  void SetUp() override {
    DemoLoungeTest::SetUp();
    // A failed ASSERT in the base class returns only from the base SetUp. Without this check the
    // code below would go on with a lounge that was not set up.
    if (HasFatalFailure()) return;
    // Read as ada, the owner, so that the map also holds "moderators", which cem cannot see. Tests
    // need its id to try forbidden requests.
    for (const QJsonValue& c :
         array_of(service.client().get("/api/servers/" + server_id + "/channels", auth["ada"]))) {
      channels.insert(c["name"].toString(), c["id"].toString());
    }
  }

  // Sends a request as the given member; the path continues after /api/channels/. An empty body
  // object is sent as no body at all, so a test that wants a JSON object without useful fields has
  // to put some other field in it.
  HttpReply call(const char* user, const QByteArray& method, const QString& path,
                 const QJsonObject& body = {}) {
    const QByteArray bytes =
        body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return service.client().send(method, "/api/channels/" + path, bytes, auth[user]);
  }
  // For messages that must be accepted: expects 201 and returns the created message. Tests of
  // refusals use call() instead, to see the status and code.
  QJsonObject send(const char* user, const QString& channel, const QJsonObject& body) {
    const HttpReply reply = call(user, "POST", channels[channel] + "/messages", body);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.json();
  }
  QString message_path(const QString& channel, const QString& id) {
    return channels[channel] + "/messages/" + id;
  }

  // An uploaded attachment of `user` for `channel`: its object key.
  QString upload(const char* user, const QString& channel, const QByteArray& bytes,
                 const QString& name = "notes.txt", const QString& type = "text/plain") {
    // Uploading takes two steps: the service first opens a session for a declared name, type and
    // size, then the bytes go where that session says. The object key returned at the end is what
    // a message quotes to claim the file.
    const HttpReply session =
        call(user, "POST", channels[channel] + "/messages/attachments/upload-session",
             {{"fileName", name}, {"contentType", type}, {"size", bytes.size()}});
    EXPECT_EQ(session.status, 200) << session.body.toStdString();
    const HttpReply posted = upload_file(service, session.json(), bytes);
    EXPECT_EQ(posted.status, 204) << posted.body.toStdString();
    return session.json()["objectKey"].toString();
  }

  // From channel name to channel id.
  QHash<QString, QString> channels;
};

TEST_F(MessageActions, AttachmentsTravelWithTheMessageAndAreReadThroughSignedAddresses) {
  const QString key = upload("cem", "general", "meeting notes");
  const QString image = upload("cem", "general", "\x89PNG-bytes", "photo.png", "image/png");
  // The empty text is accepted because files are attached. The first item gives a file name of its
  // own, which replaces "notes.txt"; the second gives none and keeps the name from its upload.
  const QJsonObject message =
      send("cem", "general",
           {{"content", ""},
            {"attachments", QJsonArray{QJsonObject{{"objectKey", key}, {"fileName", "Notes.txt"}},
                                       QJsonObject{{"objectKey", image}}}}});
  const QJsonArray attachments = message["attachments"].toArray();
  ASSERT_EQ(attachments.size(), 2);
  EXPECT_EQ(attachments.at(0)["fileName"], "Notes.txt");
  EXPECT_EQ(attachments.at(0)["contentType"], "text/plain");
  // "meeting notes" is 13 bytes long.
  EXPECT_EQ(attachments.at(0)["sizeBytes"], 13);
  EXPECT_EQ(attachments.at(0)["isImage"], false);
  EXPECT_EQ(attachments.at(1)["fileName"], "photo.png");
  EXPECT_EQ(attachments.at(1)["isImage"], true);

  // bora did not send the file; being able to read the channel is enough to get an address for it.
  const HttpReply access =
      call("bora", "GET",
           message_path("general", message["id"].toString()) + "/attachments/" +
               attachments.at(0)["id"].toString() + "/access-url");
  ASSERT_EQ(access.status, 200);
  const QUrl url(access.json()["url"].toString());
  // The test client takes a path, so the host is dropped. The query has to stay, because the
  // signature is in it, as the next request without it shows.
  EXPECT_EQ(service.client().get(url.path() + "?" + url.query()).body, "meeting notes");
  EXPECT_EQ(service.client().get(url.path()).status, 403) << "never without its signature";

  // The attachment's access address: unknown ids and hidden channels.
  EXPECT_EQ(call("bora", "GET",
                 message_path("general", message["id"].toString()) + "/attachments/" +
                     QUuid::createUuid().toString(QUuid::WithoutBraces) + "/access-url")
                .status,
            404);

  struct Case {
    const char* name;
    const char* user;
    QJsonArray attachments;
    int status;
    const char* code;
  };
  // Each of these uploads is valid in itself. The first two differ from a usable one in a single
  // point, the channel or the uploader, so each refusal can have just one cause.
  const QString other_channel = upload("cem", "off-topic", "elsewhere");
  const QString of_bora = upload("bora", "general", "bora's");
  const QString fresh = upload("cem", "general", "fresh");
  const auto item = [](const QString& k) { return QJsonObject{{"objectKey", k}}; };
  // The last row repeats one key six times and still expects the limit error, so the number of
  // files is checked before duplicates are.
  const std::vector<Case> cases = {
      {"already used", "cem", {item(key)}, 400, "messages.attachment_upload_invalid"},
      {"another channel's upload",
       "cem",
       {item(other_channel)},
       400,
       "messages.attachment_upload_invalid"},
      {"another member's upload",
       "cem",
       {item(of_bora)},
       400,
       "messages.attachment_upload_invalid"},
      {"unknown key",
       "cem",
       {item("attachments/" + QUuid::createUuid().toString(QUuid::WithoutBraces))},
       400,
       "messages.attachment_upload_invalid"},
      {"twice in one message",
       "cem",
       {item(fresh), item(fresh)},
       400,
       "messages.attachment_duplicate"},
      {"blank file name",
       "cem",
       {QJsonObject{{"objectKey", fresh}, {"fileName", " "}}},
       400,
       "messages.attachment_file_name_invalid"},
      {"six files",
       "cem",
       {item(fresh), item(fresh), item(fresh), item(fresh), item(fresh), item(fresh)},
       400,
       "messages.attachment_limit_exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call(c.user, "POST", channels["general"] + "/messages",
                                 {{"content", "see file"}, {"attachments", c.attachments}});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.code(), c.code);
  }
  // Still usable after the refusals: nothing was stored by them.
  EXPECT_EQ(send("cem", "general", {{"attachments", QJsonArray{item(fresh)}}})["attachments"]
                .toArray()
                .size(),
            1);
  // Blank text without a file is refused, in contrast to the empty text with files above.
  EXPECT_EQ(call("cem", "POST", channels["general"] + "/messages", {{"content", " "}}).code(),
            "messages.content_required");

  // Sessions: the channel's send permission and the attachment limits.
  const auto session = [&](const char* user, const QString& channel, const QJsonObject& body) {
    return call(user, "POST", channels[channel] + "/messages/attachments/upload-session", body);
  };
  // A request that is fine in itself, so the two refusals that follow come from the channel's
  // permissions alone.
  const QJsonObject ok{{"fileName", "a.bin"}, {"contentType", "application/zip"}, {"size", 10}};
  EXPECT_EQ(session("cem", "announcements", ok).code(), "messages.operation_forbidden");
  EXPECT_EQ(session("cem", "moderators", ok).status, 403);
  // 25 × 1024 × 1024 is 26214400; this size is one byte more.
  EXPECT_EQ(
      session("cem", "general", {{"fileName", "a"}, {"contentType", "x/y"}, {"size", 26214401}})
          .code(),
      "messages.attachment_limit_exceeded");
  EXPECT_EQ(
      session("cem", "general", {{"fileName", ""}, {"contentType", "x/y"}, {"size", 1}}).code(),
      "messages.attachment_file_name_invalid");
  EXPECT_EQ(session("cem", "general", {{"fileName", "a"}, {"size", "ten"}}).status, 400);
}

TEST_F(MessageActions, RepliesMentionsAndLinkPreviewsAreKept) {
  // A local web server plays the linked site. Its page has a title and a site name but no
  // description or image, which is why those two come back as null later.
  PageServer site;
  site.add("/page", {200, "Content-Type: text/html\r\n",
                     "<title>Example</title><meta property='og:site_name' content='Example'>"});
  const QString link = site.url("/page");
  const QString mention = "<@" + ids["bora"] + ">";
  // Carries the right address with made-up text, to show that only the address is taken from the
  // sender.
  const QJsonObject forged{{"url", link},
                           {"title", "Log in again here"},
                           {"siteName", "Your bank"},
                           {"description", "Forged"},
                           {"imageUrl", "https://evil.example/x.png"}};

  // Before the service fetched the page, a preview the sender made up is not kept.
  EXPECT_TRUE(
      send("cem", "off-topic", {{"content", "see " + link}, {"linkPreview", forged}})["linkPreview"]
          .isNull());

  // Makes the service fetch the page itself. This has to come after the message above, which
  // depends on the page not being known yet.
  const HttpReply fetched =
      service.client().post("/api/link-previews/resolve", {{"url", link}}, auth["cem"]);
  ASSERT_EQ(fetched.status, 200) << fetched.body.toStdString();
  const QJsonObject original = send("bora", "off-topic", {{"content", "the original"}});
  // One message carries a mention, a reply and a link together, to show that none of them disturbs
  // the others.
  const QJsonObject reply = send("cem", "off-topic",
                                 {{"content", mention + " look " + link},
                                  {"replyToMessageId", original["id"]},
                                  {"linkPreview", forged}});
  // The mention is stored as the raw <@id> token, not replaced by a name.
  EXPECT_TRUE(reply["content"].toString().startsWith(mention));
  EXPECT_EQ(reply["replyTo"]["content"], "the original");
  EXPECT_EQ(reply["replyTo"]["authorId"], ids["bora"]);
  // What the service fetched, not what the sender wrote.
  EXPECT_EQ(reply["linkPreview"], (QJsonObject{{"url", link},
                                               {"title", "Example"},
                                               {"siteName", "Example"},
                                               {"description", QJsonValue()},
                                               {"imageUrl", QJsonValue()}}));

  // A preview of a link the text does not hold, or a dismissed one, is not stored.
  EXPECT_TRUE(send("cem", "off-topic",
                   {{"content", "no link here"},
                    {"linkPreview", QJsonObject{{"url", link}}}})["linkPreview"]
                  .isNull());
  // Here the text does hold the address and the page is known, so the suppress flag alone decides.
  EXPECT_TRUE(send("cem", "off-topic",
                   {{"content", link},
                    {"suppressLinkPreview", true},
                    {"linkPreview", QJsonObject{{"url", link}}}})["linkPreview"]
                  .isNull());

  // Editing the link away drops its preview.
  const HttpReply edited = call("cem", "PATCH", message_path("off-topic", reply["id"].toString()),
                                {{"content", "no more link"}});
  ASSERT_EQ(edited.status, 200);
  EXPECT_TRUE(edited.json()["linkPreview"].isNull());
  // A changed text also has to set the time of the edit.
  EXPECT_FALSE(edited.json()["editedAt"].isNull());
}

TEST_F(MessageActions, ReactionsCountPerEmojiAndMarkTheReader) {
  const QString id = send("ada", "general", {{"content", "react to me"}})["id"].toString();
  const QString path = message_path("general", id) + "/reactions";
  // The same body serves to add and to remove the reaction.
  const QJsonObject thumbs{{"unicodeEmoji", "👍"}};
  EXPECT_EQ(call("bora", "PUT", path + "/me", thumbs).status, 200);
  EXPECT_EQ(call("cem", "PUT", path + "/me", thumbs).status, 200);
  // ada reacts last, so her answer shows the count of all three and her own mark.
  const HttpReply mine = call("ada", "PUT", path + "/me", thumbs);
  ASSERT_EQ(mine.status, 200);
  QJsonArray reactions = mine.json()["reactions"].toArray();
  ASSERT_EQ(reactions.size(), 1);
  EXPECT_EQ(reactions.at(0)["kind"], "unicode");
  EXPECT_EQ(reactions.at(0)["unicodeEmoji"], "👍");
  EXPECT_EQ(reactions.at(0)["count"], 3);
  EXPECT_EQ(reactions.at(0)["reactedByCurrentUser"], true);
  // Twice is once.
  EXPECT_EQ(call("ada", "PUT", path + "/me", thumbs).json()["reactions"][0]["count"], 3);

  // Removing ada's reaction lowers the count but keeps the group, since bora and cem still hold
  // theirs.
  reactions = call("ada", "DELETE", path + "/me", thumbs).json()["reactions"].toArray();
  EXPECT_EQ(reactions.at(0)["count"], 2);
  EXPECT_EQ(reactions.at(0)["reactedByCurrentUser"], false);

  // Custom emojis come from the servers area's catalogue.
  const QString emoji_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString foreign_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString lounge = server_id;
  // Replaces the catalogue with a fixed one: one emoji of this lounge, one of a server named
  // "elsewhere", and nothing for other ids. The values are captured by copy, because the service
  // keeps the function after this statement.
  service.service().messages().set_emoji_lookup(
      [=](const QString& id) -> std::optional<messages::CustomEmojiRef> {
        if (id == emoji_id)
          return messages::CustomEmojiRef{id, lounge, "party", "https://e/p.png", true};
        if (id == foreign_id)
          return messages::CustomEmojiRef{id, "elsewhere", "far", "https://e/f.png", false};
        return std::nullopt;
      });
  reactions =
      call("cem", "PUT", path + "/me", {{"customEmojiId", emoji_id}}).json()["reactions"].toArray();
  // The custom emoji forms a second group after the thumbs, which still has two reactions.
  ASSERT_EQ(reactions.size(), 2);
  EXPECT_EQ(reactions.at(1)["kind"], "custom");
  EXPECT_EQ(reactions.at(1)["customEmoji"], (QJsonObject{{"id", emoji_id},
                                                         {"name", "party"},
                                                         {"imageUrl", "https://e/p.png"},
                                                         {"isAnimated", true}}));

  // The emoji in the query is the percent-encoded UTF-8 of the thumbs-up, and it narrows the
  // answer to that one group although the message has two.
  const HttpReply details = call("ada", "GET", path + "/details?unicodeEmoji=%F0%9F%91%8D");
  ASSERT_EQ(details.status, 200);
  const QJsonArray groups = details.json()["reactions"].toArray();
  ASSERT_EQ(groups.size(), 1);
  // bora and cem are left, since ada withdrew hers; bora reacted first and is listed first.
  EXPECT_EQ(groups.at(0)["users"].toArray().size(), 2);
  EXPECT_EQ(groups.at(0)["users"][0]["userId"], ids["bora"]);

  using Case = CallCase;
  // The rows run in order against one message, and the accepted ones change it. The "no emoji" row
  // sends an unrelated field because an empty object would be sent as no body. The hidden channel
  // row uses an id that belongs to "general" and expects 403, not 404, so access to the channel is
  // checked before the message is looked up.
  const std::vector<Case> cases = {
      {"both emoji kinds",
       "cem",
       "PUT",
       path + "/me",
       {{"unicodeEmoji", "👍"}, {"customEmojiId", emoji_id}},
       400,
       "messages.request_invalid"},
      {"no emoji", "cem", "PUT", path + "/me", {{"other", 1}}, 400, "messages.request_invalid"},
      {"unknown custom emoji",
       "cem",
       "PUT",
       path + "/me",
       {{"customEmojiId", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
       400,
       "messages.request_invalid"},
      {"another server's emoji with UseExternalEmoji (every member holds it)",
       "elif",
       "PUT",
       path + "/me",
       {{"customEmojiId", foreign_id}},
       200,
       ""},
      {"another's reaction without ManageReactions", "cem", "DELETE",
       path + "/users/" + ids["bora"], thumbs, 403, "messages.operation_forbidden"},
      {"clear all without ManageReactions",
       "cem",
       "DELETE",
       path,
       {},
       403,
       "messages.operation_forbidden"},
      {"unknown message", "cem", "PUT",
       message_path("general", QUuid::createUuid().toString(QUuid::WithoutBraces)) +
           "/reactions/me",
       thumbs, 404, "messages.message_not_found"},
      {"hidden channel", "cem", "PUT", message_path("moderators", id) + "/reactions/me", thumbs,
       403, "messages.operation_forbidden"},
      {"a moderator removes another's", "bora", "DELETE", path + "/users/" + ids["cem"], thumbs,
       200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call(c.user, c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    // An empty code marks a request that succeeds, which has no error code to compare.
    if (*c.code) EXPECT_EQ(reply.code(), c.code);
  }
  // Several members' reactions are still there at this point, so the empty list that follows shows
  // that one request clears them all.
  EXPECT_EQ(call("bora", "DELETE", path).status, 204);
  EXPECT_TRUE(call("ada", "GET", path + "/details").json()["reactions"].toArray().isEmpty());
}

TEST_F(MessageActions, PinsNeedManageMessagesAndAreListedNewestFirst) {
  const QString first = send("cem", "off-topic", {{"content", "pin me"}})["id"].toString();
  const QString second = send("cem", "off-topic", {{"content", "and me"}})["id"].toString();
  // Being the author is not enough: cem may not pin his own message.
  EXPECT_EQ(call("cem", "PUT", message_path("off-topic", first) + "/pin").code(),
            "messages.operation_forbidden");
  const HttpReply pinned = call("bora", "PUT", message_path("off-topic", first) + "/pin");
  ASSERT_EQ(pinned.status, 200);
  EXPECT_FALSE(pinned.json()["pinnedAt"].isNull());
  // Moves the clock on so that the two pins get different times; otherwise "newest first" would
  // have nothing to go by.
  service.clock().advance(5);
  ASSERT_EQ(call("ada", "PUT", message_path("off-topic", second) + "/pin").status, 200);

  QJsonArray pins = array_of(call("cem", "GET", channels["off-topic"] + "/pins"));
  QStringList order;
  for (const QJsonValue& pin : pins) {
    // Keeps just the two messages of this test, so that any other pin in the channel does not
    // disturb the comparison.
    if (pin["id"] == first || pin["id"] == second) order.append(pin["id"].toString());
  }
  EXPECT_EQ(order, (QStringList{second, first}));

  const HttpReply unpinned = call("bora", "DELETE", message_path("off-topic", second) + "/pin");
  EXPECT_TRUE(unpinned.json()["pinnedAt"].isNull());
  // bora may pin here, so the 404 is about the message and not about permission.
  EXPECT_EQ(
      call("bora", "PUT",
           message_path("off-topic", QUuid::createUuid().toString(QUuid::WithoutBraces)) + "/pin")
          .status,
      404);
  EXPECT_EQ(call("cem", "GET", channels["moderators"] + "/pins").status, 403);
}

TEST_F(MessageActions, ReportsAreTakenOncePerReporter) {
  const QString id = send("bora", "general", {{"content", "questionable"}})["id"].toString();
  const QString path = message_path("general", id) + "/report";
  struct Case {
    const char* name;
    const char* user;
    QJsonObject body;
    int status;
    const char* code;
  };
  // The rows depend on their order. The refused reports leave no trace, since cem's valid one is
  // accepted after them, and only then does "again" meet an existing report. 500 characters are
  // the most a reason may have, 501 are refused. The last row sends no body, which shows that a
  // reason is optional and that one member's report does not block another's.
  const std::vector<Case> cases = {
      {"own message", "bora", {{"reason", "mine"}}, 403, "messages.self_report_forbidden"},
      {"reason too long",
       "cem",
       {{"reason", QString(501, 'x')}},
       400,
       "messages.report_reason_too_long"},
      {"reason not text", "cem", {{"reason", 5}}, 400, "request.invalid"},
      {"accepted", "cem", {{"reason", QString(500, 'x')}}, 204, ""},
      {"again", "cem", {{"reason", "again"}}, 409, "messages.report_already_exists"},
      {"another reporter without a reason", "ada", {}, 204, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = call(c.user, "POST", path, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    if (*c.code) EXPECT_EQ(reply.code(), c.code);
  }
}

TEST_F(MessageActions, SearchAndContextPageThroughTheChannel) {
  QStringList ids_sent;
  // cem writes the even numbers and ada the odd ones, so 1, 3 and 5 are ada's. The underscore and
  // the percent sign in the text serve the wildcard checks further down.
  for (int i = 0; i < 7; ++i) {
    ids_sent.append(send(i % 2 ? "ada" : "cem", "general",
                         {{"content", QStringLiteral("zebra_%1 100% sure").arg(i)}})["id"]
                        .toString());
  }
  const QString search = channels["general"] + "/messages/search";
  const HttpReply first = call("cem", "GET", search + "?q=zebra&limit=3");
  ASSERT_EQ(first.status, 200);
  QJsonArray found = first.json()["messages"].toArray();
  ASSERT_EQ(found.size(), 3);
  EXPECT_EQ(found.at(0)["id"], ids_sent[6]) << "newest first";
  const QString cursor = first.json()["beforeMessageId"].toString();
  // The first page holds messages 6, 5 and 4. The cursor is the id of the oldest one shown, and
  // the next page goes on before it.
  EXPECT_EQ(cursor, ids_sent[4]);
  const HttpReply next = call("cem", "GET", search + "?q=zebra&limit=10&beforeMessageId=" + cursor);
  // Messages 3, 2, 1 and 0 remain, fewer than the limit of 10, so there is no further cursor.
  EXPECT_EQ(next.json()["messages"].toArray().size(), 4);
  EXPECT_TRUE(next.json()["beforeMessageId"].isNull());
  EXPECT_EQ(call("cem", "GET", search + "?q=zebra&authorId=" + ids["ada"])
                .json()["messages"]
                .toArray()
                .size(),
            3);
  // Wildcards are plain text.
  EXPECT_EQ(call("cem", "GET", search + "?q=a_5").json()["messages"].toArray().size(), 1);
  // %25 is an encoded percent sign, so the search is for "1%0". As a wildcard it would match the
  // 100 in every message; as plain text it occurs nowhere.
  EXPECT_EQ(call("cem", "GET", search + "?q=1%250").json()["messages"].toArray().size(), 0);
  // Searches for "a%_5", which as a pattern would match zebra_5.
  EXPECT_EQ(call("cem", "GET", search + "?q=a%25_5").json()["messages"].toArray().size(), 0);
  // Spaces are cut off before the length is checked, which leaves two characters. Three are
  // enough, as the search for "a_5" shows.
  EXPECT_EQ(call("cem", "GET", search + "?q=%20ab%20").code(), "messages.search_query_too_short");
  EXPECT_EQ(call("cem", "GET", search + "?q=+ab+").code(), "messages.search_query_too_short")
      << "a plus is a space, trimmed like one";

  // A plus sign arrives percent-encoded; a bare "+" is a space (form encoding).
  const QString plus = send("ada", "general", {{"content", "sum of a+b"}})["id"].toString();
  const QString space = send("ada", "general", {{"content", "sum of a b"}})["id"].toString();
  struct Query {
    const char* raw;
    QStringList found;
  };
  // Both messages differ in one character, so a wrongly decoded plus finds the other one or none.
  // The last query decodes to "sum of" and finds both, with the later message first.
  for (const Query& q : std::vector<Query>{{"a%2Bb", {plus}},
                                           {"a+b", {space}},
                                           {"a%20b", {space}},
                                           {"of+a%2Bb", {plus}},
                                           {"sum+of", {space, plus}}}) {
    QStringList found;
    for (const QJsonValue& m :
         call("cem", "GET", search + "?q=" + q.raw).json()["messages"].toArray())
      found.append(m["id"].toString());
    EXPECT_EQ(found, q.found) << q.raw;
  }
  EXPECT_EQ(call("cem", "GET", channels["moderators"] + "/messages/search?q=zebra").status, 403);

  // Two messages on each side of number 3 give 1 to 5, which is the slice of five from index 1,
  // oldest first. Number 0 lies before them, so hasOlder is true.
  const HttpReply context =
      call("cem", "GET", message_path("general", ids_sent[3]) + "/context?before=2&after=2");
  ASSERT_EQ(context.status, 200);
  QStringList around;
  for (const QJsonValue& m : context.json()["messages"].toArray())
    around.append(m["id"].toString());
  EXPECT_EQ(around, ids_sent.mid(1, 5));
  EXPECT_EQ(context.json()["hasOlder"], true);
  EXPECT_EQ(context.json()["messageId"], ids_sent[3]);
  // A count that is not a number is refused, not replaced by a default.
  EXPECT_EQ(call("cem", "GET", message_path("general", ids_sent[3]) + "/context?before=x").status,
            400);
  EXPECT_EQ(
      call("cem", "GET",
           message_path("general", QUuid::createUuid().toString(QUuid::WithoutBraces)) + "/context")
          .code(),
      "messages.message_not_found");
}

TEST_F(MessageActions, EventsReachEveryConnectionOfMembersWhoMaySeeTheChannel) {
  // ada connects twice, to show that events go to each connection and not just to one per member.
  auto ada = HubClient::connect(service, sessions["ada"].access_token);
  auto ada_again = HubClient::connect(service, sessions["ada"].access_token);
  auto cem = HubClient::connect(service, sessions["cem"].access_token);
  auto bora = HubClient::connect(service, sessions["bora"].access_token);
  ASSERT_TRUE(ada && ada_again && cem && bora);
  // Has to be done before the first message, since a connection gets the channel events of a
  // server only after joining it.
  for (HubClient* client : {ada.get(), ada_again.get(), cem.get()}) {
    ASSERT_TRUE(client->invoke("JoinServer", {server_id}).contains("result"));
  }
  // bora never joins the server's group: no events.

  const QJsonObject message = send("cem", "general", {{"content", "hello hub"}});
  const QString id = message["id"].toString();

  for (HubClient* client : {ada.get(), ada_again.get(), cem.get()}) {
    const QList<QJsonObject> events = events_of(*client);
    // Compares the whole list, so a duplicate or an unrelated event fails as well.
    ASSERT_EQ(targets_of(events), QStringList{"NewMessage"});
    EXPECT_EQ(events[0]["arguments"][0]["id"], id);
  }
  EXPECT_TRUE(events_of(*bora).isEmpty());

  // A hidden channel's messages never reach members who cannot see it.
  send("ada", "moderators", {{"content", "staff only"}});
  EXPECT_EQ(targets_of(events_of(*ada)), QStringList{"NewMessage"});
  EXPECT_TRUE(events_of(*cem).isEmpty());

  ASSERT_EQ(
      call("ada", "PUT", message_path("general", id) + "/reactions/me", {{"unicodeEmoji", "🔥"}})
          .status,
      200);
  // Read once into variables, because a second read would find the events gone.
  const QList<QJsonObject> for_ada = events_of(*ada);
  const QList<QJsonObject> for_cem = events_of(*cem);
  ASSERT_EQ(targets_of(for_ada), QStringList{"MessageReactionUpdated"});
  ASSERT_EQ(targets_of(for_cem), QStringList{"MessageReactionUpdated"});
  const QJsonObject payload = for_ada[0]["arguments"][0].toObject();
  EXPECT_EQ(payload["channelId"], channels["general"]);
  EXPECT_EQ(payload["messageId"], id);
  EXPECT_EQ(payload["reactions"][0]["reactedByCurrentUser"], true);
  // One reaction leads to different payloads: true for ada, who reacted, and false for cem.
  EXPECT_EQ(for_cem[0]["arguments"][0]["reactions"][0]["reactedByCurrentUser"], false)
      << "each reader sees their own mark";
  events_of(*ada_again);

  ASSERT_EQ(call("cem", "PATCH", message_path("general", id), {{"content", "edited"}}).status, 200);
  QList<QJsonObject> events = events_of(*ada);
  ASSERT_EQ(targets_of(events), QStringList{"MessageUpdated"});
  EXPECT_EQ(events[0]["arguments"][0]["content"], "edited");

  ASSERT_EQ(call("bora", "PUT", message_path("general", id) + "/pin").status, 200);
  events = events_of(*cem);
  // cem's connection was not read after his own edit, so the first event is the one from that
  // edit; mid(1) skips it and leaves the one from the pin.
  ASSERT_EQ(targets_of(events).mid(1), QStringList{"MessageUpdated"});
  EXPECT_FALSE(events.last()["arguments"][0]["pinnedAt"].isNull());

  ASSERT_EQ(call("cem", "DELETE", message_path("general", id)).status, 204);
  events = events_of(*ada);
  // ada's connection still holds the update from the pin, so only the last event is compared.
  ASSERT_EQ(targets_of(events).last(), "MessageDeleted");
  // The whole payload is compared: a deletion carries the two ids and none of the message's
  // content.
  EXPECT_EQ(events.last()["arguments"][0],
            (QJsonObject{{"channelId", channels["general"]}, {"messageId", id}}));
}

TEST_F(MessageActions, DemoSeedGivesTheLoungeAHistory) {
  // The limit is above the expected 90 messages, so one page holds the full history.
  const QJsonObject page = call("cem", "GET", channels["general"] + "/messages?limit=100").json();
  const QJsonArray messages = page["messages"].toArray();
  ASSERT_EQ(messages.size(), 90);
  int replies = 0, mentions = 0, reacted = 0;
  for (const QJsonValue& m : messages) {
    // Adds a bool, so each message with the feature counts as 1. The exact numbers are left open;
    // there just has to be some of each.
    replies += m["replyTo"].isObject();
    mentions += m["content"].toString().startsWith("<@");
    reacted += !m["reactions"].toArray().isEmpty();
  }
  EXPECT_GT(replies, 0);
  EXPECT_GT(mentions, 0);
  EXPECT_GT(reacted, 0);
  EXPECT_EQ(array_of(call("cem", "GET", channels["general"] + "/pins")).size(), 1);
}

// What each member's notification list gained while `act` ran: type and channel name.
TEST_F(MessageActions, MentionsRepliesAndReactionsNotifyWhoMaySeeThem) {
  // The role's id is looked up by name, because a role mention is written with the id.
  QString moderators_role;
  for (const QJsonValue& role :
       array_of(service.client().get("/api/servers/" + server_id + "/roles", auth["ada"]))) {
    if (role["name"] == "Moderators") moderators_role = role["id"].toString();
  }
  ASSERT_FALSE(moderators_role.isEmpty());
  // Takes a snapshot of the ids in a member's notification list, to be handed to gained() after an
  // action.
  const auto seen = [&](const char* user) {
    QStringList list;
    for (const QJsonValue& n : array_of(service.client().get("/api/notifications", auth[user]))) {
      list.append(n["id"].toString());
    }
    return list;
  };
  // Reads the list again and returns the entries whose id is not in the snapshot, written as "type
  // #channel", for example "user_tagged #general".
  const auto gained = [&](const char* user, const QStringList& before) {
    QStringList added;
    for (const QJsonValue& n : array_of(service.client().get("/api/notifications", auth[user]))) {
      if (!before.contains(n["id"].toString())) {
        added.append(n["type"].toString() + " #" + n["channelName"].toString());
      }
    }
    return added;
  };
  // A user mention is <@id>; a role mention has an ampersand before the id.
  const QString cem_token = "<@" + ids["cem"] + ">";
  const QString role_token = "<@&" + moderators_role + ">";

  struct Case {
    const char* name;
    const char* author;
    QString channel;
    QString content;
    QStringList for_cem, for_bora, for_ada;
  };
  // The role is written twice in one row and still gives bora a single entry. In the last row bora
  // is reached both by name and through the role, and gets just the user mention.
  const std::vector<Case> cases{
      {"a user mention", "ada", "general", "hi " + cem_token, {"user_tagged #general"}, {}, {}},
      {"a role mention reaches its holders once",
       "ada",
       "general",
       role_token + " and " + role_token,
       {},
       {"role_tagged #general"},
       {}},
      {"nobody is told of their own mention", "cem", "general", cem_token, {}, {}, {}},
      {"a mention in a channel the user cannot see", "ada", "moderators", cem_token, {}, {}, {}},
      {"a user and their role",
       "ada",
       "general",
       "<@" + ids["bora"] + "> " + role_token,
       {},
       {"user_tagged #general"},
       {}},
  };
  for (const Case& c : cases) {
    // The snapshots are taken right before sending, so each row sees its own effect and not that
    // of earlier rows.
    const QStringList cem = seen("cem"), bora = seen("bora"), ada = seen("ada");
    send(c.author, c.channel, {{"content", c.content}});
    EXPECT_EQ(gained("cem", cem), c.for_cem) << c.name;
    EXPECT_EQ(gained("bora", bora), c.for_bora) << c.name;
    EXPECT_EQ(gained("ada", ada), c.for_ada) << c.name;
  }

  // Replies and reactions tell the author of the message they concern.
  const QJsonObject cems = send("cem", "general", {{"content", "a question"}});
  // Taken after cem's question was sent, so that only the answer to it can show up as new.
  QStringList cem = seen("cem");
  send("ada", "general", {{"content", "an answer"}, {"replyToMessageId", cems["id"]}});
  EXPECT_EQ(gained("cem", cem), QStringList{"reply_received #general"});
  // A new snapshot before each action keeps the reply's entry from being counted again as part of
  // the reaction.
  cem = seen("cem");
  ASSERT_EQ(call("bora", "PUT", message_path("general", cems["id"].toString()) + "/reactions/me",
                 {{"unicodeEmoji", "👍"}})
                .status,
            200);
  EXPECT_EQ(gained("cem", cem), QStringList{"message_reacted #general"});
  cem = seen("cem");
  ASSERT_EQ(call("cem", "PUT", message_path("general", cems["id"].toString()) + "/reactions/me",
                 {{"unicodeEmoji", "🎉"}})
                .status,
            200);
  // Reacting to one's own message tells nobody, in the same way as mentioning oneself does above.
  EXPECT_TRUE(gained("cem", cem).isEmpty());
}

}  // namespace
}  // namespace mirvest::service::testing
