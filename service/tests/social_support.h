// Helpers shared by the friends, conversations, notifications and profiles tests: the hub client
// under its name there, and short HTTP steps.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

#include "support/hub_client.h"
#include "support/test_service.h"
#include "support/uploads.h"

namespace mirvest::service::testing {

using SocialHubClient = HubClient;

inline std::unique_ptr<SocialHubClient> open_hub(TestService& service, const QString& token) {
  return HubClient::connect(service, token);
}

inline QString id_of(const Session& session) { return session.user["id"].toString(); }

// Makes two accounts friends: a request and its acceptance.
inline void befriend(TestService& service, const Session& a, const Session& b) {
  const HttpReply sent = service.client().post(
      "/api/friends/requests", {{"targetUserId", id_of(b)}}, bearer(a.access_token));
  ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
  const HttpReply accepted = service.client().post(
      "/api/friends/requests/" + sent.json()["friendshipId"].toString() + "/accept", {},
      bearer(b.access_token));
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
}

inline HttpReply send_json(TestService& service, const QByteArray& method, const QString& path,
                           const QJsonObject& body, const Session& who) {
  return service.client().send(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                               bearer(who.access_token));
}

}  // namespace mirvest::service::testing
