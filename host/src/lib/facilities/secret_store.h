// The session's tokens in the system keyring (QtKeychain; on Linux the secret service through
// libsecret), never in a file of ours. Both tokens are one entry, a JSON object, so a write
// replaces them together and no half-written pair can be left behind.
#pragma once

#include <qt6keychain/keychain.h>

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <deque>
#include <optional>

#include "bridge/call_table.h"

namespace mirvest::host::facilities {

QString secure_storage_unavailable_text();  // "Güvenli depolama kullanılamıyor."
QString invalid_session_tokens_text();      // "Geçersiz oturum belirteçleri."

// The key of the one entry under the service name.
inline constexpr char kSessionTokensKey[] = "sessionTokens";

struct SessionTokens {
  QString access_token;   // empty: none
  QString refresh_token;  // empty: none

  bool empty() const { return access_token.isEmpty() && refresh_token.isEmpty(); }
};

// The arguments of "secrets.write": `accessToken` and `refreshToken` both present, each a string
// or null (an empty string counts as null). nullopt for anything else.
std::optional<SessionTokens> tokens_from_arguments(const QJsonObject& args);

enum class SecretOperation { read, write, clear };

// The page's answer to a finished keychain job. A read that finds nothing answers null, as does
// clearing what is not there; every other keychain error is "Güvenli depolama kullanılamıyor.".
// `entry` is what a successful read found.
bridge::CallResult secret_job_result(SecretOperation operation, QKeychain::Error error,
                                     const QString& entry = {});

// Runs the keychain jobs one at a time in the order they were asked for: the page writes without
// waiting, and a later write must not be overtaken by an earlier one. Completions run on the
// main thread when the job has finished; nothing here waits for the keyring.
class SecretStore : public QObject {
  Q_OBJECT
 public:
  explicit SecretStore(QString service, QObject* parent = nullptr);
  ~SecretStore() override;

  void read(bridge::Completion done);
  void write(const SessionTokens& tokens, bridge::Completion done);  // an empty pair removes
  void clear(bridge::Completion done);

 private:
  struct Pending {
    SecretOperation operation;
    QKeychain::Job* job;  // not started yet
    bridge::Completion done;
  };

  void enqueue(SecretOperation operation, QKeychain::Job* job, bridge::Completion done);
  void run_next();

  QString service_;
  std::deque<Pending> queue_;
  bool running_ = false;
};

}  // namespace mirvest::host::facilities
