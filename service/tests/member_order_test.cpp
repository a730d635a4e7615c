/*
 * Checks that the name_key stored with each server membership stays equal to the shown name in
 * lower case, and that member lists follow it. The first test works on an in-memory database: it
 * builds an older schema, inserts rows, runs the remaining migrations and then changes names with
 * plain SQL. The second renames a member through the web API and reads the list and the paged
 * directory.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "support/demo_lounge.h"

namespace mirvest::service::testing {
namespace {

// Members whose kept list name differs from their shown name, case folded. Empty when the two
// agree for everyone.
QStringList stale_names(db::Database& database) {
  // IS NOT also reports a NULL name_key, which a plain <> would silently skip. The nickname wins
  // over the display name when both exist.
  auto query = database.exec(
      "SELECT m.user_id FROM server_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.name_key IS NOT lower(COALESCE(m.nickname, u.display_name)) ORDER BY m.user_id");
  // A failed query marks the test as failed but does not stop it, so the loop below checks the
  // query again before reading rows.
  EXPECT_TRUE(query) << query.error().text.toStdString();
  QStringList stale;
  while (query && query->next()) stale.append(query->value(0).toString());
  return stale;
}

// The ids of server s1's members in the order the lists give them.
QStringList listed(db::Database& database) {
  // INDEXED BY makes the statement fail if the index is missing or cannot be used, so this also
  // proves that the index exists.
  auto query = database.exec(
      "SELECT user_id FROM server_members INDEXED BY server_members_by_name "
      "WHERE server_id = 's1' ORDER BY name_key, user_id");
  EXPECT_TRUE(query) << query.error().text.toStdString();
  QStringList ids;
  while (query && query->next()) ids.append(query->value(0).toString());
  return ids;
}

// A database of the schema before member lists had their own order: every member survives the
// step with its list name filled, and the name follows every later change of a nickname or a
// display name, and every new member.
TEST(MemberOrderMigration, KeepsEveryMemberAndFollowsNameChanges) {
  auto opened = db::Database::open(":memory:");
  ASSERT_TRUE(opened) << opened.error().text.toStdString();
  db::Database& database = **opened;
  // Stops at the steps below version 11, so that the rows can be inserted before the later steps
  // run over them.
  std::vector<db::Migration> before;
  for (const db::Migration& step : db::migrations()) {
    if (step.version < 11) before.push_back(step);
  }
  ASSERT_TRUE(db::migrate(database, before));
  const QString user =
      "INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
      "VALUES ('%1', '%1', '%1@x.test', '%2', '!', 0)";
  // The nickname placeholder has no quotes around it: callers pass either NULL or a literal with
  // its own quotes.
  const QString member =
      "INSERT INTO server_members (server_id, user_id, nickname, joined_at) "
      "VALUES ('%1', '%2', %3, 0)";
  // Users come first, since servers and memberships refer to their ids.
  const QStringList rows{
      user.arg("u1", "Zed"),
      user.arg("u2", "ada"),
      user.arg("u3", "Bob"),
      user.arg("u4", "bob"),
      user.arg("u5", QString::fromUtf8("\u00c9mile")),
      "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s1', 'S', 'u1', 0)",
      "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s2', 'T', 'u1', 0)",
      member.arg("s1", "u1", "NULL"),
      member.arg("s1", "u2", "NULL"),
      member.arg("s1", "u3", "'Aaron'"),
      member.arg("s1", "u4", "NULL"),
      member.arg("s1", "u5", "NULL"),
      member.arg("s2", "u1", "'zz'"),
  };
  for (const QString& row : rows) {
    auto inserted = database.exec(row);
    ASSERT_TRUE(inserted) << row.toStdString() << ": " << inserted.error().text.toStdString();
  }

  auto version = db::migrate(database, db::migrations());
  ASSERT_TRUE(version) << version.error().text.toStdString();
  EXPECT_EQ(*version, db::migrations().back().version);
  auto count = database.exec("SELECT COUNT(*) FROM server_members");
  ASSERT_TRUE(count && count->next());
  // Five members in s1 and one in s2.
  EXPECT_EQ(count->value(0).toInt(), 6);
  EXPECT_EQ(stale_names(database), QStringList());
  // Only ASCII letters fold (the accented name comes last); equal names go by id.
  EXPECT_EQ(listed(database), (QStringList{"u3", "u2", "u4", "u1", "u5"}));

  struct Change {
    const char* what;
    QString sql;
    QStringList order;
  };
  // The changes build on one another, so their order matters. Clearing u3's nickname turns aaron
  // into bob, which ties with u4 and stays ahead by id. The display name 'a' would put u2 first if
  // the nickname zulu did not hide it. u6 is listed once it joins, as the third bob, and a row in
  // s2 leaves the order of s1 alone.
  const std::vector<Change> changes{
      {"a display name",
       "UPDATE users SET display_name = 'AAA' WHERE id = 'u1'",
       {"u1", "u3", "u2", "u4", "u5"}},
      {"a nickname set",
       "UPDATE server_members SET nickname = 'zulu' WHERE user_id = 'u2'",
       {"u1", "u3", "u4", "u2", "u5"}},
      {"a nickname cleared",
       "UPDATE server_members SET nickname = NULL WHERE server_id = 's1' AND user_id = 'u3'",
       {"u1", "u3", "u4", "u2", "u5"}},
      {"a display name under a nickname",
       "UPDATE users SET display_name = 'a' WHERE id = 'u2'",
       {"u1", "u3", "u4", "u2", "u5"}},
      {"a new account", user.arg("u6", "Bob"), {"u1", "u3", "u4", "u2", "u5"}},
      {"the new account joins",
       member.arg("s1", "u6", "NULL"),
       {"u1", "u3", "u4", "u6", "u2", "u5"}},
      {"a member joins another server with a nickname",
       member.arg("s2", "u2", "'Kim'"),
       {"u1", "u3", "u4", "u6", "u2", "u5"}},
  };
  for (const Change& change : changes) {
    auto changed = database.exec(change.sql);
    ASSERT_TRUE(changed) << change.what << ": " << changed.error().text.toStdString();
    // Covers both servers, so u1's nickname in s2 must also keep its own key when the display name
    // changes.
    EXPECT_EQ(stale_names(database), QStringList()) << change.what;
    EXPECT_EQ(listed(database), change.order) << change.what;
  }
}

class MemberOrder : public DemoLoungeTest {
 protected:
  MemberOrder() : DemoLoungeTest({"ada", "bora", "cem"}, "cem") {}

  // Reads the names in the order received. The member list is a plain array, while a directory
  // page is an object with the array under "members".
  QStringList usernames(const QString& path) {
    const HttpReply reply = service.client().get(base + path, auth["cem"]);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonArray members =
        document.isArray() ? document.array() : document["members"].toArray();
    QStringList names;
    for (const QJsonValue& member : members) names.append(member["username"].toString());
    return names;
  }
};

// A new display name moves the member in the list and on the directory's pages at once.
TEST_F(MemberOrder, ARenamedMemberMovesInTheListAndThePages) {
  // Taken before the rename, to show that cem starts in the middle and that "zz top" is what moves
  // him to the end.
  EXPECT_EQ(usernames("members"), (QStringList{"ada", "bora", "cem", "deniz", "elif"}));
  const HttpReply renamed = service.client().send(
      "PATCH", "/api/users/me", QJsonDocument(QJsonObject{{"displayName", "zz top"}}).toJson(),
      auth["cem"]);
  ASSERT_LT(renamed.status, 300) << renamed.body.toStdString();
  EXPECT_EQ(usernames("members"), (QStringList{"ada", "bora", "deniz", "elif", "cem"}));
  EXPECT_EQ(usernames("members/directory?limit=2"), (QStringList{"ada", "bora"}));
  // The cursor is the number of members already passed, in base64url without padding: "2" becomes
  // Mg, and the NA used below decodes to "4", which leaves the fifth member.
  const QString second = QString::fromLatin1(
      QByteArray("2").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  EXPECT_EQ(usernames("members/directory?limit=2&cursor=" + second),
            (QStringList{"deniz", "elif"}));
  EXPECT_EQ(usernames("members/directory?limit=2&cursor=NA"), (QStringList{"cem"}));
}

}  // namespace
}  // namespace mirvest::service::testing
