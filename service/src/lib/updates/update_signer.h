// minisign-compatible signatures made with libsodium: the prehashed format (Ed25519 over the
// BLAKE2b-512 of the file) with a signed trusted comment, and the legacy format on request.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirvest::service::updates {

struct SigningKey {
  QByteArray key_id;      // 8 bytes
  QByteArray secret_key;  // 64 bytes, libsodium's Ed25519 secret key
  QByteArray public_key;  // 32 bytes
};

// The key file holds one line: Base64 of the key id (8 bytes) followed by the Ed25519 seed
// (32 bytes).
std::optional<SigningKey> read_signing_key(const QString& path);
SigningKey signing_key_from(const QByteArray& key_id, const QByteArray& seed);
SigningKey random_signing_key(const QByteArray& key_id);

// The minisign public-key file of `key`, and its Base64 (the form the desktop build takes).
QByteArray public_key_file(const SigningKey& key);

// The signature file of `content` (the whole ".minisig" text).
QByteArray sign(const SigningKey& key, const QByteArray& content, const QString& trusted_comment,
                bool prehashed = true);

}  // namespace mirvest::service::updates
