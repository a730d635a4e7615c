/*
 * Turns an account into the JSON its owner receives, leaving out the password hash, the ban flag
 * and the creation time, and checks presence values.
 */
#include "users/user.h"

namespace mirvest::service::users {

QJsonObject current_user_json(const User& user) {
  return {
      {"id", user.id},
      {"username", user.username},
      {"displayName", user.display_name},
      {"email", user.email},
      {"avatarUrl", user.avatar_url ? QJsonValue(*user.avatar_url) : QJsonValue()},
      {"status", user.presence},
      {"isPlatformAdmin", user.is_platform_admin},
      {"allowDirectMessagesFromNonFriends", user.allow_dms_from_non_friends},
  };
}

// The comparison is exact, so "Online" is refused.
bool is_presence_value(const QString& value) {
  return value == u"online" || value == u"idle" || value == u"dnd" || value == u"offline";
}

}  // namespace mirvest::service::users
