// A transaction that rolls back unless committed, so an early return cannot leave half a
// change behind.
#pragma once

#include "db/database.h"

namespace mirvest::service::db {

class Transaction {
 public:
  explicit Transaction(Database& database);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool started() const { return started_; }
  common::Status<DbError> commit();

 private:
  Database& database_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace mirvest::service::db
