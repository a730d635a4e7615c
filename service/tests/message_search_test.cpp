#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "messages/message_store.h"
#include "storage/object_store.h"
#include "support/manual_clock.h"

namespace mirvest::service::testing {
namespace {

using messages::MessageStore;

// The channel search against the plain walk it replaces: every message of the channel read
// newest first and its text tested with LIKE, wildcards escaped.
class MessageSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Database::open(":memory:");
    ASSERT_TRUE(opened) << opened.error().text.toStdString();
    database = std::move(*opened);
    ASSERT_TRUE(db::migrate(*database, db::migrations()));
    storage = std::make_unique<storage::ObjectStore>(*database, clock, "key", QString());
    store = std::make_unique<MessageStore>(*database, clock, *storage);
    for (const char* sql :
         {"INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
          "VALUES ('u1', 'ada', 'ada@x.test', 'Ada', '!', 0)",
          "INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
          "VALUES ('u2', 'bora', 'bora@x.test', 'Bora', '!', 0)",
          "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s1', 'S', 'u1', 0)",
          "INSERT INTO channels (id, server_id, name, type, position, created_at) "
          "VALUES ('c1', 's1', 'general', 'text', 0, 0)",
          "INSERT INTO channels (id, server_id, name, type, position, created_at) "
          "VALUES ('c2', 's1', 'other', 'text', 1, 0)"}) {
      auto done = database->exec(sql);
      ASSERT_TRUE(done) << done.error().text.toStdString();
    }
  }

  QString add(const QString& channel, const QString& author, const QString& content) {
    auto id = store->add_message(channel, author, content, std::nullopt);
    EXPECT_TRUE(id) << id.error().text.toStdString();
    return id ? *id : QString();
  }

  qint64 seq_of(const QString& id) {
    auto query = database->exec("SELECT seq FROM messages WHERE id = ?", {id});
    return query && query->next() ? query->value(0).toLongLong() : -1;
  }

  QStringList plain_walk(const QString& text, const QVariant& author, qint64 before, int limit) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    auto query = database->exec(
        "SELECT id FROM messages WHERE channel_id = 'c1' AND deleted_at IS NULL "
        "AND content LIKE ? ESCAPE '\\' AND (? IS NULL OR author_id = ?) AND (? = 0 OR seq < ?) "
        "ORDER BY seq DESC LIMIT ?",
        {u'%' + escaped + u'%', author, author, before, before, limit});
    EXPECT_TRUE(query) << query.error().text.toStdString();
    QStringList ids;
    while (query && query->next()) ids.append(query->value(0).toString());
    return ids;
  }

  // Every page of `limit` (the cursor is the last id of a page, as the route gives it).
  QList<QStringList> pages(const QString& text, const std::optional<QString>& author, int limit,
                           bool plain) {
    QList<QStringList> result;
    qint64 before = 0;
    for (int guard = 0; guard < 100; ++guard) {
      QStringList page;
      if (plain) {
        page =
            plain_walk(text, author ? QVariant(*author) : QVariant(QMetaType(QMetaType::QString)),
                       before, limit);
      } else {
        auto found = store->search("c1", text, author, before, limit);
        EXPECT_TRUE(found) << found.error().text.toStdString();
        if (found) page = *found;
      }
      result.append(page);
      if (page.size() < limit) break;
      before = seq_of(page.last());
    }
    return result;
  }

  // Ids the index names for `text`, in any channel.
  QStringList indexed(const QString& text) {
    auto query = database->exec(
        "SELECT m.id FROM messages_fts JOIN messages m ON m.seq = messages_fts.rowid "
        "WHERE messages_fts MATCH ? ORDER BY m.seq",
        {u'"' + text + u'"'});
    EXPECT_TRUE(query) << query.error().text.toStdString();
    QStringList ids;
    while (query && query->next()) ids.append(query->value(0).toString());
    return ids;
  }

  ManualClock clock;
  std::unique_ptr<db::Database> database;
  std::unique_ptr<storage::ObjectStore> storage;
  std::unique_ptr<MessageStore> store;
};

// The same ids, in the same pages, as the plain walk: for texts inside words, in other cases,
// with LIKE's and the index's own special characters, beyond ASCII, shorter than three
// characters in the index's sense, with an author, and for every way the search can share its
// work between the channel and the index (from the first read deciding to the index deciding
// after a single message).
TEST_F(MessageSearch, FindsWhatThePlainWalkFindsPageByPage) {
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"u1", "zebra_1 100% sure"},
      {"u2", "Zebra crossing"},
      {"u1", "the ZEBRA"},
      {"u2", "a_5 and a%5 and a\\5"},
      {"u1", "say \"hi\" now"},
      {"u2", "it's fine"},
      {"u1", "İstanbul trip"},
      {"u2", "istanbul again"},
      {"u1", "ISTANBUL"},
      {"u2", "ıspanak"},
      {"u1", "ÇAĞ başladı"},
      {"u2", "çağ"},
      {"u1", "party 🎉🎉 time"},
      {"u2", "🎉 party"},
      {"u1", "NEAR(x y) AND OR * col:value"},
      {"u2", "Straße"},
      {"u1", "STRASSE"},
      {"u2", "ab"},
      {"u1", "zebra once more"},
      {"u2", "zebras everywhere zebra"},
  };
  QStringList deleted;
  for (int round = 0; round < 3; ++round) {
    for (const auto& [author, content] : texts) {
      add("c1", author, QString::fromUtf8(content));
      add("c2", author, QString::fromUtf8(content));  // the index names these too
    }
    deleted.append(add("c1", "u1", "zebra that goes"));
  }
  for (const QString& id : deleted) ASSERT_TRUE(store->delete_message(id));

  const std::vector<const char*> queries = {
      "ebr",    "zebra",    "ZEBRA",   "ZeBrA once", "%",       "_",       "\\",
      "a_5",    "a%5",      "a\\5",    "100%",       "1%0",     "\"hi\"",  "say \"",
      "it's",   "İstanbul", "istanb",  "ISTANB",     "ıspa",    "ISPA",    "ÇAĞ",
      "çağ",    "ÇAğ",      "🎉🎉",      "🎉 p",        "party 🎉", "NEAR(x",  "AND OR *",
      "col:va", "straße",   "STRASSE", "ss",         "ab",      "nothing", "goes",
  };
  const std::vector<MessageStore::SearchSteps> steps = {
      {},                                      // the channel's first read covers it
      {.channel_rows = 1, .index_rows = 1},    // the index rarely decides at once
      {.channel_rows = 1, .index_rows = 500},  // the index decides after one message
      {.channel_rows = 3, .index_rows = 4},
  };
  for (const MessageStore::SearchSteps& step : steps) {
    store->set_search_steps(step);
    std::vector<QString> texts_asked;
    for (const char* query : queries) texts_asked.push_back(QString::fromUtf8(query));
    texts_asked.push_back(QStringLiteral("zeb") + QChar(0) + QStringLiteral("ra"));
    for (const QString& text : texts_asked) {
      for (const std::optional<QString>& author :
           {std::optional<QString>(), std::optional<QString>("u2")}) {
        for (int limit : {2, 25}) {
          SCOPED_TRACE(::testing::Message()
                       << "query " << text.toStdString() << ", author " << (author ? "u2" : "any")
                       << ", limit " << limit << ", steps " << step.channel_rows << "/"
                       << step.index_rows);
          EXPECT_EQ(pages(text, author, limit, false), pages(text, author, limit, true));
        }
      }
    }
  }
}

// The index follows the messages: a new text is in it, an edited one only by its new text, a
// deleted one not at all, and the messages of a removed channel leave with it. A database made
// before the index has its messages indexed by the step that makes it.
TEST_F(MessageSearch, IndexFollowsInsertsEditsAndDeletes) {
  store->set_search_steps({.channel_rows = 1, .index_rows = 1});
  const QString edited = add("c1", "u1", "original wording");
  const QString gone = add("c1", "u2", "soon gone wording");
  for (int i = 0; i < 5; ++i) add("c1", "u2", "filler");
  EXPECT_EQ(indexed("original"), QStringList{edited});

  ASSERT_TRUE(store->edit_message(edited, "replacement text"));
  EXPECT_EQ(indexed("original"), QStringList{});
  EXPECT_EQ(indexed("replacement"), QStringList{edited});
  EXPECT_EQ(*store->search("c1", "original", std::nullopt, 0, 25), QStringList{});
  EXPECT_EQ(*store->search("c1", "REPLACEMENT", std::nullopt, 0, 25), QStringList{edited});

  ASSERT_TRUE(store->delete_message(gone));
  EXPECT_EQ(indexed("gone"), QStringList{});
  EXPECT_EQ(*store->search("c1", "gone", std::nullopt, 0, 25), QStringList{});
  EXPECT_EQ(*store->search("c1", "wording", std::nullopt, 0, 25), QStringList{});

  const QString elsewhere = add("c2", "u1", "replacement elsewhere");
  EXPECT_EQ(indexed("replacement"), (QStringList{edited, elsewhere}));
  ASSERT_TRUE(database->exec("DELETE FROM channels WHERE id = 'c2'"));
  EXPECT_EQ(indexed("replacement"), QStringList{edited});
  auto checked =
      database->exec("INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')");
  EXPECT_TRUE(checked) << checked.error().text.toStdString();
}

TEST(MessageSearchMigration, IndexesTheMessagesOfAnExistingDatabase) {
  auto opened = db::Database::open(":memory:");
  ASSERT_TRUE(opened) << opened.error().text.toStdString();
  db::Database& database = **opened;
  std::vector<db::Migration> before;
  for (const db::Migration& step : db::migrations()) {
    if (step.version < 9) before.push_back(step);
  }
  ASSERT_TRUE(db::migrate(database, before));
  for (const char* sql :
       {"INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
        "VALUES ('u1', 'ada', 'ada@x.test', 'Ada', '!', 0)",
        "INSERT INTO servers (id, name, owner_id, created_at) VALUES ('s1', 'S', 'u1', 0)",
        "INSERT INTO channels (id, server_id, name, type, position, created_at) "
        "VALUES ('c1', 's1', 'general', 'text', 0, 0)",
        "INSERT INTO messages (id, channel_id, author_id, content, created_at) "
        "VALUES ('m1', 'c1', 'u1', 'written before the index', 0)"}) {
    ASSERT_TRUE(database.exec(sql));
  }
  ASSERT_TRUE(db::migrate(database, db::migrations()));
  auto found = database.exec(
      "SELECT m.id FROM messages_fts JOIN messages m ON m.seq = messages_fts.rowid "
      "WHERE messages_fts MATCH '\"BEFORE the\"'");
  ASSERT_TRUE(found && found->next());
  EXPECT_EQ(found->value(0).toString(), "m1");
}

}  // namespace
}  // namespace mirvest::service::testing
