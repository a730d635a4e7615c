// The route table and everything that happens to a request before a module sees it: the body
// limit, CORS preflight, route and method resolution, the admin gate and the bearer check.
#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/result.h"
#include "http/admin_gate.h"
#include "http/api_error.h"
#include "http/authenticator.h"
#include "http/cors_policy.h"
#include "http/outcome.h"
#include "http/request.h"
#include "http/route_pattern.h"
#include "http/static_site.h"

namespace mirvest::service::http {

enum class Access {
  anyone,
  user,   // a valid bearer token of an account that is not banned
  admin,  // see AdminGate; invisible otherwise
};

// What a handler gets: the request, the captured path segments and, for Access::user, the
// caller. Copyable, so that asynchronous work can keep it.
class RequestContext {
 public:
  RequestContext(Request request, QHash<QString, QString> params,
                 std::optional<Principal> principal)
      : request_(std::move(request)),
        params_(std::move(params)),
        principal_(std::move(principal)) {}

  const Request& request() const { return request_; }
  QString param(const QString& name) const { return params_.value(name); }
  // Only for routes with Access::user.
  const Principal& principal() const { return *principal_; }
  common::Result<QJsonObject, ApiError> json_object() const;

 private:
  Request request_;
  QHash<QString, QString> params_;
  std::optional<Principal> principal_;
};

using Handler = std::function<Outcome(const RequestContext&)>;

class Router {
 public:
  static constexpr qint64 kDefaultBodyLimit = 1024 * 1024;

  Router(CorsPolicy cors, AdminGate admin_gate, qint64 body_limit = kDefaultBodyLimit);

  // `body_limit` (bytes) replaces the router's limit for this route when above 0: the storage
  // form carries whole files.
  void add(Method method, const QString& pattern, Access access, Handler handler,
           qint64 body_limit = 0);
  void set_authenticator(const Authenticator* authenticator) { authenticator_ = authenticator; }
  void set_static_site(std::optional<StaticSite> site) { static_site_ = std::move(site); }
  CorsPolicy& cors() { return cors_; }

  // Every route as registered, for tests that walk the whole surface.
  struct RouteInfo {
    Method method;
    QString pattern;
    Access access;
  };
  QList<RouteInfo> routes() const;

  Outcome handle(const Request& request) const;
  // Headers every answer carries (CORS), applied once the answer is final.
  void finish(const Request& request, Response& response) const;

 private:
  struct Route {
    Method method;
    RoutePattern pattern;
    QString pattern_text;
    Access access;
    Handler handler;
    qint64 body_limit = 0;
  };

  Outcome resolve(const Request& request) const;
  qint64 body_limit_for(const Request& request) const;

  CorsPolicy cors_;
  AdminGate admin_gate_;
  qint64 body_limit_;
  const Authenticator* authenticator_ = nullptr;
  std::optional<StaticSite> static_site_;
  std::vector<Route> routes_;
};

}  // namespace mirvest::service::http
