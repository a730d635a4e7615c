/*
 * Starts the service in process with test settings and wraps the calls that many tests repeat.
 * Registration first reads the legal catalogue through the same client, so one sign-up makes two
 * requests, and its reply is then unpacked into a session.
 */
#include "support/test_service.h"

#include <QJsonArray>

namespace mirvest::service::testing {
namespace {

app::Options test_options() {
  app::Options options;
  options.port = 0;
  options.database_path = QStringLiteral(":memory:");
  options.fast_password_hash = true;
  options.admin_secret = kAdminSecret;
  return options;
}

std::unique_ptr<app::Service> start(const std::function<void(app::Options&)>& adjust,
                                    const common::Clock& clock, QString& error) {
  app::Options options = test_options();
  // Runs after the defaults are set, so a test can override each of them.
  if (adjust) adjust(options);
  auto started = app::Service::start(options, clock);
  if (!started) {
    error = started.error();
    return nullptr;
  }
  return std::move(*started);
}

}  // namespace

// Members initialise in declaration order: the clock and error string must exist before `start`
// uses them, and the client comes last because it needs the origin. After a failed start the
// client has an empty origin, so check `started()` first.
TestService::TestService(const std::function<void(app::Options&)>& adjust)
    : service_(start(adjust, clock_, start_error_)),
      client_(service_ ? service_->origin() : QString()) {}

QJsonArray TestService::current_acceptances() {
  QJsonArray accepted;
  for (const QJsonValue& document :
       client_.get("/api/legal/catalog").json()["documents"].toArray()) {
    // Optional documents are left out of the list.
    if (!document["requiredForRegistration"].toBool()) continue;
    accepted.append(QJsonObject{{"slug", document["slug"]}, {"version", document["version"]}});
  }
  return accepted;
}

HttpReply TestService::register_account(const QString& username, const QString& password) {
  return client_.post("/api/auth/register", {{"username", username},
                                             {"email", username + "@example.test"},
                                             {"password", password},
                                             {"acceptedLegalDocuments", current_acceptances()}});
}

HttpReply TestService::login(const QString& identifier, const QString& password) {
  return client_.post("/api/auth/login", {{"identifier", identifier}, {"password", password}});
}

HttpReply TestService::admin_post(const QString& path, const QJsonObject& body) {
  return client_.post(path, body, {{"X-Mirvest-Admin", kAdminSecret}});
}

// The status is not checked here; a refused registration shows up as an empty access token.
Session TestService::sign_up(const QString& username, const QString& password) {
  return session_of(register_account(username, password));
}

// Missing fields become empty strings or an empty object.
Session session_of(const HttpReply& reply) {
  const QJsonObject body = reply.json();
  return {body["accessToken"].toString(), body["refreshToken"].toString(), body["user"].toObject()};
}

}  // namespace mirvest::service::testing
