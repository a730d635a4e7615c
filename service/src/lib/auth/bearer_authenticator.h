// The caller of a protected route: a valid access token in "Authorization: Bearer …", for an
// account that still exists and is not banned platform-wide.
#pragma once

#include "auth/access_tokens.h"
#include "http/authenticator.h"
#include "users/user_store.h"

namespace mirvest::service::auth {

class BearerAuthenticator final : public http::Authenticator {
 public:
  BearerAuthenticator(const AccessTokens& tokens, users::UserStore& users)
      : tokens_(tokens), users_(users) {}

  common::Result<http::Principal, http::ApiError> authenticate(
      const http::Request& request) const override;

  // The same check for a token that arrives another way (the hub's query string).
  common::Result<http::Principal, http::ApiError> authenticate_token(QByteArrayView token) const;

 private:
  const AccessTokens& tokens_;
  users::UserStore& users_;
};

}  // namespace mirvest::service::auth
