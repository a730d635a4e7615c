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
#include <vector>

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

  // Starts reading the stored tokens before the page asks for them, so that loading the keyring's
  // library, reaching the secret service and unlocking run while the web engine starts rather
  // than on the way to the first screen. The next read takes this answer (once); a write or a
  // clear asked for before that read sends it to the keyring again, after the change.
  void read_ahead();
  bool has_read_ahead_answer() const { return read_ahead_ == ReadAhead::ready; }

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
  void read_ahead_finished(const bridge::CallResult& result);
  void forget_read_ahead();  // a change is on its way: the answer read ahead no longer holds

  enum class ReadAhead { none, running, ready };
  ReadAhead read_ahead_ = ReadAhead::none;
  bool read_ahead_outdated_ = false;  // a change came while it ran
  std::optional<bridge::CallResult> read_ahead_answer_;
  std::vector<bridge::Completion> read_ahead_waiting_;

  QString service_;
  std::deque<Pending> queue_;
  bool running_ = false;
};

}  // namespace mirvest::host::facilities
