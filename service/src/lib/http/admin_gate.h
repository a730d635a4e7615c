// Admin calls exist only for a loopback peer that presents the admin secret in
// X-Mirvest-Admin; to anybody else they look like unknown routes. Without a configured secret
// there are no admin calls at all.
#pragma once

#include <QByteArray>

#include "http/request.h"

namespace mirvest::service::http {

class AdminGate {
 public:
  explicit AdminGate(QByteArray secret) : secret_(std::move(secret)) {}

  bool admits(const Request& request) const;

 private:
  QByteArray secret_;
};

}  // namespace mirvest::service::http
