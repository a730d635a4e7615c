/*
 * Keeps friendships and blocks in the database and builds the JSON for the friends overview and
 * the user search. A pair of people shares one key whichever of them comes first, which lets a
 * single lookup find their friendship and their direct conversation. A friendship goes from
 * pending to accepted or rejected, and a rejected row stays until a new request or a block removes
 * it. The state changes by id do not check who asks or what the state was; the routes do that
 * first. Steps that touch two rows run in a transaction.
 */
#include "friends/friend_store.h"

#include <QSqlQuery>

#include "db/transaction.h"
#include "servers/server_store.h"
#include "users/user_cards.h"

namespace mirvest::service::friends {
namespace {

// Begins after the word SELECT and includes the FROM, so callers add only a WHERE. The order of
// the columns must match friendship_from.
const QString kFriendshipColumns =
    QStringLiteral("id, requester_id, addressee_id, state FROM friendships ");

Friendship friendship_from(const QSqlQuery& row) {
  return {row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
          row.value(3).toString()};
}

// Keeps a missing time as JSON null instead of turning it into the epoch, since toLongLong on a
// null value gives 0.
QJsonValue time_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

// LIKE with the query taken literally.
QString like_pattern(const QString& query) {
  // Each character is looked at once, so an added backslash is never escaped again. For example
  // "A_5%" becomes "%a\_5\%%", where only the outer percent signs are wildcards. The queries using
  // it must say ESCAPE '\'.
  QString escaped;
  for (const QChar c : query.toLower()) {
    if (c == u'%' || c == u'_' || c == u'\\') escaped.append(u'\\');
    escaped.append(c);
  }
  return u'%' + escaped + u'%';
}

}  // namespace

db::DbResult<std::optional<Friendship>> FriendStore::find(const QString& friendship_id) {
  auto query = database_.exec("SELECT " + kFriendshipColumns + "WHERE id = ?", {friendship_id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<Friendship>();
  return std::optional<Friendship>(friendship_from(*query));
}

// Finds the row in any state, including rejected, so callers must look at the state before
// treating the two as connected.
db::DbResult<std::optional<Friendship>> FriendStore::between(const QString& a, const QString& b) {
  auto query = database_.exec("SELECT " + kFriendshipColumns + "WHERE pair_key = ?",
                              {users::pair_key(a, b)});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<Friendship>();
  return std::optional<Friendship>(friendship_from(*query));
}

// No row, a pending request and a refusal all count as false.
db::DbResult<bool> FriendStore::are_friends(const QString& a, const QString& b) {
  MIRVEST_TRY(found, between(a, b));
  return found->has_value() && (*found)->state == u"accepted";
}

// One direction only: whether the first person blocked the second. Use blocked_either when the
// direction doesn't matter.
db::DbResult<bool> FriendStore::blocks(const QString& blocker_id, const QString& blocked_id) {
  auto query = database_.exec("SELECT 1 FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?",
                              {blocker_id, blocked_id});
  if (!query) return common::fail(query.error());
  return query->next();
}

db::DbResult<bool> FriendStore::blocked_either(const QString& a, const QString& b) {
  auto query = database_.exec(
      "SELECT 1 FROM user_blocks WHERE (blocker_id = ? AND blocked_id = ?) "
      "OR (blocker_id = ? AND blocked_id = ?)",
      {a, b, b, a});
  if (!query) return common::fail(query.error());
  return query->next();
}

db::DbResult<QStringList> FriendStore::friend_ids(const QString& user_id) {
  // The user can be on either side of a row, so the CASE picks the other one: for a row from A to
  // B, asking for A gives B and asking for B gives A.
  auto query = database_.exec(
      "SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END "
      "FROM friendships WHERE state = 'accepted' AND (requester_id = ? OR addressee_id = ?)",
      {user_id, user_id, user_id});
  if (!query) return common::fail(query.error());
  QStringList ids;
  while (query->next()) ids.append(query->value(0).toString());
  return ids;
}

db::DbResult<std::optional<QString>> FriendStore::direct_conversation_id(const QString& a,
                                                                         const QString& b) {
  // A conversation's direct_key holds the same pair key as a friendship, so this finds a
  // conversation whether or not the two are friends.
  auto query =
      database_.exec("SELECT id FROM conversations WHERE direct_key = ?", {users::pair_key(a, b)});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<QString>();
  return std::optional<QString>(query->value(0).toString());
}

// Leaves pending and accepted rows alone, so the caller must have ruled those out with between.
// The result is built up front and returned only once the commit has succeeded.
db::DbResult<Friendship> FriendStore::add_request(const QString& requester_id,
                                                  const QString& addressee_id) {
  const Friendship made{users::new_uuid(), requester_id, addressee_id, QStringLiteral("pending")};
  db::Transaction transaction(database_);
  // Clears an old refusal first so the pair doesn't end up with two rows; the transaction ties
  // this to the insert. The earlier refusal may have had the roles the other way round.
  if (auto removed =
          database_.exec("DELETE FROM friendships WHERE pair_key = ? AND state = 'rejected'",
                         {users::pair_key(requester_id, addressee_id)});
      !removed) {
    return common::fail(removed.error());
  }
  if (auto inserted = database_.exec(
          "INSERT INTO friendships (id, pair_key, requester_id, addressee_id, state, created_at) "
          "VALUES (?, ?, ?, ?, 'pending', ?)",
          {made.id, users::pair_key(requester_id, addressee_id), requester_id, addressee_id,
           clock_.now_millis()});
      !inserted) {
    return common::fail(inserted.error());
  }
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  return made;
}

// Changes the state whatever it was, and an unknown id changes nothing yet still succeeds. Callers
// have to look the request up first.
common::Status<db::DbError> FriendStore::accept(const QString& friendship_id) {
  auto changed =
      database_.exec("UPDATE friendships SET state = 'accepted', accepted_at = ? WHERE id = ?",
                     {clock_.now_millis(), friendship_id});
  if (!changed) return common::fail(changed.error());
  return common::done;
}

// The row is kept instead of deleted: search_json uses it to show the refusal to the person who
// asked.
common::Status<db::DbError> FriendStore::reject(const QString& friendship_id) {
  auto changed =
      database_.exec("UPDATE friendships SET state = 'rejected' WHERE id = ?", {friendship_id});
  if (!changed) return common::fail(changed.error());
  return common::done;
}

// Serves both for withdrawing a request and for ending a friendship. Nothing of the row remains,
// so the pair can start afresh.
common::Status<db::DbError> FriendStore::remove(const QString& friendship_id) {
  auto changed = database_.exec("DELETE FROM friendships WHERE id = ?", {friendship_id});
  if (!changed) return common::fail(changed.error());
  return common::done;
}

// Returns whether the block is new. A repeated block is ignored by the insert and keeps its first
// date, but the friendship delete still runs.
db::DbResult<bool> FriendStore::block(const QString& blocker_id, const QString& blocked_id) {
  db::Transaction transaction(database_);
  auto inserted = database_.change(
      "INSERT OR IGNORE INTO user_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)",
      {blocker_id, blocked_id, clock_.now_millis()});
  if (!inserted) return common::fail(inserted.error());
  // No condition on the state: a friendship, a pending request and an old refusal all go, so
  // unblocking later brings none of them back.
  if (auto removed = database_.exec("DELETE FROM friendships WHERE pair_key = ?",
                                    {users::pair_key(blocker_id, blocked_id)});
      !removed) {
    return common::fail(removed.error());
  }
  if (auto committed = transaction.commit(); !committed) return common::fail(committed.error());
  return *inserted > 0;
}

// False means that this person had no such block, which the route answers with 404.
db::DbResult<bool> FriendStore::unblock(const QString& blocker_id, const QString& blocked_id) {
  auto removed = database_.change("DELETE FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?",
                                  {blocker_id, blocked_id});
  if (!removed) return common::fail(removed.error());
  return *removed > 0;
}

db::DbResult<QJsonArray> FriendStore::requests_json(const QString& user_id, bool incoming) {
  // Incoming requests show who asked, outgoing ones whom the user asked.
  const QString mine = incoming ? "f.addressee_id" : "f.requester_id";
  // Both names are picked from fixed column texts, so joining them into the SQL brings in no
  // outside input; the user id itself is bound.
  const QString theirs = incoming ? "f.requester_id" : "f.addressee_id";
  // The id and the time take columns 0 and 1, so the card starts at 2. Newest requests come first,
  // and the id settles equal times.
  auto query = database_.exec("SELECT f.id, f.created_at, " + users::card_columns("u") +
                                  " FROM friendships f JOIN users u ON u.id = " + theirs +
                                  " WHERE f.state = 'pending' AND " + mine +
                                  " = ? ORDER BY f.created_at DESC, f.id",
                              {user_id});
  if (!query) return common::fail(query.error());
  QJsonArray requests;
  while (query->next()) {
    requests.append(QJsonObject{{"friendshipId", query->value(0).toString()},
                                {"createdAt", common::iso_time(query->value(1).toLongLong())},
                                {"user", users::card_from(*query, 2)}});
  }
  return requests;
}

db::DbResult<QJsonArray> FriendStore::blocks_json(const QString& user_id, bool by_me) {
  // One query serves both lists by swapping columns: with by_me the cards show whom the user
  // blocked, otherwise who blocked the user.
  const QString mine = by_me ? "b.blocker_id" : "b.blocked_id";
  const QString theirs = by_me ? "b.blocked_id" : "b.blocker_id";
  auto query = database_.exec("SELECT b.created_at, " + users::card_columns("u") +
                                  " FROM user_blocks b JOIN users u ON u.id = " + theirs +
                                  " WHERE " + mine + " = ? ORDER BY b.created_at DESC, u.username",
                              {user_id});
  if (!query) return common::fail(query.error());
  QJsonArray list;
  while (query->next()) {
    QJsonObject entry = users::card_from(*query, 1);
    // The card's status is dropped, so neither side of a block sees it in these lists.
    entry.remove("status");
    entry.insert("blockedAt", common::iso_time(query->value(0).toLongLong()));
    list.append(entry);
  }
  return list;
}

// Collects everything the friends page needs in one object: friends come from the query here, the
// other four lists from the helpers. An error in any of them fails the whole overview instead of
// returning part of it.
db::DbResult<QJsonObject> FriendStore::overview_json(const QString& user_id) {
  // Column 0 is the acceptance time, column 1 the conversation id and the card starts at 2. The
  // inner select gives null when the pair has no conversation, and the friend is still listed.
  auto query = database_.exec(
      "SELECT f.accepted_at, "
      " (SELECT c.id FROM conversations c WHERE c.direct_key = f.pair_key), " +
          users::card_columns("u") +
          " FROM friendships f JOIN users u ON u.id = CASE WHEN f.requester_id = ? "
          " THEN f.addressee_id ELSE f.requester_id END "
          "WHERE f.state = 'accepted' AND (f.requester_id = ? OR f.addressee_id = ?) "
          "ORDER BY lower(u.display_name), u.username",
      {user_id, user_id, user_id});
  if (!query) return common::fail(query.error());
  QJsonArray friends;
  while (query->next()) {
    QJsonObject entry = users::card_from(*query, 2);
    const QVariant direct = query->value(1);
    entry.insert("directConversationId",
                 direct.isNull() ? QJsonValue() : QJsonValue(direct.toString()));
    entry.insert("friendsSince", time_or_null(query->value(0)));
    friends.append(entry);
  }
  MIRVEST_TRY(incoming, requests_json(user_id, true));
  MIRVEST_TRY(outgoing, requests_json(user_id, false));
  MIRVEST_TRY(blocked, blocks_json(user_id, true));
  MIRVEST_TRY(blocked_by, blocks_json(user_id, false));
  return QJsonObject{{"friends", friends},
                     {"incomingRequests", *incoming},
                     {"outgoingRequests", *outgoing},
                     {"blockedUsers", *blocked},
                     {"blockedByUsers", *blocked_by}};
}

db::DbResult<QJsonArray> FriendStore::search_json(const QString& user_id, const QString& query_text,
                                                  int limit) {
  // Lower-cased for comparison with the username in the ORDER BY.
  const QString exact = query_text.toLower();
  // The six user ids fill, in order, the two block checks, the three places in the pair key and
  // the exclusion of the searcher. The CASE rebuilds the pair key with the smaller id first: for
  // searcher "b", user "a" gives "a:b" and user "c" gives "b:c". It must match the format
  // users::pair_key stores, or existing friendships would show as none. Username matches sort
  // first because the comparison is 0 for an exact hit, so "ann" comes before "annabel".
  auto query = database_.exec(
      "SELECT " + users::card_columns("u") +
          ", f.id, f.state, f.requester_id, "
          " EXISTS (SELECT 1 FROM user_blocks b WHERE (b.blocker_id = ? AND b.blocked_id = u.id) "
          "   OR (b.blocker_id = u.id AND b.blocked_id = ?)) "
          "FROM users u LEFT JOIN friendships f ON f.pair_key = "
          " CASE WHEN u.id < ? THEN u.id || ':' || ? ELSE ? || ':' || u.id END "
          "WHERE u.id <> ? AND u.platform_banned_at IS NULL "
          " AND (u.username LIKE ? ESCAPE '\\' OR lower(u.display_name) LIKE ? ESCAPE '\\') "
          "ORDER BY u.username <> ?, u.username LIMIT ?",
      {user_id, user_id, user_id, user_id, user_id, user_id, like_pattern(query_text),
       like_pattern(query_text), exact, limit});
  if (!query) return common::fail(query.error());
  QJsonArray results;
  while (query->next()) {
    QJsonObject entry = users::card_from(*query, 0);
    // The card fills columns 0 to 4, so these positions shift if its columns change. Without a
    // friendship the LEFT JOIN gives null, which reads as an empty state and ends up as "none".
    const QString state = query->value(6).toString();
    const bool requested_by_me = query->value(7).toString() == user_id;
    QString relationship = QStringLiteral("none");
    // Stays JSON null unless a request is pending, the one case where the client needs the id to
    // accept, reject or cancel it; removing a friend goes by user id.
    QJsonValue friendship_id;
    // Tested first so that a block outranks any friendship state. It covers both directions
    // without saying who set it.
    if (query->value(8).toInt() != 0) {
      relationship = QStringLiteral("blocked");
    } else if (state == u"accepted") {
      relationship = QStringLiteral("friends");
    } else if (state == u"pending") {
      relationship = requested_by_me ? QStringLiteral("outgoing") : QStringLiteral("incoming");
      friendship_id = query->value(5).toString();
    } else if (state == u"rejected" && requested_by_me) {
      // Only the one who asked sees the refusal; for the other side it is as if nothing was.
      relationship = QStringLiteral("rejected");
    }
    entry.insert("relationshipState", relationship);
    entry.insert("friendshipId", friendship_id);
    results.append(entry);
  }
  return results;
}

}  // namespace mirvest::service::friends
