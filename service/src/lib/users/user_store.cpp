/*
 * Reads and writes accounts in the users table, with outside values bound to placeholders. The
 * lookups meet in find_one, which selects kColumns and lets user_from turn the row into a User. A
 * missing row comes back as an empty optional, while a failed statement comes back as an error,
 * and callers have to tell the two apart.
 */
#include "users/user_store.h"

#include <QSqlQuery>
#include <QUuid>

namespace mirvest::service::users {
namespace {

// user_from reads these by position, 0 to 10, so a column added or moved here must be matched
// there.
const QString kColumns = QStringLiteral(
    "id, username, email, display_name, password_hash, avatar_url, presence, "
    "is_platform_admin, allow_dms_from_non_friends, platform_banned_at, created_at");

User user_from(const QSqlQuery& row) {
  User user;
  user.id = row.value(0).toString();
  user.username = row.value(1).toString();
  user.email = row.value(2).toString();
  user.display_name = row.value(3).toString();
  user.password_hash = row.value(4).toString();
  // A null has to stay an empty optional: toString would make it an empty text, which would pass
  // for an avatar that is set.
  if (!row.value(5).isNull()) user.avatar_url = row.value(5).toString();
  user.presence = row.value(6).toString();
  user.is_platform_admin = row.value(7).toInt() != 0;
  user.allow_dms_from_non_friends = row.value(8).toInt() != 0;
  // The column holds the time of the ban; a null means the account is not banned.
  user.platform_banned = !row.value(9).isNull();
  user.created_at = row.value(10).toLongLong();
  return user;
}

}  // namespace

// Presence and the direct message setting are not part of NewUser and come from the defaults of
// User: "online" and allowed. The returned record is the one built here, not one read back.
db::DbResult<User> UserStore::create(const NewUser& fresh) {
  User user;
  user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  user.username = fresh.username;
  user.email = fresh.email;
  user.display_name = fresh.display_name;
  user.password_hash = fresh.password_hash;
  user.is_platform_admin = fresh.is_platform_admin;
  user.created_at = clock_.now_millis();
  auto inserted = database_.exec(
      "INSERT INTO users (id, username, email, display_name, password_hash, presence, "
      "is_platform_admin, allow_dms_from_non_friends, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {user.id, user.username, user.email, user.display_name, user.password_hash, user.presence,
       user.is_platform_admin ? 1 : 0, user.allow_dms_from_non_friends ? 1 : 0, user.created_at});
  if (!inserted) return common::fail(inserted.error());
  return user;
}

db::DbResult<Conflict> UserStore::conflict_with(const QString& username, const QString& email) {
  // Both checks travel in one statement that gives a single row of two flags. The answer holds for
  // the moment of the query only, so a later insert can still fail.
  auto query = database_.exec(
      "SELECT "
      "EXISTS (SELECT 1 FROM users WHERE username = ?), "
      "EXISTS (SELECT 1 FROM users WHERE email = ?)",
      {username, email});
  if (!query) return common::fail(query.error());
  if (!query->next()) return Conflict::none;
  if (query->value(0).toInt() != 0) return Conflict::username_taken;
  if (query->value(1).toInt() != 0) return Conflict::email_taken;
  return Conflict::none;
}

// `where` becomes part of the SQL text, so it must be a fixed condition with placeholders;
// anything from outside belongs in `values`. Only the first row is read, so the condition should
// match one account at most.
db::DbResult<std::optional<User>> UserStore::find_one(const QString& where,
                                                      const QVariantList& values) {
  MIRVEST_TRY(query, database_.exec("SELECT " + kColumns + " FROM users WHERE " + where, values));
  if (!query->next()) return std::optional<User>{};
  return std::optional<User>{user_from(*query)};
}

db::DbResult<std::optional<User>> UserStore::find_by_id(const QString& id) {
  return find_one("id = ?", {id});
}

db::DbResult<std::optional<User>> UserStore::find_by_username(const QString& username) {
  return find_one("username = ?", {username.toLower()});
}

db::DbResult<std::optional<User>> UserStore::find_by_identifier(const QString& identifier) {
  const QString trimmed = identifier.trimmed();
  // The "@" alone decides which column is searched, so a user name containing one would not be
  // found here. " Ann " goes on as "Ann" and is looked up as "ann".
  if (trimmed.contains(u'@')) return find_one("email = ?", {trimmed});
  return find_by_username(trimmed);
}

db::DbResult<std::optional<User>> UserStore::update_profile(const QString& id,
                                                            const ProfileChange& change) {
  // COALESCE keeps the stored value for every member the change leaves out; the statement
  // text is fixed whatever is given.
  auto updated = database_.exec(
      "UPDATE users SET "
      "display_name = COALESCE(?, display_name), "
      "presence = COALESCE(?, presence), "
      "allow_dms_from_non_friends = COALESCE(?, allow_dms_from_non_friends) "
      "WHERE id = ?",
      {change.display_name ? QVariant(*change.display_name) : QVariant(),
       change.presence ? QVariant(*change.presence) : QVariant(),
       change.allow_dms_from_non_friends ? QVariant(*change.allow_dms_from_non_friends ? 1 : 0)
                                         : QVariant(),
       id});
  if (!updated) return common::fail(updated.error());
  // An UPDATE that matches no row is not an error; reading the row back gives an empty optional
  // then, which is how the caller learns that the id is unknown.
  return find_by_id(id);
}

db::DbResult<bool> UserStore::set_platform_banned(const QString& id, bool banned) {
  // Banning an account again replaces the earlier time, and lifting the ban writes null.
  auto changed = database_.change("UPDATE users SET platform_banned_at = ? WHERE id = ?",
                                  {banned ? QVariant(clock_.now_millis()) : QVariant(), id});
  if (!changed) return common::fail(changed.error());
  // False means that no row was changed, as with an unknown id.
  return *changed > 0;
}

common::Status<db::DbError> UserStore::set_avatar_url(const QString& id,
                                                      const std::optional<QString>& url) {
  auto stored = database_.exec("UPDATE users SET avatar_url = ? WHERE id = ?",
                               {url ? QVariant(*url) : QVariant(), id});
  // Only a failed statement is reported: an unknown id changes nothing and still ends in done.
  if (!stored) return common::fail(stored.error());
  return common::done;
}

}  // namespace mirvest::service::users
