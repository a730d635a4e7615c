/*
 * Issues and redeems single-use codes kept in the handoff_codes table. The plain code goes only to
 * the caller of issue; redeem digests what it is given and looks for that digest.
 */
#include "auth/handoff_codes.h"

#include <QSqlQuery>

#include "common/secrets.h"

namespace mirvest::service::auth {

db::DbResult<IssuedCode> HandoffCodes::issue(const QString& user_id) {
  const qint64 now = clock_.now_seconds();
  if (auto pruned = database_.exec("DELETE FROM handoff_codes WHERE expires_at <= ?", {now});
      !pruned) {
    return common::fail(pruned.error());
  }
  // A code issued at second 1000 expires at 1300: it redeems at 1299 but not at 1300.
  IssuedCode issued{common::random_token(24), now + kLifetimeSeconds};
  auto inserted = database_.exec(
      "INSERT INTO handoff_codes (code_digest, user_id, created_at, expires_at) "
      "VALUES (?, ?, ?, ?)",
      {common::token_digest(issued.code), user_id, now, issued.expires_at});
  if (!inserted) return common::fail(inserted.error());
  return issued;
}

db::DbResult<std::optional<QString>> HandoffCodes::redeem(const QString& code) {
  const qint64 now = clock_.now_seconds();
  const QByteArray digest = common::token_digest(code);
  // Checking and marking in one statement lets a code be claimed once: a second redeem finds
  // used_at set, changes no row and gets nothing.
  auto used = database_.change(
      "UPDATE handoff_codes SET used_at = ? "
      "WHERE code_digest = ? AND used_at IS NULL AND expires_at > ?",
      {now, digest, now});
  if (!used) return common::fail(used.error());
  if (*used != 1) return std::optional<QString>{};
  auto owner = database_.exec("SELECT user_id FROM handoff_codes WHERE code_digest = ?", {digest});
  if (!owner) return common::fail(owner.error());
  if (!owner->next()) return std::optional<QString>{};
  return std::optional<QString>{owner->value(0).toString()};
}

}  // namespace mirvest::service::auth
