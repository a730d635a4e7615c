/*
 * Builds the short user record from a query row and brings ids into one form. card_columns and
 * card_from are tied by column order alone, so both must change together.
 */
#include "users/user_cards.h"

#include <QUuid>
#include <QVariant>

namespace mirvest::service::users {

QString card_columns(const QString& alias) {
  return QStringLiteral("%1.id, %1.username, %1.display_name, %1.avatar_url, %1.presence")
      .arg(alias);
}

QJsonObject card_from(const QSqlQuery& row, int first) {
  const QVariant avatar = row.value(first + 3);
  return {
      {"userId", row.value(first).toString()},
      {"username", row.value(first + 1).toString()},
      {"displayName", row.value(first + 2).toString()},
      {"avatarUrl", avatar.isNull() ? QJsonValue() : QJsonValue(avatar.toString())},
      {"status", row.value(first + 4).toString()},
  };
}

std::optional<QString> uuid_of(const QString& text) {
  const QUuid id = QUuid::fromString(text);
  // fromString also accepts the form in braces, which is 38 long; the size check leaves only the
  // plain one.
  if (id.isNull() || text.size() != 36) return std::nullopt;
  return id.toString(QUuid::WithoutBraces);
}

// Both ("a", "b") and ("b", "a") give "a:b"; the order depends on letter case, so pass ids in
// their stored form.
QString pair_key(const QString& a, const QString& b) { return a < b ? a + u':' + b : b + u':' + a; }

QString new_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace mirvest::service::users
