#include "facilities/secret_store.h"

#include <QJsonDocument>
#include <QtGlobal>

namespace mirvest::host::facilities {
namespace {

// Far above any real token; keeps the page from parking arbitrary data in the keyring.
constexpr qsizetype kMaxTokenLength = 64 * 1024;

const QString kAccessToken = QStringLiteral("accessToken");
const QString kRefreshToken = QStringLiteral("refreshToken");

// nullopt when the member is missing or is neither a string nor null.
std::optional<QString> token_argument(const QJsonObject& args, const QString& name) {
  const QJsonValue value = args.value(name);
  if (value.isNull()) return QString();
  if (!value.isString()) return std::nullopt;
  const QString token = value.toString();
  if (token.size() > kMaxTokenLength) return std::nullopt;
  return token;
}

QString entry_text(const SessionTokens& tokens) {
  const auto member = [](const QString& token) {
    return token.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(token);
  };
  const QJsonObject entry{{kAccessToken, member(tokens.access_token)},
                          {kRefreshToken, member(tokens.refresh_token)}};
  return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

// The stored pair as the page reads it; null when the entry holds no token (a damaged entry
// holds none either, and the next write replaces it).
QJsonValue tokens_from_entry(const QString& text) {
  const QJsonObject entry = QJsonDocument::fromJson(text.toUtf8()).object();
  const auto member = [&entry](const QString& name) {
    const QString token = entry.value(name).toString();
    return token.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(token);
  };
  const QJsonValue access = member(kAccessToken);
  const QJsonValue refresh = member(kRefreshToken);
  if (access.isNull() && refresh.isNull()) return QJsonValue::Null;
  return QJsonObject{{kAccessToken, access}, {kRefreshToken, refresh}};
}

const char* operation_name(SecretOperation operation) {
  switch (operation) {
    case SecretOperation::read:
      return "read";
    case SecretOperation::write:
      return "write";
    case SecretOperation::clear:
      return "clear";
  }
  return "?";
}

}  // namespace

QString secure_storage_unavailable_text() {
  return QStringLiteral("Güvenli depolama kullanılamıyor.");
}
QString invalid_session_tokens_text() { return QStringLiteral("Geçersiz oturum belirteçleri."); }

std::optional<SessionTokens> tokens_from_arguments(const QJsonObject& args) {
  if (!args.contains(kAccessToken) || !args.contains(kRefreshToken)) return std::nullopt;
  const auto access = token_argument(args, kAccessToken);
  const auto refresh = token_argument(args, kRefreshToken);
  if (!access || !refresh) return std::nullopt;
  return SessionTokens{*access, *refresh};
}

bridge::CallResult secret_job_result(SecretOperation operation, QKeychain::Error error,
                                     const QString& entry) {
  using bridge::CallResult;
  if (error == QKeychain::NoError) {
    return operation == SecretOperation::read ? CallResult::success(tokens_from_entry(entry))
                                              : CallResult::success();
  }
  // Nothing stored is an answer, not a failure; removing what is not there has done its job.
  if (error == QKeychain::EntryNotFound && operation != SecretOperation::write) {
    return CallResult::success();
  }
  return CallResult::failure(secure_storage_unavailable_text());
}

SecretStore::SecretStore(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

SecretStore::~SecretStore() {
  // Jobs that never started can go; a running job deletes itself when it finishes, and its
  // connection to this object is gone by then.
  for (const Pending& pending : queue_) delete pending.job;
}

void SecretStore::read_ahead() {
  if (read_ahead_ != ReadAhead::none) return;
  read_ahead_ = ReadAhead::running;
  read_ahead_outdated_ = false;
  enqueue(SecretOperation::read, new QKeychain::ReadPasswordJob(service_),
          [this](const bridge::CallResult& result) { read_ahead_finished(result); });
}

void SecretStore::read_ahead_finished(const bridge::CallResult& result) {
  std::vector<bridge::Completion> waiting = std::move(read_ahead_waiting_);
  read_ahead_waiting_.clear();
  // Reads asked for while it ran were asked before any later change, so this is their answer.
  if (!waiting.empty() || read_ahead_outdated_) {
    read_ahead_ = ReadAhead::none;
  } else {
    read_ahead_ = ReadAhead::ready;
    read_ahead_answer_ = result;
  }
  for (auto& done : waiting) done(result);
}

void SecretStore::forget_read_ahead() {
  if (read_ahead_ == ReadAhead::ready) {
    read_ahead_ = ReadAhead::none;
    read_ahead_answer_.reset();
  } else if (read_ahead_ == ReadAhead::running) {
    read_ahead_outdated_ = true;
  }
}

void SecretStore::read(bridge::Completion done) {
  if (read_ahead_ == ReadAhead::ready) {
    bridge::CallResult answer = std::move(*read_ahead_answer_);
    read_ahead_answer_.reset();
    read_ahead_ = ReadAhead::none;
    done(std::move(answer));
    return;
  }
  if (read_ahead_ == ReadAhead::running && !read_ahead_outdated_) {
    read_ahead_waiting_.push_back(std::move(done));
    return;
  }
  auto* job = new QKeychain::ReadPasswordJob(service_);
  enqueue(SecretOperation::read, job, std::move(done));
}

void SecretStore::write(const SessionTokens& tokens, bridge::Completion done) {
  if (tokens.empty()) {
    clear(std::move(done));
    return;
  }
  forget_read_ahead();
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setTextData(entry_text(tokens));
  enqueue(SecretOperation::write, job, std::move(done));
}

void SecretStore::clear(bridge::Completion done) {
  forget_read_ahead();
  auto* job = new QKeychain::DeletePasswordJob(service_);
  enqueue(SecretOperation::clear, job, std::move(done));
}

void SecretStore::enqueue(SecretOperation operation, QKeychain::Job* job, bridge::Completion done) {
  job->setKey(QString::fromLatin1(kSessionTokensKey));
  job->setAutoDelete(true);
  // A keyring that cannot be reached must never turn into a plain settings file.
  job->setInsecureFallback(false);
  queue_.push_back({operation, job, std::move(done)});
  run_next();
}

void SecretStore::run_next() {
  if (running_ || queue_.empty()) return;
  Pending next = std::move(queue_.front());
  queue_.pop_front();
  running_ = true;
  connect(next.job, &QKeychain::Job::finished, this,
          [this, operation = next.operation, done = std::move(next.done)](QKeychain::Job* job) {
            const QKeychain::Error error = job->error();
            const QString entry = operation == SecretOperation::read && error == QKeychain::NoError
                                      ? static_cast<QKeychain::ReadPasswordJob*>(job)->textData()
                                      : QString();
            const bridge::CallResult result = secret_job_result(operation, error, entry);
            // The keychain's own description of what failed; it never holds the secret.
            if (!result.ok) {
              qWarning("[host] secure storage: %s failed (%d): %s", operation_name(operation),
                       int(error), qUtf8Printable(job->errorString()));
            }
            running_ = false;
            done(result);
            run_next();
          });
  next.job->start();
}

}  // namespace mirvest::host::facilities
