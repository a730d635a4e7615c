/*
 * Takes a request through the checks that come before its handler: preflight, body size, then a
 * walk over the routes in the order they were added. The first route whose path and method both
 * fit is chosen, and a user route also needs an authenticated principal. The server calls finish
 * afterwards, once a pending answer has its result too.
 */
#include "http/router.h"

#include "http/json_fields.h"

namespace mirvest::service::http {

common::Result<QJsonObject, ApiError> RequestContext::json_object() const {
  return parse_json_object(request_.body);
}

Router::Router(CorsPolicy cors, AdminGate admin_gate, qint64 body_limit)
    : cors_(std::move(cors)), admin_gate_(std::move(admin_gate)), body_limit_(body_limit) {}

void Router::add(Method method, const QString& pattern, Access access, Handler handler,
                 qint64 body_limit) {
  routes_.push_back(
      {method, RoutePattern(pattern), pattern, access, std::move(handler), body_limit});
}

QList<Router::RouteInfo> Router::routes() const {
  QList<RouteInfo> list;
  for (const Route& route : routes_) list.append({route.method, route.pattern_text, route.access});
  return list;
}

qint64 Router::body_limit_for(const Request& request) const {
  for (const Route& route : routes_) {
    if (route.body_limit > 0 && route.method == request.method &&
        route.pattern.match(request.segments)) {
      return route.body_limit;
    }
  }
  return body_limit_;
}

Outcome Router::handle(const Request& request) const {
  if (CorsPolicy::is_preflight(request)) return cors_.answer_preflight(request);
  const qint64 declared = request.header("content-length").toLongLong();
  const qint64 limit = body_limit_for(request);
  // A missing or unreadable content-length counts as 0, so the received size then decides alone.
  // Exactly 1048576 bytes still pass under the default limit; one more is refused.
  if (request.body.size() > limit || declared > limit) return errors::body_too_large(limit);
  return resolve(request);
}

Outcome Router::resolve(const Request& request) const {
  const bool is_api = !request.segments.isEmpty() && request.segments.first() == u"api";
  const bool admitted_as_admin = admin_gate_.admits(request);
  const Route* chosen = nullptr;
  QHash<QString, QString> params;
  QByteArrayList allowed;
  for (const Route& route : routes_) {
    // Skipped before its method is noted, so the route shows neither as a refusal nor in the Allow
    // header.
    if (route.access == Access::admin && !admitted_as_admin) continue;
    auto captured = route.pattern.match(request.segments);
    if (!captured) continue;
    allowed.append(method_name(route.method));
    // The walk goes on after a choice to gather methods, but a later match must not replace the
    // first.
    if (route.method == request.method && !chosen) {
      chosen = &route;
      params = std::move(*captured);
    }
  }

  if (!chosen) {
    if (!allowed.isEmpty()) {
      if (request.method == Method::options) {
        Response response = Response::empty(204);
        response.set_header("Allow", allowed.join(", ") + ", OPTIONS");
        return response;
      }
      Response response = Response::error(errors::method_not_allowed());
      response.set_header("Allow", allowed.join(", "));
      return response;
    }
    const bool reads = request.method == Method::get || request.method == Method::head;
    // An unknown path under "api" must end in the JSON error, not in the site's index.html.
    if (!is_api && reads && static_site_) {
      if (auto file = static_site_->serve(request)) return std::move(*file);
    }
    return errors::not_found();
  }

  std::optional<Principal> principal;
  if (chosen->access == Access::user) {
    // Without an authenticator a user route fails instead of running with no principal.
    if (!authenticator_) return errors::internal();
    MIRVEST_TRY(who, authenticator_->authenticate(request));
    principal = std::move(*who);
  }
  return chosen->handler(RequestContext(request, std::move(params), std::move(principal)));
}

void Router::finish(const Request& request, Response& response) const {
  cors_.decorate(request, response);
}

}  // namespace mirvest::service::http
