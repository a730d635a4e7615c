#include "http/cors_policy.h"

namespace mirvest::service::http {
namespace {

const QByteArray kAllowedMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
// The last two come from the hub client with its negotiation. No cookies are used (the bearer
// token is the credential), so credentials are never allowed.
const QByteArray kAllowedHeaders =
    "Authorization, Content-Type, X-Requested-With, X-SignalR-User-Agent";

}  // namespace

CorsPolicy::CorsPolicy(QSet<QByteArray> extra_origins) : origins_(std::move(extra_origins)) {
  origins_.insert("app://localhost");
  origins_.insert("http://127.0.0.1:5173");
  origins_.insert("http://localhost:5173");
}

bool CorsPolicy::is_preflight(const Request& request) {
  return request.method == Method::options &&
         !request.header("access-control-request-method").isEmpty();
}

Response CorsPolicy::answer_preflight(const Request& request) const {
  Response response = Response::empty(204);
  if (allows(request.header("origin"))) {
    response.set_header("Access-Control-Allow-Methods", kAllowedMethods);
    response.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
    response.set_header("Access-Control-Max-Age", "600");
  }
  return response;
}

void CorsPolicy::decorate(const Request& request, Response& response) const {
  const QByteArray origin = request.header("origin");
  if (origin.isEmpty() || !allows(origin)) return;
  response.set_header("Access-Control-Allow-Origin", origin);
  response.set_header("Vary", "Origin");
}

}  // namespace mirvest::service::http
