/*
 * Tests that times are kept to the millisecond, in the database, in the HTTP answers and in their
 * text form. The service tests send requests through a client and move the service's clock by
 * hand, so one or five milliseconds decide what comes first and what counts as unread. The
 * migration test needs no service: it builds the older schema in memory, fills it with times in
 * seconds, runs the full list of steps and reads the columns back. The last test compares
 * common::iso_time with Qt's own formatting over fixed and generated instants.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <vector>

#include "common/clock.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/community.h"
#include "support/demo_lounge.h"

namespace mirvest::service::testing {
namespace {

// A text that does not fit the ISO form gives an invalid QDateTime, not an error, so the test
// asserts isValid() before it relies on differences between two results.
QDateTime wire_time(const QJsonValue& value) {
  return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Adds a fresh text channel, made by ada, to the demo community, so that a page of its messages
// holds only what the test itself sends.
class SameSecond : public DemoLoungeTest {
 protected:
  void SetUp() override {
    DemoLoungeTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only. Without this check the
    // code below would go on to use a service, base path and tokens that may not be ready.
    if (HasFatalFailure()) return;
    const HttpReply created = service.client().post(
        base + "channels", {{"name", "ticks"}, {"type", "text"}}, auth["ada"]);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    channel = "/api/channels/" + created.json()["id"].toString();
  }

  // The helper returns a value, and gtest's ASSERT macros work only in void functions, so a
  // refused message is recorded with EXPECT and the reply's JSON is returned all the same.
  QJsonObject send(const char* user, const QString& content) {
    const HttpReply reply =
        service.client().post(channel + "/messages", {{"content", content}}, auth[user]);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.json();
  }

  QString channel;
};

// Two messages a millisecond apart in one second: the times on the wire tell them apart, the
// page orders them as they were written, and a mark on the first leaves the second unread.
TEST_F(SameSecond, MessagesKeepTheirOrderAndTheMarkSeesTheSecond) {
  // The .400Z ending checked below holds only if the clock stands on a whole second here. The next
  // step of 1 ms then makes the second message .401, still within that second.
  service.clock().advance_millis(400);
  const QJsonObject first = send("ada", "first");
  service.clock().advance_millis(1);
  const QJsonObject second = send("bora", "second");

  const QDateTime first_at = wire_time(first["createdAt"]);
  const QDateTime second_at = wire_time(second["createdAt"]);
  ASSERT_TRUE(first_at.isValid()) << first["createdAt"].toString().toStdString();
  EXPECT_EQ(first_at.toSecsSinceEpoch(), second_at.toSecsSinceEpoch()) << "one second";
  EXPECT_EQ(first_at.msecsTo(second_at), 1);
  EXPECT_TRUE(first["createdAt"].toString().endsWith(".400Z"))
      << first["createdAt"].toString().toStdString();

  const QJsonArray page =
      service.client().get(channel + "/messages", auth["cem"]).json()["messages"].toArray();
  // Stops before page[0] and page[1] are read, since a shorter page would not hold both. The ids
  // must come back oldest first.
  ASSERT_EQ(page.size(), 2);
  QStringList in_page;
  for (const QJsonValue& m : page) in_page.append(m["id"].toString());
  EXPECT_EQ(in_page, (QStringList{first["id"].toString(), second["id"].toString()}));
  // The ISO form has a fixed width and runs from year to millisecond, so comparing the texts
  // compares the times: .400Z sorts before .401Z.
  EXPECT_LT(page[0]["createdAt"].toString(), page[1]["createdAt"].toString())
      << "the wire texts order as the messages do";

  // The reader cem wrote neither message, so both could count as unread. Marking the first leaves
  // exactly one, and the answer must name the second by id and by its full time; a mark compared
  // in whole seconds would cover both.
  const HttpReply marked = service.client().send(
      "PUT", channel + "/read-state",
      QJsonDocument(QJsonObject{{"lastReadMessageId", first["id"]}}).toJson(), auth["cem"]);
  ASSERT_EQ(marked.status, 200) << marked.body.toStdString();
  EXPECT_EQ(marked.json()["unreadCount"], 1);
  EXPECT_EQ(marked.json()["firstUnreadMessageId"], second["id"]);
  EXPECT_EQ(marked.json()["firstUnreadAt"], second["createdAt"]);
}

// A database made by the schema before times moved to milliseconds: every row survives the
// step and its times are the same instants, now in milliseconds.
TEST(TimeMigration, MovesAnExistingDatabaseForwardWithoutLosingARow) {
  auto opened = db::Database::open(":memory:");
  ASSERT_TRUE(opened) << opened.error().text.toStdString();
  db::Database& database = **opened;
  const std::vector<db::Migration> all = db::migrations();
  std::vector<db::Migration> before;
  // Version 7 is the last schema that stores these times in seconds. Stopping there gives the
  // later steps real old rows to convert instead of an empty database.
  for (const db::Migration& step : all) {
    if (step.version <= 7) before.push_back(step);
  }
  ASSERT_TRUE(db::migrate(database, before));

  const qint64 t = 1'750'000'000;
  // A row comes after the rows whose ids it names: users before servers, servers before members
  // and channels, channels before messages. The single arg(t) call below fills every %1 in a
  // statement, so offsets such as %1 + 60 are worked out by SQLite, in seconds.
  const QStringList rows{
      "INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
      "VALUES ('u1', 'ada', 'ada@x.test', 'Ada', '!', %1)",
      "INSERT INTO users (id, username, email, display_name, password_hash, created_at, "
      "platform_banned_at) VALUES ('u2', 'bora', 'bora@x.test', 'Bora', '!', %1, %1)",
      "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s1', 'S', 'u1', %1)",
      "INSERT INTO server_members (server_id, user_id, joined_at, timed_out_until) "
      "VALUES ('s1', 'u1', %1, NULL)",
      "INSERT INTO server_members (server_id, user_id, joined_at, timed_out_until) "
      "VALUES ('s1', 'u2', %1, %1 + 60)",
      "INSERT INTO channels (id, server_id, name, type, position, created_at) "
      "VALUES ('c1', 's1', 'general', 'text', 0, %1)",
      "INSERT INTO messages (id, channel_id, author_id, content, created_at, edited_at) "
      "VALUES ('m1', 'c1', 'u1', 'one', %1, %1 + 5)",
      "INSERT INTO messages (id, channel_id, author_id, content, created_at) "
      "VALUES ('m2', 'c1', 'u2', 'two', %1)",
      "INSERT INTO channel_read_states (user_id, channel_id, last_read_message_id, last_read_at) "
      "VALUES ('u2', 'c1', 'm1', %1 + 1)",
      "INSERT INTO server_invites (id, server_id, code, expires_at, created_at) "
      "VALUES ('i1', 's1', 'abc', %1 + 86400, %1)",
      "INSERT INTO refresh_tokens (token_digest, user_id, family_id, created_at, expires_at) "
      "VALUES (x'00', 'u1', 'f', %1, %1 + 100)",
  };
  for (const QString& row : rows) {
    auto inserted = database.exec(row.arg(t));
    ASSERT_TRUE(inserted) << inserted.error().text.toStdString();
  }

  // The whole list is passed again although its first steps have already run, so migrate must pass
  // over those and apply the rest. The version it returns must be that of the last step in the
  // list.
  auto version = db::migrate(database, all);
  ASSERT_TRUE(version) << version.error().text.toStdString();
  EXPECT_EQ(*version, all.back().version);

  struct Expect {
    const char* sql;
    QVariantList values;
  };
  // One factor turns every old value into its expected one: t is 1'750'000'000 s, so ms is
  // 1'750'000'000'000, and a time-out stored as t + 60 must read ms + 60'000.
  const qint64 ms = t * 1000;
  // Optional times are covered both ways: u2's time-out is scaled, while u1's NULL must stay NULL
  // and not become 0. Refresh tokens must come through unchanged, so a step that multiplied every
  // time column would fail here.
  const std::vector<Expect> expectations{
      {"SELECT COUNT(*) FROM users", {2}},
      {"SELECT created_at, platform_banned_at FROM users WHERE id = 'u2'", {ms, ms}},
      {"SELECT joined_at, timed_out_until FROM server_members WHERE user_id = 'u2'",
       {ms, ms + 60'000}},
      {"SELECT timed_out_until IS NULL FROM server_members WHERE user_id = 'u1'", {1}},
      {"SELECT COUNT(*), MIN(created_at), MAX(edited_at) FROM messages", {2, ms, ms + 5000}},
      {"SELECT id FROM messages ORDER BY seq", {"m1"}},
      {"SELECT last_read_at FROM channel_read_states", {ms + 1000}},
      {"SELECT expires_at, created_at FROM server_invites", {ms + 86'400'000, ms}},
      {"SELECT created_at, expires_at FROM refresh_tokens", {t, t + 100}},  // tokens count seconds
  };
  for (const Expect& expect : expectations) {
    auto query = database.exec(expect.sql);
    // Only the first row of each query is read. For the messages ordered by seq this means m1 must
    // still come first, although m1 and m2 share one created_at.
    ASSERT_TRUE(query && query->next()) << expect.sql;
    for (int i = 0; i < expect.values.size(); ++i) {
      // Both sides are compared as text, because the database may return an integer in another
      // QVariant type than the one the list was written with.
      EXPECT_EQ(query->value(i).toString(), expect.values[i].toString()) << expect.sql << " #" << i;
    }
  }
}

// Unread counts start at the reader's join, to the millisecond: what came before stays read in
// every channel, a message of the join's own millisecond counts, a deleted one or the reader's own
// does not, and the server's list agrees with the channel's own read.
TEST(JoinTime, UnreadCountsStartAtTheJoin) {
  TestService service;
  ASSERT_TRUE(service.started());
  Community community{service};
  ASSERT_TRUE(community.create());
  QStringList text;
  const HttpReply quiet =
      community.call("owner", "POST", "channels", {{"name", "quiet"}, {"type", "text"}});
  ASSERT_EQ(quiet.status, 201) << quiet.body.toStdString();
  // The community already has a text channel of its own, so with quiet there must be two. The one
  // whose id is not quiet's is taken as general, which keeps the test independent of the order of
  // the list.
  for (const QJsonValue& channel : array_of(community.call("owner", "GET", "channels"))) {
    if (channel["type"] == "text") text.append(channel["id"].toString());
  }
  ASSERT_EQ(text.size(), 2);
  const QString general = text[0] == quiet.json()["id"].toString() ? text[1] : text[0];
  auto send = [&](const QString& user, const QString& channel, const QString& content) {
    const HttpReply sent = community.call(user, "POST", "/api/channels/" + channel + "/messages",
                                          {{"content", content}});
    EXPECT_EQ(sent.status, 201) << sent.body.toStdString();
    return sent.json()["id"].toString();
  };
  // Reads the late member's state twice, from the channel and from the server's list, and requires
  // the two to be equal before returning the count and the first unread id. A channel absent from
  // the list records a failure and gives -1, which no expected pair contains.
  auto unread = [&](const QString& channel) {
    const HttpReply own = community.call("late", "GET", "/api/channels/" + channel + "/read-state");
    for (const QJsonValue& state : array_of(community.call("late", "GET", "read-states"))) {
      if (state["channelId"] != channel) continue;
      EXPECT_EQ(state.toObject(), own.json()) << "the list and the channel's own read agree";
      return std::pair(state["unreadCount"].toInt(), state["firstUnreadMessageId"].toString());
    }
    ADD_FAILURE() << "no read state for " << channel.toStdString();
    return std::pair(-1, QString());
  };

  for (const QString& channel : text) send("owner", channel, "before the join");
  // Puts the join 5 ms after the earlier messages but most likely in the same second, so a start
  // kept in whole seconds could count them as unread.
  service.clock().advance_millis(5);
  ASSERT_TRUE(community.join("late"));
  for (const QString& channel : text) EXPECT_EQ(unread(channel), std::pair(0, QString()));

  // The clock has not moved since the join, so this message carries the join's own millisecond. It
  // must count, which means the lower bound is inclusive.
  const QString at_join = send("owner", general, "in the join's millisecond");
  send("late", general, "the reader's own");
  EXPECT_EQ(unread(general), std::pair(1, at_join));
  // Deleting the only unread message must bring the count back to 0 and clear the first unread id,
  // so neither may still refer to a deleted message.
  ASSERT_EQ(
      community.call("owner", "DELETE", "/api/channels/" + general + "/messages/" + at_join).status,
      204);
  EXPECT_EQ(unread(general), std::pair(0, QString()));

  service.clock().advance_millis(1);
  const QString later = send("owner", general, "later");
  EXPECT_EQ(unread(general), std::pair(1, later));
  EXPECT_EQ(unread(text[0] == general ? text[1] : text[0]), std::pair(0, QString()));
}

// The wire form of a time reads as Qt's ISO form with milliseconds, across leap days, century
// years and the ends of the range, and for instants spread over ten thousand years.
TEST(WireTime, ReadsAsTheIsoFormWithMilliseconds) {
  auto reference = [](qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(Qt::ISODateWithMs);
  };
  // The values sit on edges of the calendar: the last millisecond of the first day, a leap day in
  // a century year, the day after 28 February in a century year without one, the last instant
  // before 1970 (-1) and the start of year 1. The first instant of year 10000 is past what Qt's
  // ISO form can write, so there iso_time must match Qt's empty text.
  std::vector<qint64> instants{0,
                               1,
                               999,
                               86'399'999,
                               951'782'400'000,    // 2000-02-29
                               4'107'542'400'000,  // 2100-03-01
                               1'750'000'000'123,
                               253'402'300'799'999,  // the last of 9999
                               253'402'300'800'000,
                               -1,
                               -62'135'596'800'000};
  // A fixed seed gives the same instants on every run, so a failure can be repeated. The
  // arithmetic is unsigned, where overflow wraps by definition, and the shift leaves 47 bits, so
  // the cast to qint64 cannot give a negative number.
  quint64 seed = 12345;
  for (int i = 0; i < 20'000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    instants.push_back(static_cast<qint64>(seed >> 17) % 253'402'300'800'000);
  }
  for (qint64 millis : instants) {
    // ASSERT ends the test at the first mismatch and prints its instant, instead of reporting
    // thousands of similar failures.
    ASSERT_EQ(common::iso_time(millis), reference(millis)) << millis;
  }
}

}  // namespace
}  // namespace mirvest::service::testing
