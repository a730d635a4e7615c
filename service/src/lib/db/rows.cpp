/*
 * Steps through a prepared SQLite statement that it owns and reads columns from the current row,
 * so column reads need a `next` that returned true.
 */
#include "db/rows.h"

#include <sqlite3.h>

namespace mirvest::service::db {

// Nulling the source leaves one owner to finalize the statement; sqlite3_finalize does nothing on
// null.
Rows::Rows(Rows&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), error_(std::move(other.error_)) {}

Rows::~Rows() { sqlite3_finalize(statement_); }

bool Rows::next() {
  if (!statement_ || error_) return false;
  const int stepped = sqlite3_step(statement_);
  if (stepped == SQLITE_ROW) return true;
  if (stepped != SQLITE_DONE) {
    error_ = DbError{QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement_)))};
  }
  return false;
}

bool Rows::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 Rows::integer(int column) const { return sqlite3_column_int64(statement_, column); }

QUtf8StringView Rows::text(int column) const {
  // Fetch the text before its length: the fetch may convert the value to UTF-8, which changes the
  // byte count.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return QUtf8StringView(text, sqlite3_column_bytes(statement_, column));
}

}  // namespace mirvest::service::db
