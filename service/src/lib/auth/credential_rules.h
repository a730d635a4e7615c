// What a new account's names and password must look like.
#pragma once

#include <QString>

namespace mirvest::service::auth {

inline constexpr int kUsernameMinLength = 3;
inline constexpr int kUsernameMaxLength = 32;
inline constexpr int kPasswordMinLength = 8;
inline constexpr int kEmailMaxLength = 254;

// 3 to 32 characters: runs of lower-case letters and digits joined by single ".", "_" or "-".
bool is_valid_username(const QString& username);
// One "@" between a non-empty local part and a dotted domain, no spaces, at most 254
// characters. Deliverability is not this service's business.
bool is_valid_email(const QString& email);
// At least 8 characters (code points, not bytes).
bool is_valid_password(const QString& password);

}  // namespace mirvest::service::auth
