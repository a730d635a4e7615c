// The real service, in process, on a free loopback port with an in-memory database, the fast
// password hash, a known admin secret and a clock the test moves.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/options.h"
#include "app/service.h"
#include "support/http_client.h"
#include "support/manual_clock.h"

namespace mirvest::service::testing {

inline const QByteArray kAdminSecret = "test-admin-secret";

struct Session {
  QString access_token;
  QString refresh_token;
  QJsonObject user;
};

class TestService {
 public:
  // `adjust` may change the options before the start.
  explicit TestService(const std::function<void(app::Options&)>& adjust = {});

  bool started() const { return service_ != nullptr; }
  const QString& start_error() const { return start_error_; }
  QString origin() const { return service_->origin(); }
  ManualClock& clock() { return clock_; }
  HttpClient& client() { return client_; }
  app::Service& service() { return *service_; }

  // Helpers for the steps many tests share; each asserts nothing and returns the raw reply.
  HttpReply register_account(const QString& username, const QString& password = "password-1");
  HttpReply login(const QString& identifier, const QString& password = "password-1");
  HttpReply admin_post(const QString& path, const QJsonObject& body = {});
  // A registered account's session (registration answers one).
  Session sign_up(const QString& username, const QString& password = "password-1");

  // The acceptance list of every required document at its current version.
  QJsonArray current_acceptances();

 private:
  ManualClock clock_;
  QString start_error_;
  std::unique_ptr<app::Service> service_;
  HttpClient client_;
};

Session session_of(const HttpReply& reply);

}  // namespace mirvest::service::testing
