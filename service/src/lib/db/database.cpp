#include "db/database.h"

#include <sqlite3.h>

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>

#include "db/rows.h"
#include "db/statement_count.h"

namespace mirvest::service::db {
namespace {

QString next_connection_name() {
  static QAtomicInteger<quint64> counter;
  return QStringLiteral("mirvest-service-%1").arg(counter.fetchAndAddRelaxed(1));
}

DbError error_of(const QSqlError& error) { return {error.text()}; }

// Counted before a statement is prepared, so failed ones count too. Relaxed order is enough, as no
// other data depends on the number.
QAtomicInteger<quint64> statement_counter;

}  // namespace

quint64 statements_run() { return statement_counter.loadRelaxed(); }

DbResult<std::unique_ptr<Database>> Database::open(const QString& path) {
  const QString name = next_connection_name();
  QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  connection.setDatabaseName(path);
  if (!connection.open()) {
    DbError error = error_of(connection.lastError());
    // The handle is let go first: removeDatabase() expects that no QSqlDatabase copy still uses
    // the name.
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return common::fail(error);
  }
  // Rows are read with the SQLite the service links, on the driver's connection: both must be
  // one library, as they are when the driver uses the system's SQLite.
  const QVariant handle = connection.driver()->handle();
  QSqlQuery version(connection);
  // The type name is tested before the handle is read as a `sqlite3*` further down. The source id
  // names the exact SQLite build, which a bare version number would not.
  const bool same_library = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 &&
                            version.exec(QStringLiteral("SELECT sqlite_source_id()")) &&
                            version.next() &&
                            version.value(0).toString() == QLatin1StringView(sqlite3_sourceid());
  version.finish();
  if (!same_library) {
    connection.close();
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return common::fail(
        DbError{QStringLiteral("the SQL driver's SQLite is not the one the service links (%1)")
                    .arg(QLatin1StringView(sqlite3_sourceid()))});
  }
  std::unique_ptr<Database> database(
      new Database(name, connection, *static_cast<sqlite3* const*>(handle.constData())));
  const bool in_memory = path == u":memory:";
  // SQLite keeps foreign key enforcement per connection, so the schema's ON DELETE clauses depend
  // on this line. The timeout is in milliseconds: a locked database is retried for up to 5
  // seconds.
  for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 5000"}) {
    if (auto result = database->exec(QString::fromLatin1(pragma)); !result) {
      return common::fail(result.error());
    }
  }
  // An in-memory database has no file to keep a write-ahead log beside.
  if (!in_memory) {
    // Readers never wait for the writer, and a commit costs one append instead of a rewrite.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}) {
      if (auto result = database->exec(QString::fromLatin1(pragma)); !result) {
        return common::fail(result.error());
      }
    }
  }
  return database;
}

Database::Database(QString connection_name, QSqlDatabase connection, sqlite3* handle)
    : connection_name_(std::move(connection_name)),
      connection_(std::move(connection)),
      handle_(handle) {}

Database::~Database() {
  connection_.close();
  connection_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connection_name_);
}

DbResult<QSqlQuery> Database::exec(const QString& sql, const QVariantList& values) {
  statement_counter.fetchAndAddRelaxed(1);
  QSqlQuery query(connection_);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) return common::fail(error_of(query.lastError()));
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) return common::fail(error_of(query.lastError()));
  return query;
}

DbResult<Rows> Database::rows(const QString& sql, const QVariantList& values) {
  statement_counter.fetchAndAddRelaxed(1);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare16_v2(handle_, sql.utf16(), int(sql.size() * sizeof(char16_t)), &statement,
                           nullptr) != SQLITE_OK) {
    // After a failed prepare `statement` is null, and finalizing null does nothing.
    sqlite3_finalize(statement);
    return common::fail(DbError{QString::fromUtf8(sqlite3_errmsg(handle_))});
  }
  Rows rows(statement);
  // Bound as the driver binds: null, text (from UTF-16) or a whole number.
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& value = values[i];
    int bound = SQLITE_OK;
    if (value.isNull()) {
      bound = sqlite3_bind_null(statement, i + 1);
    } else if (value.typeId() == QMetaType::QString) {
      const QString text = value.toString();
      // The length is in bytes, so three UTF-16 units give 6. SQLITE_TRANSIENT makes SQLite copy
      // the text, which is needed because `text` ends with this block, before the statement is
      // stepped.
      bound = sqlite3_bind_text16(statement, i + 1, text.utf16(),
                                  int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
               value.typeId() == QMetaType::Bool) {
      bound = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
    } else {
      return common::fail(DbError{QStringLiteral("cannot bind a value of type %1")
                                      .arg(QLatin1StringView(value.typeName()))});
    }
    if (bound != SQLITE_OK)
      return common::fail(DbError{QString::fromUtf8(sqlite3_errmsg(handle_))});
  }
  return rows;
}

DbResult<int> Database::change(const QString& sql, const QVariantList& values) {
  MIRVEST_TRY(query, exec(sql, values));
  return query->numRowsAffected();
}

}  // namespace mirvest::service::db
