/*
 * Parses minisign public keys and signatures and checks a file on disk against them. The two
 * parsers enforce the exact byte lengths, and verify_file depends on that: it hands libsodium bare
 * pointers for key and signatures, with no sizes. A PublicKey or Signature built any other way
 * must keep those lengths. A file passes only when both the signature over its content and the one
 * over the trusted comment hold.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <QFile>
#include <QList>

namespace mirvest::host::updater {
namespace {

// Accepts CRLF endings and drops empty lines, so the parsers' line indexes count non-empty lines
// only.
QList<QByteArray> lines_of(const QByteArray& text) {
  QList<QByteArray> lines;
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) lines.append(line);
  }
  return lines;
}

// A character outside the Base64 alphabet fails the decoding instead of being skipped; only
// surrounding whitespace is forgiven.
std::optional<QByteArray> base64(const QByteArray& text) {
  auto decoded =
      QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace

std::optional<PublicKey> parse_public_key(const QByteArray& configured) {
  QByteArray key_line = configured.trimmed();
  // A bare key line is valid Base64 too, so successful decoding alone does not tell the two forms
  // apart; the decoded comment prefix does.
  if (const auto file = base64(key_line); file && file->startsWith("untrusted comment:")) {
    const auto lines = lines_of(*file);
    if (lines.size() < 2 || !lines[0].startsWith("untrusted comment:")) return std::nullopt;
    key_line = lines[1];
  }
  const auto raw = base64(key_line);
  // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all.
  if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !raw->startsWith("Ed")) {
    return std::nullopt;
  }
  return PublicKey{raw->mid(2, 8), raw->mid(10)};
}

std::optional<Signature> parse_signature(const QByteArray& text) {
  QByteArray file = text.trimmed();
  // The comment prefix holds a space and a colon, which Base64 never contains, so text starting
  // with it is the plain file.
  if (!file.startsWith("untrusted comment:")) {
    const auto decoded = base64(file);
    if (!decoded) return std::nullopt;
    file = *decoded;
  }
  const auto lines = lines_of(file);
  static const QByteArray kTrusted = "trusted comment: ";
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature over the two before it.
  if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") ||
      !lines[2].startsWith(kTrusted)) {
    return std::nullopt;
  }
  const auto raw = base64(lines[1]);
  const auto global = base64(lines[3]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74; the global signature is a bare
  // 64 without a header.
  if (!raw || raw->size() != 2 + 8 + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return std::nullopt;
  }
  const QByteArray algorithm = raw->left(2);
  if (algorithm != "ED" && algorithm != "Ed") return std::nullopt;
  return Signature{algorithm == "ED", raw->mid(2, 8), raw->mid(10), lines[2].mid(kTrusted.size()),
                   *global};
}

std::optional<QString> verify_file(const PublicKey& key, const Signature& signature,
                                   const QString& file_path) {
  // sodium_init returns 1 when the library is already running, so only a negative value is a
  // failure.
  if (sodium_init() < 0) return QStringLiteral("libsodium cannot start");
  // Matching ids prove nothing by themselves; the comparison gives a clearer reason before the
  // file is read.
  if (signature.key_id != key.key_id) {
    return QStringLiteral("signed with another key");
  }
  QFile file(file_path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the bundle");
  const auto* pk = reinterpret_cast<const unsigned char*>(key.key.constData());
  const auto* sig = reinterpret_cast<const unsigned char*>(signature.signature.constData());
  int verified = -1;
  if (signature.prehashed) {
    crypto_generichash_state state;
    // Unkeyed, with 64 bytes of output. The length given here must equal the one passed to the
    // final call.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    QByteArray chunk;
    // Reading 1 MiB at a time keeps memory use independent of the bundle's size. An empty chunk
    // means either the end or a read error, hence the error check after the loop.
    while (!(chunk = file.read(1 << 20)).isEmpty()) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                chunk.size());
    }
    if (file.error() != QFile::NoError) return QStringLiteral("cannot read the bundle");
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, digest, sizeof digest);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, pk);
  } else {
    // The legacy format signs the content itself, so the whole file has to be in memory at once.
    const QByteArray content = file.readAll();
    if (file.error() != QFile::NoError) return QStringLiteral("cannot read the bundle");
    verified = crypto_sign_verify_detached(
        sig, reinterpret_cast<const unsigned char*>(content.constData()), content.size(), pk);
  }
  if (verified != 0) return QStringLiteral("the signature does not match the bundle");

  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix, which ties the comment to this very signature.
  const QByteArray signed_comment = signature.signature + signature.trusted_comment;
  if (crypto_sign_verify_detached(
          reinterpret_cast<const unsigned char*>(signature.global_signature.constData()),
          reinterpret_cast<const unsigned char*>(signed_comment.constData()), signed_comment.size(),
          pk) != 0) {
    return QStringLiteral("the trusted comment was not signed by the key");
  }
  return std::nullopt;
}

}  // namespace mirvest::host::updater
