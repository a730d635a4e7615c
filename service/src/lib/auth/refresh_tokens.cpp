/*
 * Stores refresh tokens as digests and moves each through its states: usable, used, revoked or
 * expired. A sign-in's tokens share a family id, which consume hands back so that the successor
 * can be issued into the same family.
 */
#include "auth/refresh_tokens.h"

#include <QSqlQuery>

#include "common/secrets.h"

namespace mirvest::service::auth {

db::DbResult<QString> RefreshTokens::issue(const QString& user_id, const QString& family_id) {
  const qint64 now = clock_.now_seconds();
  // Expired rows have no use left, not even for spotting reuse.
  if (auto pruned = database_.exec(
          "DELETE FROM refresh_tokens WHERE user_id = ? AND expires_at <= ?", {user_id, now});
      !pruned) {
    return common::fail(pruned.error());
  }
  const QString token = common::random_token(32);
  auto inserted = database_.exec(
      "INSERT INTO refresh_tokens (token_digest, user_id, family_id, created_at, expires_at) "
      "VALUES (?, ?, ?, ?, ?)",
      {common::token_digest(token), user_id, family_id, now, now + kLifetimeSeconds});
  if (!inserted) return common::fail(inserted.error());
  return token;
}

db::DbResult<std::optional<Rotation>> RefreshTokens::consume(const QString& token) {
  const qint64 now = clock_.now_seconds();
  const QByteArray digest = common::token_digest(token);
  auto found = database_.exec(
      "SELECT user_id, family_id, expires_at, used_at, revoked_at FROM refresh_tokens "
      "WHERE token_digest = ?",
      {digest});
  if (!found) return common::fail(found.error());
  if (!found->next()) return std::optional<Rotation>{};
  const Rotation rotation{found->value(0).toString(), found->value(1).toString()};
  const qint64 expires_at = found->value(2).toLongLong();
  const bool used = !found->value(3).isNull();
  const bool revoked = !found->value(4).isNull();
  // The row's values are copied out above, because finishing the query releases it before the
  // updates below.
  found->finish();

  // A used token has come back. If A was exchanged for B and A is presented again, both A and B
  // are revoked, so the holder of B must sign in again. This is tested before expiry, and the
  // caller sees the same empty result as for an unknown token.
  if (used && !revoked) {
    auto ended = database_.exec(
        "UPDATE refresh_tokens SET revoked_at = ? WHERE family_id = ? AND revoked_at IS NULL",
        {now, rotation.family_id});
    if (!ended) return common::fail(ended.error());
    return std::optional<Rotation>{};
  }
  if (used || revoked || expires_at <= now) return std::optional<Rotation>{};

  auto marked =
      database_.exec("UPDATE refresh_tokens SET used_at = ? WHERE token_digest = ?", {now, digest});
  if (!marked) return common::fail(marked.error());
  return std::optional<Rotation>{rotation};
}

// Used tokens are left out, so the count covers usable ones only, and replaying a used one still
// ends its family in consume.
db::DbResult<int> RefreshTokens::revoke_all(const QString& user_id) {
  return database_.change(
      "UPDATE refresh_tokens SET revoked_at = ? "
      "WHERE user_id = ? AND revoked_at IS NULL AND used_at IS NULL AND expires_at > ?",
      {clock_.now_seconds(), user_id, clock_.now_seconds()});
}

}  // namespace mirvest::service::auth
