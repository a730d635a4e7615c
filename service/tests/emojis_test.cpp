/*
 * Exercises a server's custom emojis, icon and background over HTTP. A picture takes three steps:
 * request an upload session, post the file to it, then hand the object key to a create or complete
 * call. The fixture's upload() does the first two, so the tests are mostly about the third and
 * about who may take it. Short paths such as "emojis" address the community's own server, while
 * full /api paths reach others.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <QUuid>

#include "support/call_case.h"
#include "support/community.h"
#include "support/hub_listener.h"
#include "support/uploads.h"

namespace mirvest::service::testing {
namespace {

// Eight leading bytes and 64 letters, 72 bytes in all. Tests compare a downloaded file with this
// constant byte for byte, so its content matters less than its staying the same.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');

// "artist" holds ManageCustomEmoji and ManageServerSettings; "member" nothing extra.
class Pictures : public ::testing::Test {
 protected:
  // The order is fixed: the community must exist before anyone can join it, and the artist must
  // have joined before being given a role.
  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    ASSERT_TRUE(community.create());
    for (const char* name : {"artist", "member"}) ASSERT_TRUE(community.join(name));
    ASSERT_TRUE(community.give(
        "artist", {community.role("Artists", {"ManageCustomEmoji", "ManageServerSettings"})}));
  }

  // Takes an upload session at `path` and posts the file to it; the object key.
  QString upload(const QString& as, const QString& path, const QString& file_name,
                 const QString& type, const QByteArray& file = kPng) {
    // EXPECT is used because ASSERT can't stand in a function that returns a value. After a failed
    // step the caller still gets a key, possibly an empty one, so the first reported failure is
    // the one to read.
    const HttpReply session = community.call(
        as, "POST", path, {{"fileName", file_name}, {"contentType", type}, {"size", file.size()}});
    EXPECT_EQ(session.status, 200) << session.body.toStdString();
    const HttpReply posted = upload_file(service, session.json(), file);
    EXPECT_EQ(posted.status, 204) << posted.body.toStdString();
    return session.json()["objectKey"].toString();
  }

  // Reads as the plain member unless told otherwise, which shows the list as someone without the
  // managing permissions sees it.
  QJsonArray emojis(const QString& as = "member") {
    return array_of(community.call(as, "GET", "emojis"));
  }

  TestService service;
  // Must stay below `service`: members are initialised in the order they are declared, and this
  // one is built from it.
  Community community{service};
};

TEST_F(Pictures, EmojisAreCreatedFromUploadsRenamedAndDeleted) {
  const QString key = upload("artist", "emojis/upload-session", "happy.png", "image/png");
  const HttpReply created = community.call(
      "artist", "POST", "emojis", {{"name", " happy "}, {"objectKey", key}, {"isAnimated", false}});
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QString id = created.json()["id"].toString();
  // The declared type and the bytes are those of the first upload, and isAnimated is left out
  // below. Just the file name differs, and its ending is matched whatever its case.
  const QString gif = upload("artist", "emojis/upload-session", "dance.GIF", "image/png");
  ASSERT_EQ(
      community.call("artist", "POST", "emojis", {{"name", "dance"}, {"objectKey", gif}}).status,
      201);

  // "dance" was created second but comes first, so the list goes by name and not by age.
  const QJsonArray listed = emojis();
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0]["name"], "dance");
  EXPECT_EQ(listed[0]["isAnimated"], true) << "a .GIF name makes it animated";
  EXPECT_EQ(listed[1]["name"], "happy");
  EXPECT_EQ(listed[1]["isExternal"], false);
  const HttpReply image = service.client().get(QUrl(listed[1]["imageUrl"].toString()).path());
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.body, kPng);

  // "happy" becomes "joy", which is free. "DANCE" then collides with the other emoji, "dance",
  // since names that differ just in case count as the same.
  EXPECT_EQ(community.call("artist", "PATCH", "emojis/" + id, {{"name", "joy"}}).status, 204);
  EXPECT_EQ(community.call("artist", "PATCH", "emojis/" + id, {{"name", "DANCE"}}).code(),
            "emojis.name_taken");
  EXPECT_EQ(community.call("artist", "DELETE", "emojis/" + id).status, 204);
  EXPECT_EQ(emojis().size(), 1);
}

TEST_F(Pictures, EmojiRefusals) {
  // One good upload by the artist serves several rows. It can be shared because every row is
  // refused, so none of them turns it into an emoji.
  const QString key = upload("artist", "emojis/upload-session", "ok.png", "image/png");
  const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Most rows spoil one thing in a request that would otherwise pass. An empty name and a
  // malformed one have separate codes: two spaces give name_required, while a space inside or 33
  // characters give name_invalid. The owner's row fails because the artist made the upload. The
  // oversized session asks for 600 * 1024 = 614400 bytes and is refused before any file is sent.
  const CallCase cases[] = {
      {"without the permission",
       "member",
       "POST",
       "emojis",
       {{"name", "ok"}, {"objectKey", key}},
       403,
       "messages.operation_forbidden"},
      {"blank name",
       "artist",
       "POST",
       "emojis",
       {{"name", "  "}, {"objectKey", key}},
       400,
       "emojis.name_required"},
      {"name with a space",
       "artist",
       "POST",
       "emojis",
       {{"name", "two words"}, {"objectKey", key}},
       400,
       "emojis.name_invalid"},
      {"name too long",
       "artist",
       "POST",
       "emojis",
       {{"name", QString(33, 'e')}, {"objectKey", key}},
       400,
       "emojis.name_invalid"},
      {"unknown upload",
       "artist",
       "POST",
       "emojis",
       {{"name", "ok"}, {"objectKey", "emojis/x"}},
       400,
       "emojis.image_invalid"},
      {"someone else's upload",
       "owner",
       "POST",
       "emojis",
       {{"name", "ok"}, {"objectKey", key}},
       400,
       "emojis.image_invalid"},
      {"no key", "artist", "POST", "emojis", {{"name", "ok"}}, 400, "request.invalid"},
      {"a session for a document",
       "artist",
       "POST",
       "emojis/upload-session",
       {{"fileName", "a.pdf"}, {"contentType", "application/pdf"}, {"size", 10}},
       400,
       "emojis.image_invalid"},
      {"a session too large",
       "artist",
       "POST",
       "emojis/upload-session",
       {{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", 600 * 1024}},
       400,
       "emojis.image_invalid"},
      {"renaming an unknown emoji",
       "artist",
       "PATCH",
       "emojis/" + unknown,
       {{"name", "x1"}},
       404,
       "emojis.not_found"},
      {"deleting an unknown emoji",
       "artist",
       "DELETE",
       "emojis/" + unknown,
       {},
       404,
       "emojis.not_found"},
  };
  for (const CallCase& c : cases) {
    const HttpReply reply = community.call(c.user, c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
    EXPECT_EQ(reply.code(), c.code) << c.name;
  }
}

TEST_F(Pictures, OtherServersEmojisAreExternalWhereTheyMayBeUsed) {
  const QString key = upload("artist", "emojis/upload-session", "wave.png", "image/png");
  ASSERT_EQ(
      community.call("artist", "POST", "emojis", {{"name", "wave"}, {"objectKey", key}}).status,
      201);
  // The member's own server, with no emojis of its own.
  const HttpReply other =
      service.client().post("/api/servers", {{"name", "Home"}}, community.auth("member"));
  const QString home = "/api/servers/" + other.json()["id"].toString() + "/";
  // The member belongs to both servers, so Home's list shows the Workshop emoji, marked external
  // and with the name of the server it comes from.
  const QJsonArray seen = array_of(community.call("member", "GET", home + "emojis"));
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0]["name"], "wave");
  EXPECT_EQ(seen[0]["isExternal"], true);
  EXPECT_EQ(seen[0]["sourceServerName"], "Workshop");
  EXPECT_EQ(array_of(community.call("member", "GET", "/api/users/me/emojis")).size(), 1);

  // Keeps the id of the last role listed, so this relies on Home, which was just created, listing
  // its everyone role last.
  QString everyone;
  for (const QJsonValue& role : array_of(community.call("member", "GET", home + "roles"))) {
    everyone = role["id"].toString();
  }
  // The list replaces the role's permissions as a whole. Naming ViewChannel alone therefore takes
  // UseExternalEmoji away, and it has to happen before the artist looks at the list.
  ASSERT_EQ(community
                .call("member", "PATCH", home + "roles/" + everyone,
                      {{"permissions", QJsonArray{"ViewChannel"}}})
                .status,
            200);
  // The owner of Home holds every permission; a second member there does not.
  ASSERT_EQ(community.call("member", "GET", home + "emojis").status, 200);
  const QString code = community.call("member", "POST", home + "invites", {{"expiresInHours", 24}})
                           .json()["code"]
                           .toString();
  // The artist is also in Workshop, where "wave" lives, so the empty list below comes from the
  // missing permission in Home and not from being a stranger to the emoji's own server.
  ASSERT_EQ(community.call("artist", "POST", "/api/invites/" + code + "/join").status, 200);
  QStringList names;
  for (const QJsonValue& e : array_of(community.call("artist", "GET", home + "emojis"))) {
    names.append(e["name"].toString());
  }
  EXPECT_TRUE(names.isEmpty()) << "without UseExternalEmoji in Home";
}

TEST_F(Pictures, IconAndBackgroundComeFromUploadsAndGoAgain) {
  // Connected and joined before the icon changes, so that the ServerUpdated event has a listener
  // to reach.
  auto listener = HubListener::connect(service, community.account("member").access_token);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(listener->invoke("JoinServer", community.server_id));
  const QString icon = upload("artist", "icon/upload-session", "icon.png", "image/png");
  const HttpReply done = community.call("artist", "POST", "icon/complete", {{"objectKey", icon}});
  ASSERT_EQ(done.status, 200) << done.body.toStdString();
  // The url ends in the object key, which ties the new icon to this very upload; the download
  // below then confirms the bytes.
  EXPECT_TRUE(done.json()["iconUrl"].toString().endsWith(icon));
  EXPECT_EQ(listener->take("ServerUpdated")["serverId"], community.server_id);
  EXPECT_EQ(service.client().get(QUrl(done.json()["iconUrl"].toString()).path()).body, kPng);

  // The key is tied to the kind of session it came from. Being refused as an icon doesn't spend
  // it, as the same key is accepted as a background right after.
  const QString background = upload("artist", "background/upload-session", "wide.png", "image/png");
  EXPECT_EQ(community.call("artist", "POST", "icon/complete", {{"objectKey", background}}).code(),
            "moderation.server_media_invalid")
      << "a background upload is not an icon";
  const HttpReply banner =
      community.call("artist", "POST", "background/complete", {{"objectKey", background}});
  EXPECT_TRUE(banner.json()["backgroundUrl"].toString().endsWith(background));

  // The member holds no managing permission and is turned away as early as the session request.
  // The artist may ask, so the next refusal is about the text file and not about the person.
  EXPECT_EQ(community.call("member", "DELETE", "icon").status, 403);
  EXPECT_EQ(community
                .call("member", "POST", "icon/upload-session",
                      {{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", 3}})
                .status,
            403);
  EXPECT_EQ(community
                .call("artist", "POST", "icon/upload-session",
                      {{"fileName", "a.txt"}, {"contentType", "text/plain"}, {"size", 3}})
                .code(),
            "moderation.server_media_invalid");
  // After removal the field is null, not an empty string, and the same holds for the background.
  const HttpReply removed = community.call("artist", "DELETE", "icon");
  EXPECT_EQ(removed.json()["iconUrl"], QJsonValue());
  EXPECT_EQ(community.call("artist", "DELETE", "background").json()["backgroundUrl"], QJsonValue());
}

}  // namespace
}  // namespace mirvest::service::testing
