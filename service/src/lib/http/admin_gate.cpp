/*
 * Refuses on the cheap conditions first, then compares the presented header with the configured
 * secret in constant time.
 */
#include "http/admin_gate.h"

#include "common/secrets.h"

namespace mirvest::service::http {

bool AdminGate::admits(const Request& request) const {
  // An empty header would equal an empty secret, so that case is refused before the comparison.
  if (secret_.isEmpty() || !request.peer.isLoopback()) return false;
  return common::constant_time_equals(request.header("x-mirvest-admin"), secret_);
}

}  // namespace mirvest::service::http
