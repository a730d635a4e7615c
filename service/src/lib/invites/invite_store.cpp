/*
 * Keeps invites in the server_invites table and reads them back as JSON for clients or as an
 * InviteRow for the join checks. Creation inserts a row under a random code, then reads it through
 * the same joined select that serves the list, so both give one shape. A null expiry means the
 * invite does not expire and a null limit means unlimited uses. Whether an invite may still be
 * used is not judged here; the caller compares the row with the clock and the count.
 */
#include "invites/invite_store.h"

#include <QSqlQuery>
#include <QUuid>

#include "common/secrets.h"

namespace mirvest::service::invites {
namespace {

// Eight places of 62 characters give 62^8, about 2.2 * 10^14 codes.
constexpr int kCodeLength = 8;

// Letters and digits only, so that a code survives every link form the client parses.
QString new_code() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString code;
  while (code.size() < kCodeLength) {
    // One round draws twice the bytes needed. About 3 in 100 are dropped by the test below (8 of
    // 256 values), so a second round is rarely needed.
    for (const char byte : common::random_bytes(16)) {
      const auto value = static_cast<unsigned char>(byte);
      if (value >= 248) continue;  // 248 = 4 * 62: keeps every letter equally likely
      // For example 65 % 62 = 3 gives 'D', and the highest accepted value, 247, gives 61, the
      // final '9'.
      code.append(QLatin1Char(kAlphabet[value % 62]));
      if (code.size() == kCodeLength) break;
    }
  }
  return code;
}

QJsonValue int_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(value.toLongLong());
}

QJsonValue time_or_null(const QVariant& value) {
  return value.isNull() ? QJsonValue() : QJsonValue(common::iso_time(value.toLongLong()));
}

// The left join keeps an invite whose creator has no user row; the name is then null. Conditions
// are appended directly, so the closing space matters, and invite_from reads the columns by
// position.
const QString kInviteSelect = QStringLiteral(
    "SELECT i.id, i.code, u.display_name, i.expires_at, i.max_uses, i.use_count, i.created_at "
    "FROM server_invites i LEFT JOIN users u ON u.id = i.creator_id ");

QJsonObject invite_from(const QSqlQuery& row) {
  return {
      {"id", row.value(0).toString()},
      {"code", row.value(1).toString()},
      {"creatorDisplayName",
       row.value(2).isNull() ? QJsonValue() : QJsonValue(row.value(2).toString())},
      {"expiresAt", time_or_null(row.value(3))},
      {"maxUses", int_or_null(row.value(4))},
      {"useCount", row.value(5).toLongLong()},
      {"createdAt", common::iso_time(row.value(6).toLongLong())},
  };
}

// An absent number becomes a typed null, which is bound as SQL NULL and not as 0.
QVariant nullable_number(std::optional<qint64> value) {
  return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

}  // namespace

db::DbResult<QJsonObject> InviteStore::create(const QString& server_id, const QString& creator_id,
                                              std::optional<qint64> expires_at,
                                              std::optional<qint64> max_uses) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Up to four inserts, attempts 0 to 3, each with a new code but the same id. The kind of error
  // is not examined, so a lasting failure is reported after the fourth try.
  for (int attempt = 0;; ++attempt) {
    auto inserted = database_.exec(
        "INSERT INTO server_invites (id, server_id, code, creator_id, expires_at, max_uses, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {id, server_id, new_code(), creator_id, nullable_number(expires_at),
         nullable_number(max_uses), clock_.now_millis()});
    if (inserted) break;
    // A clash of codes is astronomically rare; anything else is a real failure.
    if (attempt == 3) return common::fail(inserted.error());
  }
  // The read-back supplies what the insert did not set: the creator's display name and the
  // starting use count.
  auto query = database_.exec(kInviteSelect + "WHERE i.id = ?", {id});
  if (!query) return common::fail(query.error());
  if (!query->next()) return common::fail(db::DbError{QStringLiteral("the invite is gone")});
  return invite_from(*query);
}

db::DbResult<QJsonArray> InviteStore::server_invites_json(const QString& server_id) {
  // The rowid settles the order of invites made in the same millisecond.
  auto query = database_.exec(
      kInviteSelect + "WHERE i.server_id = ? ORDER BY i.created_at DESC, i.rowid DESC",
      {server_id});
  if (!query) return common::fail(query.error());
  QJsonArray invites;
  while (query->next()) invites.append(invite_from(*query));
  return invites;
}

db::DbResult<bool> InviteStore::remove(const QString& server_id, const QString& invite_id) {
  auto deleted = database_.change("DELETE FROM server_invites WHERE server_id = ? AND id = ?",
                                  {server_id, invite_id});
  if (!deleted) return common::fail(deleted.error());
  return *deleted > 0;
}

// No match is an empty optional and not an error, so callers must test both levels.
db::DbResult<std::optional<InviteRow>> InviteStore::find_by_code(const QString& code) {
  auto query = database_.exec(
      "SELECT id, server_id, expires_at, max_uses, use_count FROM server_invites WHERE code = ?",
      {code});
  if (!query) return common::fail(query.error());
  if (!query->next()) return std::optional<InviteRow>();
  InviteRow row;
  row.id = query->value(0).toString();
  row.server_id = query->value(1).toString();
  if (!query->value(2).isNull()) row.expires_at = query->value(2).toLongLong();
  if (!query->value(3).isNull()) row.max_uses = query->value(3).toLongLong();
  row.use_count = query->value(4).toLongLong();
  return std::optional<InviteRow>(row);
}

common::Status<db::DbError> InviteStore::count_use(const QString& invite_id) {
  // The database does the adding, so the result does not depend on a count read earlier. The limit
  // is not tested here; the caller must have done that.
  auto used = database_.exec("UPDATE server_invites SET use_count = use_count + 1 WHERE id = ?",
                             {invite_id});
  if (!used) return common::fail(used.error());
  return common::done;
}

}  // namespace mirvest::service::invites
