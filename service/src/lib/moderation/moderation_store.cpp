/*
 * Runs the SQL behind the moderation calls and shapes the two lists as JSON. Flags and timeouts
 * are columns of the member's row, whereas bans and log entries are rows of their own. A ban is
 * active while its lifted_at is NULL; lifting fills that column and keeps the row as history. The
 * store opens no transaction itself, so a caller that needs several of these writes to hold
 * together must open one around them.
 */
#include "moderation/moderation_store.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>

#include "common/clock.h"

namespace mirvest::service::moderation {
namespace {

// Keeps SQL NULL as JSON null. Without the test toLongLong would turn it into 0 and a ban still in
// force would show a lift date in 1970.
QJsonValue time_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

// For optional text and for names from a LEFT JOIN, where "no value" must stay distinct from an
// empty string.
QJsonValue text_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// An absent value becomes a null variant of string type, which is bound as SQL NULL rather than as
// an empty string.
QVariant nullable_text(const std::optional<QString>& value) {
  return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

// Column names come from this fixed list, never from a request.
QLatin1String column_of(MemberFlag flag) {
  switch (flag) {
    case MemberFlag::muted:
      return QLatin1String("is_muted");
    case MemberFlag::text_muted:
      return QLatin1String("is_text_muted");
    case MemberFlag::deafened:
      return QLatin1String("is_deafened");
  }
  // Reached only by a value outside the enumerators. A new flag needs its own case above, or it
  // would write to the mute column.
  return QLatin1String("is_muted");
}

// Keeps only success or the error of a statement whose rows nobody needs.
common::Status<db::DbError> done_or(const db::DbResult<QSqlQuery>& result) {
  if (!result) return common::fail(result.error());
  return common::done;
}

}  // namespace

// The column name is put into the text because SQL placeholders can stand only for values; the
// values themselves are bound. An update that matches no member still counts as success, so the
// caller must have checked membership.
common::Status<db::DbError> ModerationStore::set_flag(const QString& server_id,
                                                      const QString& user_id, MemberFlag flag,
                                                      bool on) {
  return done_or(database_.exec(
      QStringLiteral("UPDATE server_members SET %1 = ? WHERE server_id = ? AND user_id = ?")
          .arg(column_of(flag)),
      {on ? 1 : 0, server_id, user_id}));
}

// Stores the end in epoch milliseconds, replacing an earlier one. The range is not checked here;
// timeout_end has done that for the route.
common::Status<db::DbError> ModerationStore::set_timeout(const QString& server_id,
                                                         const QString& user_id, qint64 until) {
  return done_or(database_.exec(
      "UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?",
      {until, server_id, user_id}));
}

db::DbResult<bool> ModerationStore::clear_timeout(const QString& server_id,
                                                  const QString& user_id) {
  // The IS NOT NULL condition makes the number of changed rows tell whether there was a timeout:
  // the first call changes 1 row and gives true, a second changes 0 and gives false. A timeout
  // that has run out but is still stored also gives true.
  auto changed = database_.change(
      "UPDATE server_members SET timed_out_until = NULL WHERE server_id = ? AND user_id = ? "
      "AND timed_out_until IS NOT NULL",
      {server_id, user_id});
  if (!changed) return common::fail(changed.error());
  return *changed > 0;
}

db::DbResult<bool> ModerationStore::is_banned(const QString& server_id, const QString& user_id) {
  auto query = database_.exec(
      "SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ? AND lifted_at IS NULL",
      {server_id, user_id});
  if (!query) return common::fail(query.error());
  // One row is enough, so moving to the first result answers the question.
  return query->next();
}

// Looks for an active ban first and then updates or inserts, which keeps repeated bans from piling
// up active rows. The two steps belong in the caller's transaction, so that they act on the same
// state.
common::Status<db::DbError> ModerationStore::ban(const QString& server_id, const QString& user_id,
                                                 const QString& actor_id,
                                                 const std::optional<QString>& reason, qint64 at) {
  MIRVEST_TRY(banned, is_banned(server_id, user_id));
  if (*banned) {
    // Only the reason changes, and an absent one clears the old text. The id, the first actor and
    // the creation time stay as they were.
    return done_or(
        database_.exec("UPDATE server_bans SET reason = ? WHERE server_id = ? AND user_id = ? AND "
                       "lifted_at IS NULL",
                       {nullable_text(reason), server_id, user_id}));
  }
  return done_or(database_.exec(
      "INSERT INTO server_bans (id, server_id, user_id, actor_id, reason, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {QUuid::createUuid().toString(QUuid::WithoutBraces), server_id, user_id, actor_id,
       nullable_text(reason), at}));
}

// Limited to the active row, so earlier lifted bans keep their own time and actor. After lifting,
// a new ban inserts a fresh row.
db::DbResult<bool> ModerationStore::lift_ban(const QString& server_id, const QString& user_id,
                                             const QString& actor_id, qint64 at) {
  auto lifted = database_.change(
      "UPDATE server_bans SET lifted_at = ?, lifted_by = ? WHERE server_id = ? AND "
      "user_id = ? AND lifted_at IS NULL",
      {at, actor_id, server_id, user_id});
  if (!lifted) return common::fail(lifted.error());
  return *lifted > 0;
}

db::DbResult<bool> ModerationStore::account_exists(const QString& user_id) {
  auto known = database_.exec("SELECT 1 FROM users WHERE id = ?", {user_id});
  if (!known) return common::fail(known.error());
  return known->next();
}

// Returns lifted bans as well as active ones. The inner join leaves out bans whose user has no
// account row, while the left join keeps a ban whose actor is gone, with a null name. The rowid
// settles the order of bans made in the same millisecond.
db::DbResult<QJsonArray> ModerationStore::bans_json(const QString& server_id) {
  auto query = database_.exec(
      "SELECT b.id, b.user_id, u.username, u.display_name, a.display_name, b.reason, "
      "b.lifted_at IS NULL, b.created_at, b.lifted_at FROM server_bans b "
      "JOIN users u ON u.id = b.user_id LEFT JOIN users a ON a.id = b.actor_id "
      "WHERE b.server_id = ? ORDER BY b.created_at DESC, b.rowid DESC",
      {server_id});
  if (!query) return common::fail(query.error());
  QJsonArray bans;
  while (query->next()) {
    // Values are read by position, so a change to the SELECT list must be matched here; column 6
    // is the result of the IS NULL test, 1 for active.
    bans.append(QJsonObject{
        {"id", query->value(0).toString()},
        {"userId", query->value(1).toString()},
        {"username", query->value(2).toString()},
        {"displayName", query->value(3).toString()},
        {"actorDisplayName", text_or_null(query->value(4))},
        {"reason", text_or_null(query->value(5))},
        {"isActive", query->value(6).toInt() != 0},
        {"createdAt", common::iso_time(query->value(7).toLongLong())},
        {"liftedAt", time_or_null(query->value(8))},
    });
  }
  return bans;
}

// Only adds a row. The time comes from the caller, and a missing reason is stored as NULL.
common::Status<db::DbError> ModerationStore::log_action(const QString& server_id,
                                                        const LogEntry& entry, qint64 at) {
  auto inserted = database_.exec(
      "INSERT INTO moderation_logs (id, server_id, action_type, actor_id, target_id, reason, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {QUuid::createUuid().toString(QUuid::WithoutBraces), server_id, entry.action, entry.actor_id,
       entry.target_id, nullable_text(entry.reason), at});
  if (!inserted) return common::fail(inserted.error());
  return common::done;
}

// Ordered by seq rather than by time, so entries with equal timestamps still have a fixed order.
// Both name joins are left joins: an entry survives its actor's or target's account and then shows
// null.
db::DbResult<QJsonArray> ModerationStore::log_json(const QString& server_id, int limit) {
  auto query = database_.exec(
      "SELECT l.id, l.action_type, a.display_name, t.display_name, l.reason, l.created_at "
      "FROM moderation_logs l LEFT JOIN users a ON a.id = l.actor_id "
      "LEFT JOIN users t ON t.id = l.target_id WHERE l.server_id = ? "
      "ORDER BY l.seq DESC LIMIT ?",
      {server_id, limit});
  if (!query) return common::fail(query.error());
  QJsonArray entries;
  while (query->next()) {
    entries.append(QJsonObject{
        {"id", query->value(0).toString()},
        {"actionType", query->value(1).toString()},
        {"actorDisplayName", text_or_null(query->value(2))},
        {"targetDisplayName", text_or_null(query->value(3))},
        {"reason", text_or_null(query->value(4))},
        {"createdAt", common::iso_time(query->value(5).toLongLong())},
    });
  }
  return entries;
}

// Shortcut for callers that hold a database but no store; the temporary store only wraps the
// reference.
db::DbResult<bool> is_banned(db::Database& database, const QString& server_id,
                             const QString& user_id) {
  return ModerationStore(database).is_banned(server_id, user_id);
}

}  // namespace mirvest::service::moderation
