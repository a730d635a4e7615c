// The demo community with some of its members signed in, for tests that read or change it:
// ada owns it, bora moderates, cem and elif are plain members (see seed/demo_seed.cpp).
#pragma once

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include "support/test_service.h"

namespace mirvest::service::testing {

class DemoLoungeTest : public ::testing::Test {
 protected:
  static constexpr const char* kDemoPassword = "mirvest-demo";

  // `viewer` is who reads the server record (its permissions are the viewer's); by default the
  // first member.
  explicit DemoLoungeTest(QStringList members = {"ada", "bora", "cem"}, QString viewer = {})
      : members_(std::move(members)),
        viewer_(viewer.isEmpty() ? members_.first() : std::move(viewer)) {}

  void SetUp() override {
    ASSERT_TRUE(service.started()) << service.start_error().toStdString();
    for (const QString& name : members_) {
      const HttpReply login = service.login(name, kDemoPassword);
      ASSERT_EQ(login.status, 200) << name.toStdString();
      const Session session = session_of(login);
      sessions.insert(name, session);
      auth.insert(name, bearer(session.access_token));
      ids.insert(name, session.user["id"].toString());
    }
    const QJsonArray servers =
        QJsonDocument::fromJson(service.client().get("/api/servers", auth[viewer_]).body).array();
    ASSERT_EQ(servers.size(), 1);
    lounge = servers[0].toObject();
    server_id = lounge["id"].toString();
    base = "/api/servers/" + server_id + "/";
  }

  // Link previews may be fetched from pages the tests serve on loopback.
  TestService service{[](app::Options& options) {
    options.seed = "demo";
    options.link_previews_allow_loopback = true;
  }};
  QHash<QString, Session> sessions;
  QHash<QString, Headers> auth;
  QHash<QString, QString> ids;
  QJsonObject lounge;  // the server record as the viewer reads it
  QString server_id;
  QString base;  // "/api/servers/<id>/"

 private:
  QStringList members_;
  QString viewer_;
};

}  // namespace mirvest::service::testing
