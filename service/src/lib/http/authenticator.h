// Who is calling: the router asks an Authenticator for routes that need a signed-in user. The
// session module provides the one that reads the bearer token.
#pragma once

#include <QString>

#include "common/result.h"
#include "http/api_error.h"
#include "http/request.h"

namespace mirvest::service::http {

struct Principal {
  QString user_id;
};

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  virtual common::Result<Principal, ApiError> authenticate(const Request& request) const = 0;
};

}  // namespace mirvest::service::http
