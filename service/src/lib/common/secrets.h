// Random material and digests for tokens, codes and keys, from libsodium's generator.
#pragma once

#include <QByteArray>
#include <QString>

namespace mirvest::service::common {

QByteArray random_bytes(int count);

// `byte_count` random bytes as unpadded base64url text: safe in URLs, JSON and headers.
QString random_token(int byte_count);

// SHA-256 of a token's text. Tokens and codes are stored by digest only, so the database
// alone cannot sign anybody in.
QByteArray token_digest(const QString& token);

// Comparison whose duration does not depend on where the inputs differ.
bool constant_time_equals(const QByteArray& a, const QByteArray& b);

QByteArray base64url_encode(const QByteArray& data);
// Empty optional-like result: `ok` is false for text that is not strict unpadded base64url.
struct Decoded {
  QByteArray data;
  bool ok = false;
};
Decoded base64url_decode(QByteArrayView text);

}  // namespace mirvest::service::common
