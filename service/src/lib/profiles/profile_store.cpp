/*
 * Runs the SQL behind profile cards, private notes and the choice of who hears about a change.
 * Database errors are handed back to the caller, while a query without rows is a normal result: an
 * empty list or an empty optional. Values are bound by position, so the list after a statement
 * must follow the order of its question marks. A friendship is one row with a requester and an
 * addressee, and the queries for friends look at both columns.
 */
#include "profiles/profile_store.h"

#include <QJsonObject>
#include <QSqlQuery>

#include "users/user_cards.h"

namespace mirvest::service::profiles {
namespace {

// QVariant turns NULL into an empty string, so NULL must be tested first to reach the client as
// null.
QJsonValue text_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

}  // namespace

// There are three outcomes: an error when the query fails, an empty optional when there is no such
// row or no acceptance time, and otherwise the stored time.
db::DbResult<std::optional<qint64>> ProfileStore::friends_since(const QString& friendship_id) {
  auto since = database_.exec("SELECT accepted_at FROM friendships WHERE id = ?", {friendship_id});
  if (!since) return common::fail(since.error());
  if (!since->next() || since->value(0).isNull()) return std::optional<qint64>();
  return std::optional<qint64>(since->value(0).toLongLong());
}

db::DbResult<QJsonArray> ProfileStore::mutual_servers_json(const QString& me,
                                                           const QString& other) {
  // The two joins keep servers where both users have a membership row. The subquery counts the
  // whole membership of a server, not just the shared part. Sorting by id after the name keeps
  // servers with equal names in a stable order.
  auto query = database_.exec(
      "SELECT s.id, s.name, s.icon_url, "
      " (SELECT COUNT(*) FROM server_members c WHERE c.server_id = s.id) "
      "FROM servers s JOIN server_members a ON a.server_id = s.id AND a.user_id = ? "
      "JOIN server_members b ON b.server_id = s.id AND b.user_id = ? "
      "ORDER BY lower(s.name), s.id",
      {me, other});
  if (!query) return common::fail(query.error());
  QJsonArray list;
  while (query->next()) {
    list.append(QJsonObject{{"serverId", query->value(0).toString()},
                            {"name", query->value(1).toString()},
                            {"iconUrl", text_or_null(query->value(2))},
                            {"memberCount", query->value(3).toInt()}});
  }
  return list;
}

db::DbResult<QJsonArray> ProfileStore::mutual_friends_json(const QString& me,
                                                           const QString& other) {
  // Friends of one side that are friends of the other; for oneself both sides are the same.
  const QString friends_of = QStringLiteral(
      "SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END FROM friendships "
      "WHERE state = 'accepted' AND (requester_id = ? OR addressee_id = ?)");
  // The CASE picks the other side of a friendship, so for A the rows (A, B) and (B, A) both give
  // B. The subquery appears twice with three marks each, hence six values. If one user has the
  // friends B and C and the other C and D, the result is C. Two users who are friends do not
  // appear in their own list, since neither is their own friend.
  auto query = database_.exec("SELECT " + users::card_columns("u") +
                                  " FROM users u WHERE u.id IN (" + friends_of + ") AND u.id IN (" +
                                  friends_of + ") ORDER BY lower(u.display_name), u.username",
                              {me, me, me, other, other, other});
  if (!query) return common::fail(query.error());
  QJsonArray list;
  while (query->next()) {
    QJsonObject card = users::card_from(*query, 0);
    // The list is about who the friends are, so their presence is left out of the answer.
    card.remove("status");
    list.append(card);
  }
  return list;
}

db::DbResult<std::optional<QString>> ProfileStore::note(const QString& author_id,
                                                        const QString& target_id) {
  auto query =
      database_.exec("SELECT content FROM user_notes WHERE author_id = ? AND target_id = ?",
                     {author_id, target_id});
  if (!query) return common::fail(query.error());
  // No row means no note, which is not an error.
  if (!query->next()) return std::optional<QString>();
  return std::optional<QString>(query->value(0).toString());
}

// Keeps at most one note for a pair of author and target: empty content deletes it, and other
// content inserts or overwrites it. The ON CONFLICT clause needs a unique constraint on that pair.
// Deleting a note that does not exist succeeds as well. Content is not trimmed here, so a caller
// that wants spaces to count as blank must trim first.
common::Status<db::DbError> ProfileStore::save_note(const QString& author_id,
                                                    const QString& target_id,
                                                    const QString& content) {
  auto stored =
      content.isEmpty()
          ? database_.exec("DELETE FROM user_notes WHERE author_id = ? AND target_id = ?",
                           {author_id, target_id})
          : database_.exec(
                "INSERT INTO user_notes (author_id, target_id, content, updated_at) "
                "VALUES (?, ?, ?, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)) ON "
                "CONFLICT (author_id, target_id) "
                "DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at",
                {author_id, target_id, content});
  if (!stored) return common::fail(stored.error());
  return common::done;
}

namespace {

// Takes the result of exec directly, so callers can pass a query on without checking it; a failure
// comes back as the same error.
db::DbResult<QStringList> first_column(db::DbResult<QSqlQuery> query) {
  if (!query) return common::fail(query.error());
  QStringList values;
  while (query->next()) values.append(query->value(0).toString());
  return values;
}

}  // namespace

db::DbResult<QStringList> ProfileStore::server_ids_of(const QString& user_id) {
  return first_column(
      database_.exec("SELECT server_id FROM server_members WHERE user_id = ?", {user_id}));
}

// UNION drops duplicates, so somebody who is a friend, a conversation partner and a fellow member
// is returned once. The first SELECT adds the user, who is then told even without friends,
// conversations or servers, which keeps their other connections up to date. The six marks all take
// the same id, so a new branch that uses the user needs more entries in the list.
db::DbResult<QStringList> ProfileStore::profile_audience(const QString& user_id) {
  return first_column(database_.exec(
      "SELECT ? UNION "
      "SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END "
      " FROM friendships WHERE state = 'accepted' AND (requester_id = ? OR addressee_id = ?) "
      "UNION SELECT other.user_id FROM conversation_members mine "
      " JOIN conversation_members other ON other.conversation_id = mine.conversation_id "
      " WHERE mine.user_id = ? "
      "UNION SELECT other.user_id FROM server_members mine "
      " JOIN server_members other ON other.server_id = mine.server_id WHERE mine.user_id = ?",
      {user_id, user_id, user_id, user_id, user_id, user_id}));
}

}  // namespace mirvest::service::profiles
