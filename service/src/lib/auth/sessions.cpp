/*
 * Builds the session record from a stored refresh token and an access token for the same user. A
 * fresh sign-in differs from a refresh only in getting a new random family id.
 */
#include "auth/sessions.h"

#include <QUuid>

namespace mirvest::service::auth {

db::DbResult<QJsonObject> Sessions::start(const users::User& user) {
  return continue_family(user, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

db::DbResult<QJsonObject> Sessions::continue_family(const users::User& user,
                                                    const QString& family_id) {
  MIRVEST_TRY(refresh_token, refresh_tokens_.issue(user.id, family_id));
  return QJsonObject{
      {"accessToken", access_tokens_.issue(user.id)},
      {"refreshToken", *refresh_token},
      {"user", users::current_user_json(user)},
  };
}

}  // namespace mirvest::service::auth
