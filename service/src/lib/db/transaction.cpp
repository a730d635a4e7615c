/*
 * Ties a transaction to a scope: a started one that never reaches `commit` is rolled back by the
 * destructor.
 */
#include "db/transaction.h"

#include <QSqlError>

namespace mirvest::service::db {

Transaction::Transaction(Database& database) : database_(database) {
  started_ = database_.connection().transaction();
}

Transaction::~Transaction() {
  if (started_ && !finished_) database_.connection().rollback();
}

common::Status<DbError> Transaction::commit() {
  if (!started_) return common::fail(DbError{QStringLiteral("no transaction")});
  // Set even if the commit fails, since that path rolls back itself.
  finished_ = true;
  if (!database_.connection().commit()) {
    // Copied before the rollback, which may replace it.
    DbError error{database_.connection().lastError().text()};
    database_.connection().rollback();
    return common::fail(error);
  }
  return common::done;
}

}  // namespace mirvest::service::db
