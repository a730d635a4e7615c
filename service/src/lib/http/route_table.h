// A route table: each row names a method, a path, who may call and the named handler, which
// gets the parts of its area (stores, the hub) beside the request.
#pragma once

#include <memory>
#include <span>
#include <type_traits>

#include "http/router.h"

namespace mirvest::service::http {

template <typename Parts>
struct RouteOf {
  Method method;
  const char* path;
  Access access;
  Outcome (*handler)(Parts&, const RequestContext&);
  qint64 body_limit = 0;  // above 0: this route's own request body limit (see Router::add)
};

// Registers the rows in their order (a literal path before a parameter in the same place). The
// router keeps the parts alive.
template <typename Parts>
void add_routes(Router& router, std::shared_ptr<Parts> parts,
                std::span<const std::type_identity_t<RouteOf<Parts>>> routes) {
  for (const RouteOf<Parts>& route : routes) {
    router.add(
        route.method, QString::fromLatin1(route.path), route.access,
        [parts, handler = route.handler](const RequestContext& request) {
          return handler(*parts, request);
        },
        route.body_limit);
  }
}

// The same for parts that outlive the router (the service's own stores).
template <typename Parts>
void add_routes(Router& router, Parts& parts,
                std::span<const std::type_identity_t<RouteOf<Parts>>> routes) {
  for (const RouteOf<Parts>& route : routes) {
    router.add(
        route.method, QString::fromLatin1(route.path), route.access,
        [&parts, handler = route.handler](const RequestContext& request) {
          return handler(parts, request);
        },
        route.body_limit);
  }
}

}  // namespace mirvest::service::http
