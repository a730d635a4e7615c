/*
 * Hashes and checks passwords at a cost fixed in the constructor. The asynchronous calls copy the
 * password as UTF-8 into a task on the pool, which touches no member of the hasher; the
 * synchronous call runs the same hashing on the caller's thread.
 */
#include "auth/password_hasher.h"

#include <sodium.h>

#include <QtConcurrent>
#include <algorithm>

#include "common/secrets.h"

namespace mirvest::service::auth {

PasswordHasher::PasswordHasher(Cost cost)
    : ops_limit_(cost == Cost::interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                           : crypto_pwhash_OPSLIMIT_MIN),
      mem_limit_(cost == Cost::interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                           : crypto_pwhash_MEMLIMIT_MIN) {
  // Needs both limits set first: the decoy must cost as much to check as a hash made by this
  // object.
  decoy_hash_ = hash_now(common::random_token(16)).value_or(QString());
  // Each hash holds its memory limit while it runs (64 MiB at the interactive cost), so the
  // pool is no wider than the machine.
  pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

PasswordHasher::~PasswordHasher() { pool_.waitForDone(); }

std::optional<QString> PasswordHasher::hash_with(const QByteArray& password, unsigned long long ops,
                                                 size_t mem) {
  char encoded[crypto_pwhash_STRBYTES];
  // The salt and both limits are written into the encoded string, so checking needs only that
  // string and the password. A non-zero result means the hash could not be computed.
  if (crypto_pwhash_str(encoded, password.constData(),
                        static_cast<unsigned long long>(password.size()), ops, mem) != 0) {
    return std::nullopt;
  }
  return QString::fromLatin1(encoded);
}

bool PasswordHasher::verify_with(const QString& encoded_hash, const QByteArray& password) {
  const QByteArray encoded = encoded_hash.toLatin1();
  return crypto_pwhash_str_verify(encoded.constData(), password.constData(),
                                  static_cast<unsigned long long>(password.size())) == 0;
}

std::optional<QString> PasswordHasher::hash_now(const QString& password) const {
  return hash_with(password.toUtf8(), ops_limit_, mem_limit_);
}

QFuture<std::optional<QString>> PasswordHasher::hash(const QString& password) {
  return QtConcurrent::run(&pool_, [password = password.toUtf8(), ops = ops_limit_,
                                    mem = mem_limit_] { return hash_with(password, ops, mem); });
}

QFuture<bool> PasswordHasher::verify(const std::optional<QString>& encoded_hash,
                                     const QString& password) {
  const bool known = encoded_hash.has_value();
  return QtConcurrent::run(
      &pool_, [known, encoded = encoded_hash.value_or(decoy_hash_), password = password.toUtf8()] {
        // The check stands left of "&&" so that it runs for an unknown account too; swapped, the
        // short circuit would skip the slow work. `known` then keeps a match with the decoy from
        // counting.
        return verify_with(encoded, password) && known;
      });
}

}  // namespace mirvest::service::auth
