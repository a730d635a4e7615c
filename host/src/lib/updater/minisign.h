// minisign signatures checked with libsodium: the prehashed format ("ED": Ed25519 over the
// BLAKE2b-512 of the file) and the legacy one ("Ed": Ed25519 over the file itself), each with
// its trusted comment, which is signed too.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirvest::host::updater {

struct PublicKey {
  QByteArray key_id;  // 8 bytes
  QByteArray key;     // 32 bytes, Ed25519
};

struct Signature {
  bool prehashed = true;
  QByteArray key_id;            // 8 bytes
  QByteArray signature;         // 64 bytes
  QByteArray trusted_comment;   // the text after "trusted comment: "
  QByteArray global_signature;  // 64 bytes, over signature + trusted comment
};

// The key as the build carries it: Base64 of the two-line public-key file. The bare key line
// is accepted too.
std::optional<PublicKey> parse_public_key(const QByteArray& configured);

// The signature text of the manifest: the signature file itself, or its Base64.
std::optional<Signature> parse_signature(const QByteArray& text);

// Empty when `file_path` carries a valid signature by `key`, else why not.
std::optional<QString> verify_file(const PublicKey& key, const Signature& signature,
                                   const QString& file_path);

}  // namespace mirvest::host::updater
