/*
 * Checks usernames and emails by length and then by pattern, and passwords by length alone.
 */
#include "auth/credential_rules.h"

#include <QRegularExpression>

#include "users/profile_rules.h"

namespace mirvest::service::auth {

bool is_valid_username(const QString& username) {
  if (username.size() < kUsernameMinLength || username.size() > kUsernameMaxLength) return false;
  // A separator must sit between two letters or digits: "a.b-c" passes, while "a..b", ".ab" and
  // "ab_" fail.
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+([._-]?[a-z0-9]+)*$"));
  return pattern.match(username).hasMatch();
}

bool is_valid_email(const QString& email) {
  if (email.isEmpty() || users::character_count(email) > kEmailMaxLength) return false;
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(email).hasMatch();
}

bool is_valid_password(const QString& password) {
  return users::character_count(password) >= kPasswordMinLength;
}

}  // namespace mirvest::service::auth
