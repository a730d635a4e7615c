/*
 * Measures display names in code points instead of UTF-16 units and builds the error that carries
 * the limit.
 */
#include "users/profile_rules.h"

namespace mirvest::service::users {

qsizetype character_count(const QString& text) {
  qsizetype count = 0;
  for (const QChar unit : text) {
    // A surrogate pair counts once, by its high half: "a" plus one such pair is three units but
    // counts 2.
    if (!unit.isLowSurrogate()) ++count;
  }
  return count;
}

bool is_valid_display_name(const QString& trimmed) {
  return !trimmed.isEmpty() && character_count(trimmed) <= kDisplayNameMaxLength;
}

http::ApiError display_name_invalid() {
  return http::ApiError::of(400, "users.display_name_invalid",
                            {{"maxLength", kDisplayNameMaxLength}});
}

}  // namespace mirvest::service::users
