// Rows read straight from SQLite's statement, column by column, for lists of thousands of rows:
// QtSql copies every column of every row into a variant (text through UTF-16) before anything
// asks for it, and on a long list that costs more than the read. Values are bound as
// `Database::exec` binds them; text comes as SQLite keeps it (UTF-8), valid until the next step.
#pragma once

#include <QString>
#include <QUtf8StringView>
#include <QVariantList>
#include <optional>

#include "db/database.h"

struct sqlite3_stmt;

namespace mirvest::service::db {

class Rows {
 public:
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&&) = delete;
  Rows(const Rows&) = delete;
  ~Rows();

  // The next row; false after the last, or on a failure that `error` then tells.
  bool next();
  const std::optional<DbError>& error() const { return error_; }

  bool is_null(int column) const;
  qint64 integer(int column) const;
  QUtf8StringView text(int column) const;

 private:
  friend class Database;
  explicit Rows(sqlite3_stmt* statement) : statement_(statement) {}

  sqlite3_stmt* statement_;
  std::optional<DbError> error_;
};

}  // namespace mirvest::service::db
