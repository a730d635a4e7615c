// The service's one SQLite connection, owned by the main thread. Every statement goes through
// `exec` with bound values; SQL text is never assembled from input.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

#include "common/result.h"

struct sqlite3;

namespace mirvest::service::db {

struct DbError {
  QString text;
};

template <typename T>
using DbResult = common::Result<T, DbError>;

class Rows;

class Database {
 public:
  // `path` is a file (created when missing) or ":memory:".
  static DbResult<std::unique_ptr<Database>> open(const QString& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Prepares `sql`, binds `values` to its "?" placeholders in order and runs it. The query is
  // positioned before the first row.
  DbResult<QSqlQuery> exec(const QString& sql, const QVariantList& values = {});

  // The number of rows the statement changed.
  DbResult<int> change(const QString& sql, const QVariantList& values = {});

  // As `exec`, read column by column from SQLite itself (see rows.h).
  DbResult<Rows> rows(const QString& sql, const QVariantList& values = {});

  QSqlDatabase& connection() { return connection_; }

 private:
  Database(QString connection_name, QSqlDatabase connection, sqlite3* handle);

  QString connection_name_;
  QSqlDatabase connection_;
  sqlite3* handle_;  // the driver's own connection
};

}  // namespace mirvest::service::db
