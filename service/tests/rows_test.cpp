#include "db/rows.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QVariantList>

#include "db/database.h"
#include "http/json_text.h"

namespace mirvest::service::testing {
namespace {

std::unique_ptr<db::Database> open_memory() {
  auto opened = db::Database::open(":memory:");
  EXPECT_TRUE(opened) << opened.error().text.toStdString();
  return opened ? std::move(*opened) : nullptr;
}

// Text read straight from SQLite (UTF-8 as stored) writes the JSON that the same text read through
// QtSql (SQLite's UTF-16) writes, byte for byte, whatever the stored bytes: well formed or not.
TEST(Rows, TextWritesAsTheDriversTextWrites) {
  auto database = open_memory();
  ASSERT_TRUE(database);
  const QByteArray stored[] = {
      "",
      "plain ascii",
      "quote \" backslash \\ tab \t nl \n del \x7f \x01",
      "\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",  // é, 中, an emoji, U+10FFFF
      "\xe2\x80\xa8 \xef\xbb\xbf",                                // U+2028, a byte order mark
      "\xed\xa0\xbd x \xed\xb8\x80",                              // surrogates written as UTF-8
      "\xef\xbf\xbe \xef\xbf\xbf",                                // U+FFFE, U+FFFF
      "\xc0\x80 \xc1\xbf \xe0\x80\x80",                           // overlong forms
      "\x80 \xbf x \x85",                                         // continuation bytes alone
      "\xc3 \xe4\xb8 x \xf0\x9f\x98",                             // sequences cut short
      "\xf4\x90\x80\x80 \xf7\xbf\xbf\xbf",                        // beyond U+10FFFF
      "\xf8\x88\x80\x80\x80 \xfc\x84\x80\x80\x80\x80 \xfe \xff",  // five and six byte leads
      "\xc3\xa9\x80\x80\x80 end",                                 // too many continuation bytes
      "tail \xe4",
  };
  for (const QByteArray& bytes : stored) {
    const QString sql =
        QStringLiteral("SELECT CAST(x'%1' AS TEXT)").arg(QString::fromLatin1(bytes.toHex()));
    auto through_driver = database->exec(sql);
    ASSERT_TRUE(through_driver && through_driver->next()) << bytes.toHex().toStdString();
    auto straight = database->rows(sql);
    ASSERT_TRUE(straight) << straight.error().text.toStdString();
    ASSERT_TRUE(straight->next()) << bytes.toHex().toStdString();
    EXPECT_EQ(straight->text(0).size(), bytes.size()) << "as stored";
    EXPECT_EQ(http::JsonText().string(straight->text(0)).take(),
              http::JsonText().string(through_driver->value(0).toString()).take())
        << bytes.toHex().toStdString();
    EXPECT_FALSE(straight->next());
    EXPECT_FALSE(straight->error());
  }
}

// Values bind as the driver binds them, nulls and numbers read as they are, and a failure is
// told rather than taken for the end of the rows.
TEST(Rows, BindsReadsAndTellsFailures) {
  auto database = open_memory();
  ASSERT_TRUE(database);
  ASSERT_TRUE(database->exec("CREATE TABLE t (k TEXT, n INTEGER)"));
  ASSERT_TRUE(database->exec("INSERT INTO t VALUES (?, ?), (?, ?), (?, ?)",
                             {QString::fromUtf8("\xc3\xa9t\xc3\xa9"), 7, "b", QVariant(),
                              QString(QChar(0xd83d)), qint64(1) << 40}));

  auto found = database->rows("SELECT k, n FROM t WHERE k = ? OR n = ? ORDER BY rowid",
                              {QString::fromUtf8("\xc3\xa9t\xc3\xa9"), qint64(1) << 40});
  ASSERT_TRUE(found) << found.error().text.toStdString();
  ASSERT_TRUE(found->next());
  EXPECT_EQ(found->text(0).toString(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(found->integer(1), 7);
  ASSERT_TRUE(found->next());
  EXPECT_EQ(found->integer(1), qint64(1) << 40);
  EXPECT_FALSE(found->next());
  EXPECT_FALSE(found->error());

  auto nulls = database->rows("SELECT k, n FROM t WHERE n IS ?", {QVariant()});
  ASSERT_TRUE(nulls && nulls->next());
  EXPECT_EQ(nulls->text(0).toString(), "b");
  EXPECT_TRUE(nulls->is_null(1));
  EXPECT_FALSE(nulls->is_null(0));

  // A lone surrogate is bound from UTF-16 as the driver binds it: both find the row.
  const QVariantList lone{QString(QChar(0xd83d))};
  auto by_driver = database->exec("SELECT COUNT(*) FROM t WHERE k = ?", lone);
  ASSERT_TRUE(by_driver && by_driver->next());
  auto straight = database->rows("SELECT COUNT(*) FROM t WHERE k = ?", lone);
  ASSERT_TRUE(straight && straight->next());
  EXPECT_EQ(straight->integer(0), by_driver->value(0).toLongLong());
  EXPECT_EQ(straight->integer(0), 1);

  EXPECT_FALSE(database->rows("SELECT nothing FROM nowhere"));
  EXPECT_FALSE(database->rows("SELECT ?", {QVariant::fromValue(QByteArray("blob"))}))
      << "a type the rows do not bind";
  // A failure while stepping: the rows end and say why.
  auto failing = database->rows("SELECT json_extract('not json', '$') FROM t");
  ASSERT_TRUE(failing);
  EXPECT_FALSE(failing->next());
  ASSERT_TRUE(failing->error());
  EXPECT_FALSE(failing->error()->text.isEmpty());
}

}  // namespace
}  // namespace mirvest::service::testing
