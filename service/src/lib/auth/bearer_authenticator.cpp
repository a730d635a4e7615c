/*
 * Turns an Authorization header, or a bare token, into the calling principal. The account is read
 * from the store on each check, so a ban or a deleted account counts even while its token still
 * verifies.
 */
#include "auth/bearer_authenticator.h"

#include "auth/auth_errors.h"

namespace mirvest::service::auth {

common::Result<http::Principal, http::ApiError> BearerAuthenticator::authenticate(
    const http::Request& request) const {
  const QByteArray header = request.header("authorization").trimmed();
  const qsizetype space = header.indexOf(' ');
  // A missing header gives -1 and fails here. "BEARER abc" has its space at 6 and yields "abc".
  if (space <= 0 || header.first(space).toLower() != "bearer") {
    return common::fail(errors::authentication_required());
  }
  return authenticate_token(QByteArrayView(header).sliced(space + 1).trimmed());
}

common::Result<http::Principal, http::ApiError> BearerAuthenticator::authenticate_token(
    QByteArrayView token) const {
  auto user_id = tokens_.verify(token);
  if (!user_id) return common::fail(errors::authentication_required());
  auto user = users_.find_by_id(*user_id);
  if (!user) return common::fail(http::errors::internal());
  if (!user->has_value()) return common::fail(errors::authentication_required());
  if ((*user)->platform_banned) return common::fail(errors::platform_banned());
  return http::Principal{(*user)->id};
}

}  // namespace mirvest::service::auth
