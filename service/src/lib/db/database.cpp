#include "db/database.h"

#include <QAtomicInteger>
#include <QSqlError>

#include "db/statement_count.h"

namespace mirvest::service::db {
namespace {

QString next_connection_name() {
  static QAtomicInteger<quint64> counter;
  return QStringLiteral("mirvest-service-%1").arg(counter.fetchAndAddRelaxed(1));
}

DbError error_of(const QSqlError& error) { return {error.text()}; }

QAtomicInteger<quint64> statement_counter;

}  // namespace

quint64 statements_run() { return statement_counter.loadRelaxed(); }

DbResult<std::unique_ptr<Database>> Database::open(const QString& path) {
  const QString name = next_connection_name();
  QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  connection.setDatabaseName(path);
  if (!connection.open()) {
    DbError error = error_of(connection.lastError());
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return common::fail(error);
  }
  std::unique_ptr<Database> database(new Database(name, connection));
  const bool in_memory = path == u":memory:";
  for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 5000"}) {
    if (auto result = database->exec(QString::fromLatin1(pragma)); !result) {
      return common::fail(result.error());
    }
  }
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

Database::Database(QString connection_name, QSqlDatabase connection)
    : connection_name_(std::move(connection_name)), connection_(std::move(connection)) {}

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

DbResult<int> Database::change(const QString& sql, const QVariantList& values) {
  MIRVEST_TRY(query, exec(sql, values));
  return query->numRowsAffected();
}

}  // namespace mirvest::service::db
