// Argon2id password hashes (libsodium). Hashing and checking are slow on purpose, so they run
// on a pool of their own and hand their result back as a future; the event loop keeps serving
// other requests meanwhile.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <optional>

namespace mirvest::service::auth {

class PasswordHasher {
 public:
  enum class Cost {
    interactive,  // libsodium's interactive limits: the real setting
    minimal,      // the smallest limits: tests and benchmarks only
  };

  explicit PasswordHasher(Cost cost);
  ~PasswordHasher();
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // The encoded hash, or nothing when the system is out of memory for the hash.
  QFuture<std::optional<QString>> hash(const QString& password);
  // True when `password` matches `encoded_hash`. With no hash (an unknown account) the work is
  // done against a decoy, so that the answer takes as long as for a known one.
  QFuture<bool> verify(const std::optional<QString>& encoded_hash, const QString& password);

  // The same, on the calling thread (start-up seeding).
  std::optional<QString> hash_now(const QString& password) const;

  // Blocks until no hashing runs or waits to run.
  void wait_until_idle() { pool_.waitForDone(); }

 private:
  static std::optional<QString> hash_with(const QByteArray& password, unsigned long long ops,
                                          size_t mem);
  static bool verify_with(const QString& encoded_hash, const QByteArray& password);

  unsigned long long ops_limit_;
  size_t mem_limit_;
  QString decoy_hash_;
  QThreadPool pool_;
};

}  // namespace mirvest::service::auth
