/*
 * Issues and checks signed tokens without storing them. Both directions meet in signature_of(),
 * which computes the HMAC over the encoded header and payload. verify() goes from shape to
 * signature to claims, and the first failed step decides the TokenProblem.
 */
#include "auth/access_tokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include "common/secrets.h"

namespace mirvest::service::auth {

using common::base64url_decode;
using common::base64url_encode;

AccessTokens::AccessTokens(QByteArray key, qint64 lifetime_seconds, const common::Clock& clock)
    : key_(std::move(key)), lifetime_seconds_(lifetime_seconds), clock_(clock) {}

QByteArray AccessTokens::signature_of(QByteArrayView signing_input) const {
  return QMessageAuthenticationCode::hash(signing_input.toByteArray(), key_,
                                          QCryptographicHash::Sha256);
}

QString AccessTokens::issue(const QString& user_id) const {
  const qint64 now = clock_.now_seconds();
  const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
  const QJsonObject claims{
      {"sub", user_id},
      {"iat", now},
      {"exp", now + lifetime_seconds_},
      {"jti", common::random_token(12)},
  };
  // The signature covers the encoded text, not the JSON, so verify() can sign the received parts
  // as they are, whatever their key order or spacing.
  const QByteArray signing_input =
      base64url_encode(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.' +
      base64url_encode(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  return QString::fromLatin1(signing_input + '.' + base64url_encode(signature_of(signing_input)));
}

common::Result<QString, TokenProblem> AccessTokens::verify(QByteArrayView token) const {
  const QList<QByteArray> parts = token.toByteArray().split('.');
  if (parts.size() != 3) return common::fail(TokenProblem::malformed);
  const auto header_bytes = base64url_decode(parts[0]);
  const auto payload_bytes = base64url_decode(parts[1]);
  const auto signature = base64url_decode(parts[2]);
  if (!header_bytes.ok || !payload_bytes.ok || !signature.ok) {
    return common::fail(TokenProblem::malformed);
  }
  const QJsonObject header = QJsonDocument::fromJson(header_bytes.data).object();
  // The algorithm is fixed, whatever the token claims: "none" and the others are refused.
  if (header.value("alg").toString() != u"HS256") return common::fail(TokenProblem::malformed);

  const QByteArray signing_input = parts[0] + '.' + parts[1];
  // Takes the same time wherever the first difference lies, so timing does not reveal how much of
  // a signature was right.
  if (!common::constant_time_equals(signature.data, signature_of(signing_input))) {
    return common::fail(TokenProblem::bad_signature);
  }

  // Claims are read only after the signature matched. A payload that is not a JSON object becomes
  // an empty one and fails the next check as malformed.
  const QJsonObject claims = QJsonDocument::fromJson(payload_bytes.data).object();
  const QJsonValue subject = claims.value("sub");
  const QJsonValue expiry = claims.value("exp");
  if (!subject.isString() || subject.toString().isEmpty() || !expiry.isDouble()) {
    return common::fail(TokenProblem::malformed);
  }
  // The expiry second itself is refused: issued at 1000 with a lifetime of 900, a token passes at
  // 1899 and fails at 1900.
  if (clock_.now_seconds() >= static_cast<qint64>(expiry.toDouble())) {
    return common::fail(TokenProblem::expired);
  }
  return subject.toString();
}

}  // namespace mirvest::service::auth
