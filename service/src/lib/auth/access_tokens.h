// Access tokens: JSON Web Tokens signed with HMAC-SHA256 under the service's key, carrying the
// account (`sub`), the issue time (`iat`), the expiry (`exp`) and a unique id (`jti`).
#pragma once

#include <QByteArray>
#include <QString>

#include "common/clock.h"
#include "common/result.h"

namespace mirvest::service::auth {

enum class TokenProblem { malformed, bad_signature, expired };

class AccessTokens {
 public:
  AccessTokens(QByteArray key, qint64 lifetime_seconds, const common::Clock& clock);

  QString issue(const QString& user_id) const;
  // The account of a well-formed, correctly signed token that has not expired.
  common::Result<QString, TokenProblem> verify(QByteArrayView token) const;

 private:
  QByteArray signature_of(QByteArrayView signing_input) const;

  QByteArray key_;
  qint64 lifetime_seconds_;
  const common::Clock& clock_;
};

}  // namespace mirvest::service::auth
