// Accounts in the database.
#pragma once

#include <QString>
#include <optional>

#include "common/clock.h"
#include "db/database.h"
#include "users/user.h"

namespace mirvest::service::users {

struct NewUser {
  QString username;  // already normalised and checked
  QString email;
  QString display_name;
  QString password_hash;
  bool is_platform_admin = false;
};

enum class Conflict { none, username_taken, email_taken };

struct ProfileChange {
  std::optional<QString> display_name;
  std::optional<QString> presence;
  std::optional<bool> allow_dms_from_non_friends;
};

class UserStore {
 public:
  UserStore(db::Database& database, const common::Clock& clock)
      : database_(database), clock_(clock) {}

  // Inserts the account; the caller runs this inside its own transaction when more rows
  // belong with it.
  db::DbResult<User> create(const NewUser& user);

  // Which of the two unique names another account holds already, user name first.
  db::DbResult<Conflict> conflict_with(const QString& username, const QString& email);

  db::DbResult<std::optional<User>> find_by_id(const QString& id);
  db::DbResult<std::optional<User>> find_by_username(const QString& username);
  // A user name, or an e-mail address when `identifier` contains "@"; case does not matter.
  db::DbResult<std::optional<User>> find_by_identifier(const QString& identifier);

  db::DbResult<std::optional<User>> update_profile(const QString& id, const ProfileChange& change);
  db::DbResult<bool> set_platform_banned(const QString& id, bool banned);
  // nullopt takes the avatar away.
  common::Status<db::DbError> set_avatar_url(const QString& id, const std::optional<QString>& url);

 private:
  db::DbResult<std::optional<User>> find_one(const QString& where, const QVariantList& values);

  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::users
