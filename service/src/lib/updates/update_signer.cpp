/*
 * Makes minisign key and signature texts from Ed25519 keys. Every SigningKey is built by
 * signing_key_from, whether the seed was read from a file or drawn at random, and sign then uses
 * its secret half while public_key_file prints the public one.
 */
#include "updates/update_signer.h"

#include <sodium.h>

#include <QFile>

namespace mirvest::service::updates {
namespace {

const unsigned char* bytes(const QByteArray& data) {
  return reinterpret_cast<const unsigned char*>(data.constData());
}

}  // namespace

// The seed must have crypto_sign_SEEDBYTES (32) bytes: libsodium reads that many without knowing
// the array's size. The same seed always gives the same pair.
SigningKey signing_key_from(const QByteArray& key_id, const QByteArray& seed) {
  QByteArray public_key(crypto_sign_PUBLICKEYBYTES, '\0');
  QByteArray secret_key(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(public_key.data()),
                           reinterpret_cast<unsigned char*>(secret_key.data()), bytes(seed));
  return {key_id, secret_key, public_key};
}

SigningKey random_signing_key(const QByteArray& key_id) {
  QByteArray seed(crypto_sign_SEEDBYTES, '\0');
  randombytes_buf(seed.data(), seed.size());
  return signing_key_from(key_id, seed);
}

std::optional<SigningKey> read_signing_key(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto raw = QByteArray::fromBase64Encoding(file.readAll().trimmed(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
  // 8 bytes of key id and 32 of seed, 40 in all; any other length or a stray character gives
  // nullopt, just like an unreadable file.
  if (!raw || (*raw).size() != 8 + crypto_sign_SEEDBYTES) return std::nullopt;
  return signing_key_from((*raw).left(8), (*raw).mid(8));
}

QByteArray public_key_file(const SigningKey& key) {
  return "untrusted comment: minisign public key " + key.key_id.toHex().toUpper() + "\n" +
         ("Ed" + key.key_id + key.public_key).toBase64() + "\n";
}

QByteArray sign(const SigningKey& key, const QByteArray& content, const QString& trusted_comment,
                bool prehashed) {
  QByteArray message = content;
  if (prehashed) {
    // From here on the message is the 64-byte hash, so the signature does not cover the content
    // directly.
    message = QByteArray(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                       bytes(content), content.size(), nullptr, 0);
  }
  QByteArray signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytes(message),
                       message.size(), bytes(key.secret_key));
  const QByteArray comment = trusted_comment.toUtf8();
  // The second signature covers the first one together with the comment, so neither can be
  // exchanged without the other.
  const QByteArray signed_comment = signature + comment;
  QByteArray global(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
                       bytes(signed_comment), signed_comment.size(), bytes(key.secret_key));
  return "untrusted comment: signature from the local Mirvest service\n" +
         ((prehashed ? "ED" : "Ed") + key.key_id + signature).toBase64() + "\n" +
         "trusted comment: " + comment + "\n" + global.toBase64() + "\n";
}

}  // namespace mirvest::service::updates
