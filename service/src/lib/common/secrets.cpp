/*
 * Wraps libsodium and Qt primitives behind small functions on byte arrays. Tokens are random bytes
 * passed through the base64url encoder, and digests are taken over a token's text, not over the
 * bytes it encodes.
 */
#include "common/secrets.h"

#include <sodium.h>

#include <QCryptographicHash>

namespace mirvest::service::common {

QByteArray random_bytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
  return bytes;
}

QString random_token(int byte_count) {
  return QString::fromLatin1(base64url_encode(random_bytes(byte_count)));
}

QByteArray token_digest(const QString& token) {
  return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

bool constant_time_equals(const QByteArray& a, const QByteArray& b) {
  // `sodium_memcmp` takes one length for both inputs, so unequal sizes are settled first; only the
  // contents are compared in constant time.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QByteArray base64url_encode(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

Decoded base64url_decode(QByteArrayView text) {
  // Padding and whitespace are outside this alphabet, so "QQ" passes while "QQ==" is refused
  // before the decoder runs.
  for (const char c : text) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return {};
  }
  auto result = QByteArray::fromBase64Encoding(
      text.toByteArray(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                              QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return {};
  return {std::move(result.decoded), true};
}

}  // namespace mirvest::service::common
