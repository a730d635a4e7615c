// Session records, the answer of register, login, handoff exchange and refresh:
// {accessToken, refreshToken, user}.
#pragma once

#include <QJsonObject>
#include <QString>

#include "auth/access_tokens.h"
#include "auth/refresh_tokens.h"
#include "db/database.h"
#include "users/user.h"

namespace mirvest::service::auth {

class Sessions {
 public:
  Sessions(AccessTokens& access_tokens, RefreshTokens& refresh_tokens)
      : access_tokens_(access_tokens), refresh_tokens_(refresh_tokens) {}

  // A session of its own (a new refresh token family): sign-in, registration, handoff.
  db::DbResult<QJsonObject> start(const users::User& user);
  // The next session of a family whose last refresh token was just consumed.
  db::DbResult<QJsonObject> continue_family(const users::User& user, const QString& family_id);

 private:
  AccessTokens& access_tokens_;
  RefreshTokens& refresh_tokens_;
};

}  // namespace mirvest::service::auth
