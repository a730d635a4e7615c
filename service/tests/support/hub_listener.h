// The hub client in the words of the administration tests: it joins groups with one argument
// and takes the events it waits for.
#pragma once

#include <memory>

#include "support/hub_client.h"

namespace mirvest::service::testing {

class HubListener : public HubClient {
 public:
  using HubClient::HubClient;

  // A connected listener past the handshake, or nullptr.
  static std::unique_ptr<HubListener> connect(TestService& service, const QString& access_token) {
    auto listener = std::make_unique<HubListener>(service.origin());
    if (!listener->handshake(service, access_token)) return nullptr;
    return listener;
  }

  // Invokes a hub method with one argument; true when it succeeded.
  bool invoke(const QString& target, const QString& argument) {
    const QJsonObject completion = HubClient::invoke(target, {argument});
    return !completion.isEmpty() && !completion.contains("error");
  }
};

}  // namespace mirvest::service::testing
